#pragma once

#include <QByteArray>
#include <QList>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <functional>
#include <optional>

// The messages an inbound account has that this PC knows (table InboundKnown): a
// message is its service id together with its sender and text (identity(), led by
// the id, for order) with how many of it (twins) are known. A message is known once
// it is stored (however the user deletes inbox rows later), or when the account had
// already read it before this PC first polled it. What a lost poll read is then
// a set difference: what "REC READ" lists beyond what is known.
//
// The date a service writes is not part of what a message is across two lists: a
// service may leave it out of one, write it in another form, or stamp it with the
// moment of the listing. It is kept beside (mark(): the message listed with this
// date text) and tells apart only what one list holds: one id listed with two date
// texts is two messages (a service that numbers each day's messages from 1 gives
// another day's "EVET" of the same sender yesterday's id).
//
// Rows the version before stored, which it kept no record of, form a pool of
// their own by sender and text: each counts for one message listed with them.
// Identities a version kept without the message's date (undatedIdentity()) count
// for one message each the first time their message is listed (undatedFor()).
//
// One object reuses its prepared statements: it is made for one tick.
class InboundKnown
{
public:
    InboundKnown(QSqlDatabase db, QString account);
    const QString &account() const { return m_account; }

    // A message as a list gives it: the service's id (empty when it gave none), its
    // sender and text, and its date as the service wrote it (may be empty).
    struct Listed
    {
        QString id;
        QString gsmno;
        QString msgbody;
        QString date;
    };
    // A message's identity across lists: its id with its sender and text. Ordered
    // by the service's id where it is a number, so ids given upwards are kept in order.
    static QByteArray identity(const QString &id, const QString &gsmno, const QString &msgbody);
    static QByteArray identity(const Listed &m) { return identity(m.id, m.gsmno, m.msgbody); }
    // The message listed with its date text as given (never read as a date nor
    // compared with a clock; an empty one is a text too): what the versions that
    // took the date into a message's identity knew it by.
    static QByteArray dated(const Listed &m);
    // What the version before dates knew a message by: id, sender and text.
    static QByteArray undatedIdentity(const QString &id, const QString &gsmno, const QString &msgbody);
    // What the last version knew a message by: dated() where the service gave a
    // date, else undatedIdentity().
    static QByteArray lastVersionIdentity(const Listed &m);
    // A message named as text outside the known set (a reply's journal): the
    // account and its identity; and back. nullopt for a name that is none.
    static QString messageName(const QString &account, const QByteArray &identity);
    struct Named
    {
        QString account;
        QByteArray identity;
    };
    static std::optional<Named> fromMessageName(const QString &name);
    // A text's fingerprint where one is kept as text (an unreadable piece of a
    // list, an earlier version's name of a message): SHA-1 of its UTF-8, in hex.
    static QString textFingerprint(const QString &text);
    // A list's messages, each once: every entry without an id is a message of its
    // own (the same words from the same number in one second included); entries
    // with one id, sender and text are one message for each date text they are
    // listed with. Its identities in the order they first come, the places in the
    // list of each message, and the places of entries taken as one listed again
    // (one id with the same date text): one place each, with how many it stands for.
    struct Listing
    {
        QList<QByteArray> order;
        QHash<QByteArray, QList<qsizetype>> places;
        QHash<qsizetype, qsizetype> folded; // first place -> entries counted as it
    };
    template <class At> static Listing listing(qsizetype n, At at);
    // A version before dates kept `m`'s id, sender and text without a date: each
    // such identity counts for one message, once. Of `wanted` listings of `m` not
    // known by its identity, how many such identities are there to take up. What
    // one call gives, the next does not, until takeUp() has taken it.
    std::optional<qint64> undatedFor(const Listed &m, qint64 wanted, QString *error);
    // Takes up `n` of them for `m`: they count for no later message (a row gone at
    // 0), and `m` is noted in takenUp(), to be said (unless `quiet`: taken as history).
    // The caller makes `m` known in the same transaction.
    bool takeUp(const Listed &m, qint64 n, QString *error, bool quiet = false);
    // Each message taken as an earlier one listed again, in the order taken.
    const QList<Listed> &takenUp() const { return m_takenUp; }
    // The words that say one was taken so, naming its id, sender and date text.
    static QString takenUpText(const QString &account, const Listed &m);

    // Whether `m` was listed with its date text before (nullopt on failure).
    std::optional<bool> marked(const Listed &m, QString *error);
    // It was: whether it was not before (nullopt on failure).
    std::optional<bool> mark(const Listed &m, QString *error);

    // How many of `identity` are known; nullopt when it cannot be read.
    std::optional<qint64> count(const QByteArray &identity, QString *error);
    // One more of it is known (it was just stored).
    bool addOne(const QByteArray &identity, QString *error);
    // It is known once, unless it was known before: whether it was not (nullopt on failure).
    std::optional<bool> addNew(const QByteArray &identity, QString *error);
    // At least `n` of it are known (seen read).
    bool atLeast(const QByteArray &identity, qint64 n, QString *error);
    // How many rows of the version without records hold this sender and text and
    // count for no message yet; takeEarlier() counts `n` of them for one.
    std::optional<qint64> earlier(const QString &gsmno, const QString &msgbody, QString *error);
    bool takeEarlier(const QString &gsmno, const QString &msgbody, qint64 n, QString *error);
    // Messages the version before stored whose inbox row the user has deleted since:
    // known by the name its journal gave them (`earlierName`), one each.
    static QString earlierName(const QString &account, const QString &id, const QString &date, const QString &gsmno,
                               const QString &msgbody);
    std::optional<qint64> named(const QString &name, QString *error);
    bool takeNamed(const QString &name, QString *error);

    // Whether this data file holds no record of any account's messages yet, and no
    // state of a poll: a file of the version before without records, or a new one.
    static std::optional<bool> noRecords(const QSqlDatabase &db, QString *error);
    // Takes over what the versions before knew: the journal rows of the messages they
    // stored for this account, and the inbox rows no journal row names (in the pool).
    // Run in the caller's transaction.
    bool takeOverEarlier(QString *error);

private:
    static QByteArray earlierKey(const QString &gsmno, const QString &msgbody);
    static QByteArray nameKey(const QString &name);

    QSqlDatabase m_db;
    QString m_account;
    QSqlQuery m_count, m_addOne, m_addNew, m_atLeast, m_takeUp, m_drop, m_marked, m_mark;
    QList<Listed> m_takenUp;
    QHash<QByteArray, qint64> m_claimed; // given by undatedFor(), not taken up yet
};

template <class At> InboundKnown::Listing InboundKnown::listing(qsizetype n, At at)
{
    Listing out;
    QHash<QByteArray, qsizetype> byDate; // an id'd message with its date text -> its first place
    for (qsizetype i = 0; i < n; ++i) {
        const Listed m = at(i);
        const QByteArray key = identity(m);
        if (!m.id.isEmpty()) {
            const QByteArray withDate = dated(m);
            const auto first = byDate.constFind(withDate);
            if (first != byDate.cend()) {
                // The same id, sender, text and date text: one message listed twice.
                ++out.folded[first.value()];
                continue;
            }
            byDate.insert(withDate, i);
        }
        QList<qsizetype> &places = out.places[key];
        if (places.isEmpty())
            out.order << key;
        places << i;
    }
    return out;
}

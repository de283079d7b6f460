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
// message is its service id together with its sender and text, kept as a hash of
// the three (led by the id, for order) with how many of it (twins) are known. A message is known once it is
// stored (however the user deletes inbox rows later), or when the account had
// already read it before this PC first polled it. What a lost poll read is then
// a set difference: what "REC READ" lists beyond what is known.
//
// Rows the version before stored, which it kept no record of, form a pool of
// their own by sender and text: each counts for one message listed with them.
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
    // A message's identity: its id with its sender and text and, where the service
    // gave one, its date text as given (never read as a date nor compared with a
    // clock), so an id a service gives again from 1 to another day's message with
    // the same sender and text is another message. Ordered by the service's id
    // where it is a number, so ids given upwards are kept in order.
    static QByteArray identity(const QString &id, const QString &gsmno, const QString &msgbody,
                               const QString &date = {});
    static QByteArray identity(const Listed &m) { return identity(m.id, m.gsmno, m.msgbody, m.date); }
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
    // A list's messages, each once: every entry is a message of its own (the same
    // words from the same number in one second included), but one id listed twice
    // in one list is one message. Its identities in the order they first come, and
    // the places in the list of each.
    struct Listing
    {
        QList<QByteArray> order;
        QHash<QByteArray, QList<qsizetype>> places;
    };
    static Listing listing(qsizetype n, const std::function<Listed(qsizetype)> &at);
    // How many of `m` are known by its identity (its date text with it).
    std::optional<qint64> countOf(const Listed &m, QString *error);
    // A version before dates kept `m`'s id, sender and text without it: each such
    // identity counts for one message, once. Of `wanted` listings of a dated `m`
    // not known by its own identity, how many such identities are there to take up
    // (none for `m` without a date, which is that identity itself). What one call
    // gives, the next does not, until takeUp() has taken it.
    std::optional<qint64> undatedFor(const Listed &m, qint64 wanted, QString *error);
    // Takes up `n` of them for `m`: they count for no later message (a row gone at
    // 0), and `m` is noted in takenUp(), to be said. The caller makes `m`'s own
    // identity known in the same transaction.
    bool takeUp(const Listed &m, qint64 n, QString *error);
    // Each message taken as an earlier one listed again, in the order taken.
    const QList<Listed> &takenUp() const { return m_takenUp; }
    // The words that say one was taken so, naming its id, sender and date text.
    static QString takenUpText(const QString &account, const Listed &m);
    // `m` (with an id) is known from now on: whether it was not before (nullopt on
    // failure). One a version before dates kept is taken up by it (not new).
    std::optional<bool> addNewListed(const Listed &m, QString *error);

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
    QSqlQuery m_count, m_addOne, m_addNew, m_atLeast, m_takeUp, m_drop;
    QList<Listed> m_takenUp;
    QHash<QByteArray, qint64> m_claimed; // given by undatedFor(), not taken up yet
};

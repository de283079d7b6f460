/*
 * Keeps per-account counts of inbound message identities in table InboundKnown and derives those
 * identities as byte keys. Each key is built from a one-byte kind tag and the SHA-1 of
 * length-prefixed parts, and most keys are led by idKey() so that numeric service ids sort in
 * order. The counting methods reuse prepared queries made in the constructor. undatedFor() and
 * takeUp() share m_claimed, so an undated identity handed out once is not handed out again until
 * it is taken up. takeOverEarlier() fills the table from the journal and inbox rows of earlier
 * versions, inside the caller's transaction.
 */
#include "service/inboundknown.h"

#include "core/db/sqlutil.h"
#include "core/text/sharedprocs.h"
#include "service/servicehelpers.h"
#include "service/servicejournal.h"

#include <QCryptographicHash>

#include <algorithm>

namespace {
// The kind byte goes into the hash first, so 'i', 'd', 'm', 'e' and 'j' keys over the same texts
// never match; identity() and undatedIdentity() hash the same three parts and differ only by it.
QByteArray hashOf(char kind, std::initializer_list<const QString *> parts)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(QByteArrayView(&kind, 1));
    for (const QString *part : parts) {
        const QByteArray bytes = part->toUtf8();
        // Each part with its length before it, so no two triples read alike.
        const quint32 size = quint32(bytes.size());
        h.addData(QByteArrayView(reinterpret_cast<const char *>(&size), sizeof size));
        h.addData(bytes);
    }
    return h.result();
}

QByteArray hashOf(char kind, const QString &a, const QString &b, const QString &c)
{
    return hashOf(kind, {&a, &b, &c});
}

} // namespace

// Every QSqlQuery is made on m_db, so all of this object's statements run on the one connection it
// was given.
InboundKnown::InboundKnown(QSqlDatabase db, QString account)
    : m_db(std::move(db)), m_account(std::move(account)), m_count(m_db), m_addOne(m_db), m_addNew(m_db),
      m_atLeast(m_db), m_takeUp(m_db), m_drop(m_db), m_marked(m_db), m_mark(m_db)
{
}

namespace {
// The service's id leads, as a number where it is one: a service numbers its
// messages upwards, so a long list adds to the end of the index instead of all
// over it (a hash alone scatters every batch over the whole index, and each
// commit then rewrites most of its pages).
QByteArray idKey(const QString &id)
{
    QByteArray key;
    // At most 18 digits stays below 2^64, so toULongLong() cannot overflow.
    const bool numeric = !id.isEmpty() && id.size() <= 18
                         && std::all_of(id.cbegin(), id.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // Tag 0 means no id, tag 1 means a number followed by its eight bytes big-endian, and tag 2
    // means any other id; "258" gives 01 00 00 00 00 00 00 01 02, so byte order matches numeric
    // order.
    if (id.isEmpty()) {
        key.append('\0');
    } else if (numeric) {
        key.append('\1');
        const quint64 n = id.toULongLong();
        for (int shift = 56; shift >= 0; shift -= 8)
            key.append(char((n >> shift) & 0xff));
    } else {
        // A non-numeric id adds only its tag here; the hash that follows is what tells such ids
        // apart.
        key.append('\2');
    }
    return key;
}
} // namespace

QByteArray InboundKnown::identity(const QString &id, const QString &gsmno, const QString &msgbody)
{
    // The hash after the id is what tells two messages apart; the line breaks
    // count as the inbox row holds them, as blanks.
    return idKey(id) + hashOf('i', id, LineBreaksToBlanks(gsmno), LineBreaksToBlanks(msgbody));
}

QByteArray InboundKnown::dated(const Listed &m)
{
    // Unlike identity(), the date text goes in as a fourth hashed part, as given and empty
    // included.
    const QString number = LineBreaksToBlanks(m.gsmno);
    const QString text = LineBreaksToBlanks(m.msgbody);
    return idKey(m.id) + hashOf('d', {&m.id, &number, &text, &m.date});
}

QByteArray InboundKnown::undatedIdentity(const QString &id, const QString &gsmno, const QString &msgbody)
{
    return idKey(id) + hashOf('m', id, LineBreaksToBlanks(gsmno), LineBreaksToBlanks(msgbody));
}

QByteArray InboundKnown::lastVersionIdentity(const Listed &m)
{
    return m.date.isEmpty() ? undatedIdentity(m.id, m.gsmno, m.msgbody) : dated(m);
}

std::optional<bool> InboundKnown::marked(const Listed &m, QString *error)
{
    // marked() and mark() both use dated(m), so one message is marked separately for each date
    // text it is listed with.
    if (!Sql::execPrepared(m_marked, QStringLiteral("SELECT 1 FROM InboundKnown WHERE account = ? AND ident = ?"),
                           {m_account, dated(m)}, error))
        return std::nullopt;
    const bool found = m_marked.next();
    m_marked.finish();
    return found;
}

std::optional<bool> InboundKnown::mark(const Listed &m, QString *error)
{
    if (!Sql::execPrepared(m_mark,
                           QStringLiteral("INSERT INTO InboundKnown (account, ident, n) VALUES (?, ?, 1) "
                                          "ON CONFLICT (account, ident) DO NOTHING"),
                           {m_account, dated(m)}, error))
        return std::nullopt;
    // On a duplicate, DO NOTHING affects no row, so true means this date text was not marked
    // before.
    return m_mark.numRowsAffected() == 1;
}

std::optional<qint64> InboundKnown::undatedFor(const Listed &m, qint64 wanted, QString *error)
{
    // A message without an id is never given an undated identity, and nothing wanted means nothing
    // is read.
    if (m.id.isEmpty() || wanted <= 0)
        return 0;
    const QByteArray key = undatedIdentity(m.id, m.gsmno, m.msgbody);
    const auto undated = count(key, error);
    if (!undated)
        return std::nullopt;
    // Less what other listings were given of them and have not taken up yet.
    qint64 &claimed = m_claimed[key];
    // With 3 undated known, 1 already claimed and 5 wanted, clamp(2, 0, 5) gives 2 and the claim
    // becomes 3, so the next call gives 0 until takeUp().
    const qint64 given = std::clamp(*undated - claimed, qint64(0), wanted);
    claimed += given;
    return given;
}

bool InboundKnown::takeUp(const Listed &m, qint64 n, QString *error, bool quiet)
{
    if (n <= 0)
        return true;
    const QByteArray undated = undatedIdentity(m.id, m.gsmno, m.msgbody);
    // The n >= ? guard refuses to take more than are kept; then no row changes and the call fails
    // with its message.
    if (!Sql::execPrepared(m_takeUp,
                           QStringLiteral("UPDATE InboundKnown SET n = n - ? WHERE account = ? AND ident = ? AND n >= ?"),
                           {n, m_account, undated, n}, error))
        return false;
    if (m_takeUp.numRowsAffected() != 1) {
        if (error)
            *error = QStringLiteral("önceki sürümün kaydı bulunamadı");
        return false;
    }
    // A row taken down to 0 is deleted, so no zero counts stay in the table.
    if (!Sql::execPrepared(m_drop, QStringLiteral("DELETE FROM InboundKnown WHERE account = ? AND ident = ? AND n <= 0"),
                           {m_account, undated}, error))
        return false;
    // The claim shrinks by what was taken, never below zero, so undatedFor() stays in step with
    // the table; then `m` goes into m_takenUp once for each of the n taken.
    m_claimed[undated] = std::max(qint64(0), m_claimed.value(undated) - n);
    // Listed without a date it is what that version kept, not a guess: nothing to say.
    for (qint64 i = 0; !quiet && !m.date.isEmpty() && i < n; ++i)
        m_takenUp << m;
    return true;
}

QString InboundKnown::takenUpText(const QString &account, const Listed &m)
{
    return QStringLiteral("\"%1\" hesabına %2 numarasından gelen \"%3\" numaralı mesaj (servisin tarihi: %4), "
                          "önceki sürümün tarihsiz kaydettiği aynı numara, gönderen ve metinli mesajın yeniden "
                          "listelenmesi sayıldı ve tekrar kaydedilmedi. Gelen kutusunda bu mesajın olduğunu kontrol "
                          "edin; aynı numara, gönderen ve metinle başka bir tarihte gelen mesajlar yeni mesaj olarak "
                          "kaydedilir.")
        .arg(account, m.gsmno, m.id, m.date);
}

QString InboundKnown::messageName(const QString &account, const QByteArray &identity)
{
    // Hex keeps the raw identity bytes printable as text.
    return account + QLatin1Char('\n') + QString::fromLatin1(identity.toHex());
}

std::optional<InboundKnown::Named> InboundKnown::fromMessageName(const QString &name)
{
    // The last newline is the cut, so an account name that holds a newline still parses.
    const qsizetype cut = name.lastIndexOf(QLatin1Char('\n'));
    if (cut < 0)
        return std::nullopt;
    const QByteArray hex = name.mid(cut + 1).toLatin1();
    const QByteArray identity = QByteArray::fromHex(hex);
    // The round trip rejects text that fromHex() would read loosely, such as stray characters;
    // upper-case hex passes because it is compared lower-cased.
    if (identity.isEmpty() || identity.toHex() != hex.toLower())
        return std::nullopt;
    return Named{name.left(cut), identity};
}

QString InboundKnown::textFingerprint(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QByteArray InboundKnown::earlierKey(const QString &gsmno, const QString &msgbody)
{
    // The id part is empty, so the pool key rests on sender and text alone, and old rows with one
    // sender and text add to one count.
    return hashOf('e', QString(), LineBreaksToBlanks(gsmno), LineBreaksToBlanks(msgbody));
}

std::optional<qint64> InboundKnown::count(const QByteArray &identity, QString *error)
{
    if (!Sql::execPrepared(m_count, QStringLiteral("SELECT n FROM InboundKnown WHERE account = ? AND ident = ?"),
                           {m_account, identity}, error))
        return std::nullopt;
    // A missing row reads as 0 known, not as a failure.
    const qint64 n = m_count.next() ? m_count.value(0).toLongLong() : 0;
    // finish() releases the result so the same prepared statement can run again.
    m_count.finish();
    return n;
}

bool InboundKnown::addOne(const QByteArray &identity, QString *error)
{
    // The first store inserts 1 and each later store adds 1 to the same row.
    return Sql::execPrepared(m_addOne,
                             QStringLiteral("INSERT INTO InboundKnown (account, ident, n) VALUES (?, ?, 1) "
                                            "ON CONFLICT (account, ident) DO UPDATE SET n = n + 1"),
                             {m_account, identity}, error);
}

std::optional<bool> InboundKnown::addNew(const QByteArray &identity, QString *error)
{
    if (!Sql::execPrepared(m_addNew,
                           QStringLiteral("INSERT INTO InboundKnown (account, ident, n) VALUES (?, ?, 1) "
                                          "ON CONFLICT (account, ident) DO NOTHING"),
                           {m_account, identity}, error))
        return std::nullopt;
    return m_addNew.numRowsAffected() == 1;
}

bool InboundKnown::atLeast(const QByteArray &identity, qint64 n, QString *error)
{
    // max() never lowers a count; with 2 known, atLeast(…, 1) leaves 2, while atLeast(…, 3) raises
    // it to 3.
    return Sql::execPrepared(m_atLeast,
                             QStringLiteral("INSERT INTO InboundKnown (account, ident, n) VALUES (?, ?, ?) "
                                            "ON CONFLICT (account, ident) DO UPDATE SET n = max(n, excluded.n)"),
                             {m_account, identity, n}, error);
}

std::optional<qint64> InboundKnown::earlier(const QString &gsmno, const QString &msgbody, QString *error)
{
    return count(earlierKey(gsmno, msgbody), error);
}

QString InboundKnown::earlierName(const QString &account, const QString &id, const QString &date,
                                  const QString &gsmno, const QString &msgbody)
{
    // By the service's id; without one by the date as the service wrote it, the
    // sender and a hash of the text.
    if (!id.isEmpty())
        return account + QLatin1Char('\n') + id;
    // The '@' marks a name without an id; takeOverEarlier() reads it back to tell the two forms
    // apart.
    return account + QStringLiteral("\n@") + date + QLatin1Char('\n') + gsmno + QLatin1Char('\n')
           + textFingerprint(msgbody);
}

QByteArray InboundKnown::nameKey(const QString &name)
{
    // The name is the only non-empty part under kind 'j', so name keys never share a row with the
    // pool's 'e' keys.
    return hashOf('j', name, QString(), QString());
}

std::optional<qint64> InboundKnown::named(const QString &name, QString *error)
{
    return count(nameKey(name), error);
}

bool InboundKnown::takeNamed(const QString &name, QString *error)
{
    // n > 0 keeps the count from going below zero, and a missing row changes nothing without an
    // error.
    return Sql::exec(m_db, QStringLiteral("UPDATE InboundKnown SET n = n - 1 WHERE account = ? AND ident = ? AND n > 0"),
                     {m_account, nameKey(name)}, error);
}

bool InboundKnown::takeEarlier(const QString &gsmno, const QString &msgbody, qint64 n, QString *error)
{
    return Sql::exec(m_db, QStringLiteral("UPDATE InboundKnown SET n = n - ? WHERE account = ? AND ident = ?"),
                     {n, m_account, earlierKey(gsmno, msgbody)}, error);
}

std::optional<bool> InboundKnown::noRecords(const QSqlDatabase &db, QString *error)
{
    // Any InboundKnown row of any account, or any journal row of the four inbound kinds, counts as
    // a record.
    const auto any = Sql::scalar(db,
                                 QStringLiteral("SELECT EXISTS (SELECT 1 FROM InboundKnown) OR EXISTS (SELECT 1 FROM "
                                                "PelloraJournal WHERE kind IN (?, ?, ?, ?))"),
                                 {ServiceJournal::InboundRecovery, ServiceJournal::InboundMessage,
                                  ServiceJournal::InboundPollBefore, ServiceJournal::InboundNewestBefore},
                                 error);
    if (!any)
        return std::nullopt;
    return any->toInt() == 0;
}

bool InboundKnown::takeOverEarlier(QString *error)
{
    // A journal row names its message by the account and the service's id, or for
    // one without an id by its date, sender and a hash of its text; its state is the
    // inbox row it was stored in (none in the version just before that).
    auto journaled = Sql::select(m_db,
                                       QStringLiteral("SELECT j.ref, m.gsmno, m.msg, m.id IS NULL AND j.state <> '' "
                                                      "FROM PelloraJournal j LEFT JOIN int_msgbox m ON m.id = "
                                                      "CAST(j.state AS INTEGER) WHERE j.kind = ?"),
                                       {ServiceJournal::InboundMessage}, error);
    if (!journaled)
        return false;
    // The fourth column is true when the journal row names an inbox row the LEFT JOIN no longer
    // finds; a NULL gsmno with that column false means the state was empty.
    QHash<QByteArray, qint64> known;
    // The prefix includes the newline, so an account whose name starts like this one's is not
    // taken for it.
    const QString prefix = m_account + QLatin1Char('\n');
    while (journaled->next()) {
        if (!journaled->value(0).toString().startsWith(prefix))
            continue; // another account's
        if (journaled->value(3).toBool()) {
            // Its inbox row deleted since: known by its name alone.
            ++known[nameKey(journaled->value(0).toString())];
            continue;
        }
        if (journaled->value(1).isNull())
            continue; // no row named (the version before that): its row is in the pool below
        const QString rest = journaled->value(0).toString().mid(m_account.size() + 1);
        // A rest that starts with '@' is the id-less name form, so its identity is built with an
        // empty id.
        const QString id = rest.startsWith(QLatin1Char('@')) ? QString() : rest;
        ++known[identity(id, journaled->value(1).toString(), journaled->value(2).toString())];
    }
    // Inbox rows no journal row names: stored by the version that kept none.
    auto unnamed = Sql::select(m_db,
                                     QStringLiteral("SELECT gsmno, msg FROM int_msgbox WHERE id NOT IN (SELECT "
                                                    "CAST(state AS INTEGER) FROM PelloraJournal WHERE kind = ? AND "
                                                    "state <> '')"),
                                     {ServiceJournal::InboundMessage}, error);
    if (!unnamed)
        return false;
    // Each unnamed inbox row adds one to its sender-and-text pool key.
    while (unnamed->next())
        ++known[earlierKey(unnamed->value(0).toString(), unnamed->value(1).toString())];
    // Counts add to any row already there: two journal rows for one identity over an existing n of
    // 1 give 3.
    for (auto it = known.cbegin(); it != known.cend(); ++it) {
        if (!Sql::exec(m_db,
                       QStringLiteral("INSERT INTO InboundKnown (account, ident, n) VALUES (?, ?, ?) "
                                      "ON CONFLICT (account, ident) DO UPDATE SET n = n + excluded.n"),
                       {m_account, it.key(), it.value()}, error))
            return false;
    }
    return true;
}

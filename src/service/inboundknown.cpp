#include "service/inboundknown.h"

#include "core/db/sqlutil.h"
#include "core/text/sharedprocs.h"
#include "service/servicehelpers.h"
#include "service/servicejournal.h"

#include <QCryptographicHash>

#include <algorithm>

namespace {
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

InboundKnown::InboundKnown(QSqlDatabase db, QString account)
    : m_db(std::move(db)), m_account(std::move(account)), m_count(m_db), m_addOne(m_db), m_addNew(m_db), m_atLeast(m_db)
{
}

QByteArray InboundKnown::identity(const QString &id, const QString &gsmno, const QString &msgbody, const QString &date)
{
    // The service's id leads, as a number where it is one: a service numbers its
    // messages upwards, so a long list adds to the end of the index instead of all
    // over it (a hash alone scatters every batch over the whole index, and each
    // commit then rewrites most of its pages). The hash after it is what tells two
    // messages apart; the line breaks count as the inbox row holds them, as blanks.
    QByteArray key;
    const bool numeric = !id.isEmpty() && id.size() <= 18
                   && std::all_of(id.cbegin(), id.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (id.isEmpty()) {
        key.append('\0');
    } else if (numeric) {
        key.append('\1');
        const quint64 n = id.toULongLong();
        for (int shift = 56; shift >= 0; shift -= 8)
            key.append(char((n >> shift) & 0xff));
    } else {
        key.append('\2');
    }
    const QString number = LineBreaksToBlanks(gsmno);
    const QString text = LineBreaksToBlanks(msgbody);
    return key + (date.isEmpty() ? hashOf('m', id, number, text) : hashOf('d', {&id, &number, &text, &date}));
}

InboundKnown::Listing InboundKnown::listing(qsizetype n, const std::function<Listed(qsizetype)> &at)
{
    Listing out;
    for (qsizetype i = 0; i < n; ++i) {
        const Listed m = at(i);
        QList<qsizetype> &places = out.places[identity(m)];
        if (places.isEmpty())
            out.order << identity(m);
        else if (!m.id.isEmpty())
            continue; // one id listed twice is one message
        places << i;
    }
    return out;
}

std::optional<qint64> InboundKnown::countOf(const Listed &m, QString *error)
{
    const auto n = count(identity(m), error);
    if (!n || m.date.isEmpty())
        return n;
    const auto undated = count(identity(m.id, m.gsmno, m.msgbody), error);
    if (!undated)
        return std::nullopt;
    return *n + *undated;
}

std::optional<bool> InboundKnown::addNewListed(const Listed &m, QString *error)
{
    if (!m.date.isEmpty()) {
        const auto undated = count(identity(m.id, m.gsmno, m.msgbody), error);
        if (!undated)
            return std::nullopt;
        if (*undated > 0)
            return false; // stored by a version before dates
    }
    return addNew(identity(m), error);
}

QString InboundKnown::textFingerprint(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QByteArray InboundKnown::earlierKey(const QString &gsmno, const QString &msgbody)
{
    return hashOf('e', QString(), LineBreaksToBlanks(gsmno), LineBreaksToBlanks(msgbody));
}

std::optional<qint64> InboundKnown::count(const QByteArray &identity, QString *error)
{
    if (!Sql::execPrepared(m_count, QStringLiteral("SELECT n FROM InboundKnown WHERE account = ? AND ident = ?"),
                           {m_account, identity}, error))
        return std::nullopt;
    const qint64 n = m_count.next() ? m_count.value(0).toLongLong() : 0;
    m_count.finish();
    return n;
}

bool InboundKnown::addOne(const QByteArray &identity, QString *error)
{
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
    return account + QStringLiteral("\n@") + date + QLatin1Char('\n') + gsmno + QLatin1Char('\n')
           + textFingerprint(msgbody);
}

QByteArray InboundKnown::nameKey(const QString &name)
{
    return hashOf('j', name, QString(), QString());
}

std::optional<qint64> InboundKnown::named(const QString &name, QString *error)
{
    return count(nameKey(name), error);
}

bool InboundKnown::takeNamed(const QString &name, QString *error)
{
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
    QHash<QByteArray, qint64> known;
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
    while (unnamed->next())
        ++known[earlierKey(unnamed->value(0).toString(), unnamed->value(1).toString())];
    for (auto it = known.cbegin(); it != known.cend(); ++it) {
        if (!Sql::exec(m_db,
                       QStringLiteral("INSERT INTO InboundKnown (account, ident, n) VALUES (?, ?, ?) "
                                      "ON CONFLICT (account, ident) DO UPDATE SET n = n + excluded.n"),
                       {m_account, it.key(), it.value()}, error))
            return false;
    }
    return true;
}

/*
 * Records each send before it goes out and clears that record once its outcome is known. begin()
 * checks the tables through ensure(), then writes the optional GidenMesaj row, the trace row, its
 * SendToken row and the caller's writes in one transaction. settle() turns the outcome into a
 * change to the log row, removes the trace and its token, and hands a taken send whose settle
 * cannot be written to the HeldPackageIds, if one was given. takeUnsettled() reads and removes the
 * trace rows a run left behind. SendToken serves both trace tables and is keyed by table name and
 * trace id.
 */
#include "core/db/sendtrace.h"

#include "core/db/heldpackageids.h"
#include "core/db/schema.h"
#include "core/db/sentmessagelog.h"
#include "core/db/sqlutil.h"
#include "core/text/sharedprocs.h"

#include <QUuid>

// Any name other than ServiceTable falls back to TextoriaTable, so the name bound into
// SendToken.tbl is always one of the two.
QString SendTrace::tableName() const
{
    return m_table == ServiceTable ? ServiceTable : TextoriaTable;
}

// Deletes the token row of each trace id with one statement each, and stops with false at the
// first failure. An empty list succeeds without a query.
bool SendTrace::forgetTokens(const QList<qint64> &ids, QString *error)
{
    for (const qint64 id : ids) {
        if (!Sql::exec(m_db, QStringLiteral("DELETE FROM SendToken WHERE tbl = ? AND trace = ?"), {tableName(), id},
                       error))
            return false;
    }
    return true;
}

// Quoted because it is pasted into the statement text with arg(), where a bound value cannot go.
QString SendTrace::table() const
{
    // Only the two known tables are ever named in a statement.
    return Sql::quoteIdentifier(m_table == ServiceTable ? ServiceTable : TextoriaTable);
}

bool SendTrace::ensure(QString *error)
{
    // A file of an earlier version may have the trace table without the tokens,
    // and its log without the column of the send's mark (an upgrade at the open
    // that could not be written then).
    const auto present = Sql::scalar(m_db,
                                     QStringLiteral("SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                                    "name IN (?, 'SendToken')) + (SELECT count(*) FROM "
                                                    "pragma_table_info('GidenMesaj') WHERE name = 'sendid')"),
                                     {tableName()}, error);
    if (!present)
        return false;
    // The sum is 3 only when the trace table, SendToken and the sendid column all exist. For
    // example, a file with the trace table and sendid but no SendToken sums to 2, so the missing
    // tables are created and the file is upgraded.
    return present->toInt() == 3 || (Schema::createMissingTables(m_db, error) && Schema::upgrade(m_db, error));
}

std::optional<SendTrace::Send> SendTrace::begin(const QString &msgtype, const QString &msgbody, qint64 count,
                                                const QDateTime &when, bool withLogRow, QString *error)
{
    return begin(msgtype, msgbody, count, when, withLogRow ? std::optional<LogRow>(LogRow{msgtype, msgbody}) : std::nullopt,
                 {}, error);
}

std::optional<SendTrace::Send> SendTrace::begin(const QString &msgtype, const QString &msgbody, qint64 count,
                                                const QDateTime &when, const std::optional<LogRow> &logRow,
                                                const Writes &alsoWrite, QString *error)
{
    // Checked before the transaction opens, because ensure() may itself create tables and upgrade
    // the file.
    if (!ensure(error))
        return std::nullopt;
    // The token is a fresh UUID without braces. id and logId start at 0 and are filled in from the
    // inserts below, so a send without a log row keeps logId 0.
    Send send{0, 0, msgtype, msgbody, count, when, QUuid::createUuid().toString(QUuid::WithoutBraces)};
    Sql::Transaction tx(m_db);
    if (!tx.begin(error))
        return std::nullopt;
    // The log row goes first so its id is known when the trace row is written; it carries the same
    // token in sendid.
    if (logRow) {
        if (!SentMessageLog::insert(m_db, QString(), logRow->msgtype, logRow->msgbody, when, send.token, error))
            return std::nullopt;
        send.logId = Sql::lastInsertId(m_db);
    }
    if (!Sql::exec(m_db,
                   QStringLiteral("INSERT INTO %1 (logid, msgtype, msgbody, count, moment) VALUES (?, ?, ?, ?, ?)")
                       .arg(table()),
                   {send.logId, msgtype, msgbody, count, DateTimeText(when)}, error))
        return std::nullopt;
    // The trace id is what settle() and SendToken use to find this row again.
    send.id = Sql::lastInsertId(m_db);
    if (!Sql::exec(m_db, QStringLiteral("INSERT INTO SendToken (tbl, trace, token) VALUES (?, ?, ?)"),
                   {tableName(), send.id, send.token}, error))
        return std::nullopt;
    // The caller's writes run last, inside the same transaction. If they fail, nothing is
    // committed and begin() returns nullopt, so the send must not go.
    if (alsoWrite && !alsoWrite(error))
        return std::nullopt;
    if (!tx.commit(error))
        return std::nullopt;
    return send;
}

bool SendTrace::settle(const Send &send, SendOutcome outcome, const QString &msgid, QString *error)
{
    return settle(send, outcome, msgid, {}, error);
}

bool SendTrace::settle(const Send &send, SendOutcome outcome, const QString &msgid, const Writes &alsoWrite,
                       QString *error)
{
    // Cleared first so that held() speaks only of this call.
    m_lastHeld = false;
    if (writeSettle(send, outcome, msgid, alsoWrite, error))
        return true;
    // Only a taken send is held, since a refused or unknown one has no package id to keep. Without
    // a HeldPackageIds the failure is simply returned. Either way the result is false, and held()
    // tells whether the send was kept.
    if (outcome == SendOutcome::Taken && m_held) {
        // The package went: its id is kept until its row can take it.
        m_held->hold({tableName(), send.id, send.logId, send.token, msgid, send.msgtype, send.count, send.moment,
                      alsoWrite});
        m_lastHeld = true;
    }
    return false;
}

bool SendTrace::writeSettle(const Send &send, SendOutcome outcome, const QString &msgid, const Writes &alsoWrite,
                            QString *error)
{
    Sql::Transaction tx(m_db);
    if (!tx.begin(error))
        return false;
    bool ok = true;
    // A logId of 0 means there is no GidenMesaj row, so only the trace row and its token are
    // handled.
    if (send.logId != 0) {
        switch (outcome) {
        case SendOutcome::Taken:
            ok = Sql::exec(m_db, QStringLiteral("UPDATE GidenMesaj SET msgid = ? WHERE id = ?"), {msgid, send.logId},
                           error);
            break;
        case SendOutcome::Refused: // nothing went out: no row says it did
            ok = Sql::exec(m_db, QStringLiteral("DELETE FROM GidenMesaj WHERE id = ?"), {send.logId}, error);
            break;
        case SendOutcome::Unknown: // the row stays with its empty msgid
            break;
        }
    }
    // The steps short-circuit in order: trace row, token, caller's writes, commit. The first
    // failure returns false without committing.
    return ok && Sql::exec(m_db, QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table()), {send.id}, error)
           && forgetTokens({send.id}, error) && (!alsoWrite || alsoWrite(error)) && tx.commit(error);
}

std::optional<QList<SendTrace::Send>> SendTrace::takeUnsettled(const QSet<QString> &held, QString *error)
{
    if (!ensure(error))
        return std::nullopt;
    // The LEFT JOIN keeps trace rows that have no token. They come back with an empty token and
    // are never skipped as held.
    const auto rows = Sql::rows(
        m_db,
        QStringLiteral("SELECT t.id, t.logid, t.msgtype, t.msgbody, t.count, t.moment, k.token FROM %1 t "
                       "LEFT JOIN SendToken k ON k.tbl = ? AND k.trace = t.id ORDER BY t.id")
            .arg(table()),
        {tableName()}, error);
    if (!rows)
        return std::nullopt;
    QList<Send> sends;
    QList<qint64> ids;
    for (const Sql::Row &r : *rows) {
        const QString token = NullToEmpty(r.at(6));
        // A row whose token is held stays in place, trace and token both, for HeldPackageIds to
        // write later.
        if (!token.isEmpty() && held.contains(token))
            continue;
        sends.append({r.at(0).toLongLong(), r.at(1).toLongLong(), NullToEmpty(r.at(2)), NullToEmpty(r.at(3)),
                      r.at(4).toLongLong(), parseDateTimeText(NullToEmpty(r.at(5))), token});
        ids.append(sends.last().id);
    }
    // All rows are read before any is deleted. Each taken row's trace and token are then removed,
    // so a later call does not report it again.
    for (const qint64 id : std::as_const(ids)) {
        if (!Sql::exec(m_db, QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table()), {id}, error))
            return std::nullopt;
    }
    if (!forgetTokens(ids, error))
        return std::nullopt;
    return sends;
}

#include "core/db/sendtrace.h"

#include "core/db/schema.h"
#include "core/db/sentmessagelog.h"
#include "core/db/sqlutil.h"
#include "core/text/sharedprocs.h"

bool SendTrace::ensure(QString *error)
{
    const auto present = Sql::scalar(m_db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'SendTrace'"), {},
                                     error);
    if (!present)
        return false;
    return present->isValid() || Schema::createMissingTables(m_db, error);
}

std::optional<SendTrace::Send> SendTrace::begin(const QString &msgtype, const QString &msgbody, qint64 count,
                                                const QDateTime &when, bool withLogRow, QString *error)
{
    if (!ensure(error))
        return std::nullopt;
    Send send{0, 0, msgtype, msgbody, count, when};
    Sql::Transaction tx(m_db);
    if (!tx.begin(error))
        return std::nullopt;
    if (withLogRow) {
        if (!SentMessageLog::insert(m_db, QString(), msgtype, msgbody, when, error))
            return std::nullopt;
        send.logId = Sql::lastInsertId(m_db);
    }
    if (!Sql::exec(m_db,
                   QStringLiteral("INSERT INTO SendTrace (logid, msgtype, msgbody, count, moment) VALUES (?, ?, ?, ?, ?)"),
                   {send.logId, msgtype, msgbody, count, DateTimeText(when)}, error))
        return std::nullopt;
    send.id = Sql::lastInsertId(m_db);
    if (!tx.commit(error))
        return std::nullopt;
    return send;
}

bool SendTrace::taken(const Send &send, const QString &msgid, QString *error)
{
    Sql::Transaction tx(m_db);
    return tx.begin(error)
           && (send.logId == 0
               || Sql::exec(m_db, QStringLiteral("UPDATE GidenMesaj SET msgid = ? WHERE id = ?"), {msgid, send.logId},
                            error))
           && Sql::exec(m_db, QStringLiteral("DELETE FROM SendTrace WHERE id = ?"), {send.id}, error)
           && tx.commit(error);
}

bool SendTrace::refused(const Send &send, QString *error)
{
    Sql::Transaction tx(m_db);
    return tx.begin(error)
           && (send.logId == 0
               || Sql::exec(m_db, QStringLiteral("DELETE FROM GidenMesaj WHERE id = ?"), {send.logId}, error))
           && Sql::exec(m_db, QStringLiteral("DELETE FROM SendTrace WHERE id = ?"), {send.id}, error)
           && tx.commit(error);
}

bool SendTrace::unknown(const Send &send, QString *error)
{
    return Sql::exec(m_db, QStringLiteral("DELETE FROM SendTrace WHERE id = ?"), {send.id}, error);
}

bool SendTrace::settle(const Send &send, SendOutcome outcome, const QString &msgid, QString *error)
{
    switch (outcome) {
    case SendOutcome::Taken:
        return taken(send, msgid, error);
    case SendOutcome::Refused:
        return refused(send, error);
    case SendOutcome::Unknown:
        break;
    }
    return unknown(send, error);
}

std::optional<QList<SendTrace::Send>> SendTrace::takeUnsettled(QString *error)
{
    if (!ensure(error))
        return std::nullopt;
    const auto rows = Sql::rows(m_db,
                                QStringLiteral("SELECT id, logid, msgtype, msgbody, count, moment FROM SendTrace "
                                               "ORDER BY id"),
                                {}, error);
    if (!rows)
        return std::nullopt;
    QList<Send> sends;
    for (const Sql::Row &r : *rows)
        sends.append({r.at(0).toLongLong(), r.at(1).toLongLong(), NullToEmpty(r.at(2)), NullToEmpty(r.at(3)),
                      r.at(4).toLongLong(), parseDateTimeText(NullToEmpty(r.at(5)))});
    if (!sends.isEmpty()
        && !Sql::exec(m_db, QStringLiteral("DELETE FROM SendTrace WHERE id <= ?"), {sends.last().id}, error))
        return std::nullopt;
    return sends;
}

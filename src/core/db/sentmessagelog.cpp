/*
 * Writes GidenMesaj rows and finds them again by the send's mark kept in sendid.
 */
#include "core/db/sentmessagelog.h"

#include "core/db/sqlutil.h"
#include "core/text/sharedprocs.h"

namespace SentMessageLog {

bool insert(const QSqlDatabase &db, const QString &msgid, const QString &msgtype, const QString &msgbody,
            const QDateTime &when, const QString &sendid, QString *error)
{
    return Sql::exec(
        db, QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate, sendid) VALUES (?, ?, ?, ?, ?)"),
        {msgid, msgtype, msgbody, DateTimeText(when), sendid}, error);
}

std::optional<qint64> rowOf(const QSqlDatabase &db, const QString &sendid, QString *error)
{
    // An empty mark names no send, so the result is 0 without a query.
    if (sendid.isEmpty())
        return 0;
    const auto id = Sql::scalar(db, QStringLiteral("SELECT id FROM GidenMesaj WHERE sendid = ? ORDER BY id LIMIT 1"),
                                {sendid}, error);
    if (!id)
        return std::nullopt;
    // When rows share a mark, the lowest id wins. No match gives 0.
    return id->isValid() ? id->toLongLong() : 0;
}

} // namespace SentMessageLog

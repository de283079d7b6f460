#include "core/db/sentmessagelog.h"

#include "core/db/sqlutil.h"
#include "core/text/sharedprocs.h"

namespace SentMessageLog {

bool insert(const QSqlDatabase &db, const QString &msgid, const QString &msgtype, const QString &msgbody,
            const QDateTime &when, QString *error)
{
    return Sql::exec(db,
                     QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate) VALUES (?, ?, ?, ?)"),
                     {msgid, msgtype, msgbody, DateTimeText(when)}, error);
}

} // namespace SentMessageLog

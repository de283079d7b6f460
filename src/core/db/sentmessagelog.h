#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// The sent-message log GidenMesaj: one row per package the gateway accepted,
// written by Textoria's sending screens and by Pellora.
namespace SentMessageLog {

// The body column's text: what a package row keeps of its texts.
inline constexpr int BodyLength = 160;

// Inserts (msgid, msgtype, msgbody, msgdate, sendid) with bound values; msgdate
// is the ISO text of `when`, `sendid` the send's own mark (SendTrace). false with
// the driver's reason on failure.
bool insert(const QSqlDatabase &db, const QString &msgid, const QString &msgtype, const QString &msgbody,
            const QDateTime &when, const QString &sendid, QString *error = nullptr);
// The row that carries the send `sendid` (0 for none); nullopt when unreadable.
std::optional<qint64> rowOf(const QSqlDatabase &db, const QString &sendid, QString *error = nullptr);

} // namespace SentMessageLog

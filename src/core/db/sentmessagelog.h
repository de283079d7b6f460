#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

// The sent-message log GidenMesaj: one row per package the gateway accepted,
// written by Textoria's sending screens and by Pellora.
namespace SentMessageLog {

// The body column's text: what a package row keeps of its texts.
inline constexpr int BodyLength = 160;

// Inserts (msgid, msgtype, msgbody, msgdate) with bound values; msgdate is the
// ISO text of `when`. false with the driver's reason on failure.
bool insert(const QSqlDatabase &db, const QString &msgid, const QString &msgtype, const QString &msgbody,
            const QDateTime &when, QString *error = nullptr);

} // namespace SentMessageLog

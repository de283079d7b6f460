#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

// Windows-1254, the Turkish single-byte code page that older files, URL-encoded
// branding texts and the MMS encoder speak. Qt 6 has no built-in codec for it.
namespace Windows1254 {
QChar toUnicode(uchar byte);
QString decode(const QByteArray &bytes);
// Characters outside the code page become "?".
QByteArray encode(const QString &text);
} // namespace Windows1254

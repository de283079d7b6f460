#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QVariant>

// Small procedures that pages of every area rely on for their exact results.

// Every apostrophe doubled; nothing else changes. Kept for the places that still
// show or compare quoted text: SQL itself always binds its values.
QString EscapeQuotes(const QVariant &v);
// The empty text for a null value, else the value as text.
QString NullToEmpty(const QVariant &v);
// A typed mobile number: ten digits whose first is "5", returned unchanged; else empty.
QString CheckGsmNo(const QString &s);
// A number from a file, outside database or report: separators stripped, the last
// ten digits when they begin with an accepted operator prefix; else empty.
QString NormalizeGsmNo(const QString &s);
// The same for a number's UTF-8 bytes: true with the ten digits in `ten`.
bool NormalizeGsmNo(QByteArrayView s, char (&ten)[10]);
// A stored contact date as shown: dd.mm.yyyy for a value that reads as a date
// (ContactDate), anything else as it is stored, never cut into pieces.
QString TarihAyraci(const QString &t);
// %XX as Windows-1254 bytes, "+" as a blank; empty on a malformed escape.
QString UrlDecode(const QString &s);
bool FolderExists(const QString &path);
bool FileExists(const QString &path);

// A moment as stored in date-and-time columns: ISO "yyyy-MM-dd HH:mm:ss".
QString DateTimeText(const QDateTime &moment);
QDateTime parseDateTimeText(const QString &text);
// The same moment as users see it: "dd.MM.yyyy HH:mm:ss".
QString displayDateTime(const QDateTime &moment);

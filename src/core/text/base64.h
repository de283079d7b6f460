#pragma once

#include <QByteArray>
#include <QString>

// Base64 in the MIME form: lines of 76 characters joined by CR LF, no break
// after the last line.
class base64
{
public:
    // The text's bytes in Windows-1254, encoded.
    QString Encode(const QString &sInput) const;
    QString EncodeBytes(const QByteArray &bytes) const;
};

// The file's bytes as Base64 text; the empty text for a missing, unreadable or empty file.
QString FileToBase64(const QString &path);

/*
 * Turns bytes into MIME-style Base64 text. Encode first converts text to Windows-1254 bytes and
 * FileToBase64 reads a file through ChosenFile; both end in EncodeBytes.
 */
#include "core/text/base64.h"

#include "core/platform/chosenfile.h"

#include "core/text/textcodec.h"

#include <QFile>

QString base64::Encode(const QString &sInput) const
{
    return EncodeBytes(Windows1254::encode(sInput));
}

QString base64::EncodeBytes(const QByteArray &bytes) const
{
    const QByteArray plain = bytes.toBase64();
    constexpr qsizetype lineLength = 76;
    // E.g. 120 bytes give 160 characters in three lines of 76, 76 and 8, so two breaks are
    // reserved.
    const qsizetype lines = (plain.size() + lineLength - 1) / lineLength;
    QByteArray out;
    out.reserve(plain.size() + 2 * std::max<qsizetype>(0, lines - 1));
    for (qsizetype i = 0; i < plain.size(); i += lineLength) {
        if (i > 0)
            out.append("\r\n", 2);
        out.append(plain.constData() + i, std::min(lineLength, plain.size() - i));
    }
    return QString::fromLatin1(out);
}

QString FileToBase64(const QString &path)
{
    QFile f;
    if (!ChosenFile::open(f, path))
        return {};
    const QByteArray content = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return {};
    return base64().EncodeBytes(content);
}

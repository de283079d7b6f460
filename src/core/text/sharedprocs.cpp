#include "core/text/sharedprocs.h"

#include "core/text/textcodec.h"

#include <QDir>
#include <QFileInfo>

QString EscapeQuotes(const QVariant &v)
{
    QString text = v.toString();
    text.replace(QLatin1Char('\''), QLatin1String("''"));
    return text;
}

QString NullToEmpty(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    return v.toString();
}

static bool allDigits(QStringView s)
{
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString CheckGsmNo(const QString &s)
{
    if (s.size() == 10 && s.at(0) == QLatin1Char('5') && allDigits(s))
        return s;
    return {};
}

QString NormalizeGsmNo(const QString &s)
{
    QString rest;
    rest.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case ' ': case '+': case '(': case ')': case '-': case '.':
            break;
        default:
            rest.append(c);
        }
    }
    if (rest.size() <= 9 || !allDigits(rest))
        return {};
    const QString last = rest.right(10);
    static const QStringList prefixes{QStringLiteral("50"), QStringLiteral("53"),
                                      QStringLiteral("54"), QStringLiteral("55")};
    for (const QString &p : prefixes) {
        if (last.startsWith(p))
            return last;
    }
    return {};
}

QString TarihAyraci(const QString &t)
{
    if (t.isEmpty())
        return {};
    return t.mid(0, 2) + QLatin1Char('.') + t.mid(2, 2) + QLatin1Char('.') + t.mid(4, 4);
}

static int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

QString UrlDecode(const QString &s)
{
    if (s.isEmpty() || s.size() > 32767)
        return {};
    QString out;
    out.reserve(s.size());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('+')) {
            out.append(QLatin1Char(' '));
        } else if (c == QLatin1Char('%')) {
            const QString hex = s.mid(i + 1, 2);
            if (hex.isEmpty())
                return {};
            int value = 0;
            for (QChar h : hex) {
                const int d = hexValue(h);
                if (d < 0)
                    return {};
                value = value * 16 + d;
            }
            out.append(Windows1254::toUnicode(static_cast<uchar>(value)));
            i += hex.size();
        } else {
            out.append(c);
        }
    }
    return out;
}

bool FolderExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool FileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

static const QString isoFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString DateTimeText(const QDateTime &moment)
{
    return moment.toString(isoFormat);
}

QDateTime parseDateTimeText(const QString &text)
{
    QDateTime dt = QDateTime::fromString(text, isoFormat);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    return dt;
}

QString displayDateTime(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

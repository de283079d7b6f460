/*
 * Gathers small text helpers: quote doubling, null-safe conversion, mobile-number checks, URL
 * decoding through the Windows-1254 table, path checks, and the stored and shown date-time
 * formats. Both NormalizeGsmNo overloads share one template, so text and raw bytes follow the same
 * rules.
 */
#include "core/text/sharedprocs.h"

#include "core/text/contactdate.h"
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
    // "5321234567" comes back as it is; "05321234567" and "532 123 45 67" give empty text.
    if (s.size() == 10 && s.at(0) == QLatin1Char('5') && allDigits(s))
        return s;
    return {};
}

namespace {
unsigned unitOf(QChar c)
{
    return c.unicode();
}
unsigned unitOf(char c)
{
    return uchar(c);
}

// A number's last ten digits once spaces, '+', '(', ')', '-' and '.' are left
// out: false unless the rest is more than nine ASCII digits whose last ten
// begin with a mobile prefix (50, 53, 54, 55).
template <typename Char>
bool mobileDigits(const Char *s, qsizetype size, char (&ten)[10])
{
    // A ring of the newest ten digits: digit number n goes to slot n % 10, so any run of digits
    // needs no more than ten slots.
    char last[10]; // the digits so far, the newest at digits % 10
    qsizetype digits = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned c = unitOf(s[i]);
        switch (c) {
        case ' ': case '+': case '(': case ')': case '-': case '.':
            continue;
        default:
            // In the byte overload every UTF-8 byte of a non-ASCII character is above '9', so such
            // a character refuses the number.
            if (c < '0' || c > '9')
                return false;
            last[digits++ % 10] = char(c);
        }
    }
    if (digits <= 9)
        return false;
    // Reads the ring oldest first: "+90 (532) 123-45-67" leaves 12 digits, so k=0 reads slot 2,
    // giving 5321234567 with prefix 53.
    for (int k = 0; k < 10; ++k)
        ten[k] = last[(digits + k) % 10];
    return ten[0] == '5' && (ten[1] == '0' || ten[1] == '3' || ten[1] == '4' || ten[1] == '5');
}
} // namespace

QString NormalizeGsmNo(const QString &s)
{
    char ten[10];
    return mobileDigits(s.constData(), s.size(), ten) ? QString::fromLatin1(ten, 10) : QString();
}

bool NormalizeGsmNo(QByteArrayView s, char (&ten)[10])
{
    return mobileDigits(s.data(), s.size(), ten);
}

QString TarihAyraci(const QString &t)
{
    return ContactDate::shown(t);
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
    // Empty or overlong input gives empty text without any scanning.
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
            // Each escape is decoded as one byte on its own, so "%41" gives "A"; a "%" at the very
            // end leaves hex empty, and the whole result is empty.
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
    // Falls back to Qt's ISO reading, which also accepts a "T" between the date and the time.
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    return dt;
}

QString displayDateTime(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

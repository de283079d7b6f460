#include "core/text/textcodec.h"

#include <array>

namespace {
// 0x80..0x9F; unassigned bytes map to the C1 control of the same value.
constexpr std::array<char16_t, 32> high = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x008E, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178};
} // namespace

namespace Windows1254 {

QChar toUnicode(uchar b)
{
    if (b >= 0x80 && b <= 0x9F)
        return QChar(high[b - 0x80]);
    switch (b) {
    case 0xD0: return QChar(0x011E); // Ğ
    case 0xDD: return QChar(0x0130); // İ
    case 0xDE: return QChar(0x015E); // Ş
    case 0xF0: return QChar(0x011F); // ğ
    case 0xFD: return QChar(0x0131); // ı
    case 0xFE: return QChar(0x015F); // ş
    default: return QChar(b);        // Latin-1 everywhere else
    }
}

QString decode(const QByteArray &bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (char c : bytes)
        *d++ = toUnicode(static_cast<uchar>(c));
    return out;
}

QByteArray encode(const QString &text)
{
    static const auto reverse = [] {
        std::array<uchar, 0x10000> map{};
        for (int b = 0; b < 256; ++b)
            map[toUnicode(static_cast<uchar>(b)).unicode()] = static_cast<uchar>(b);
        return map;
    }();
    QByteArray out(text.size(), Qt::Uninitialized);
    char *d = out.data();
    for (QChar c : text) {
        const uchar b = reverse[c.unicode()];
        *d++ = (b == 0 && c.unicode() != 0) ? '?' : static_cast<char>(b);
    }
    return out;
}

} // namespace Windows1254

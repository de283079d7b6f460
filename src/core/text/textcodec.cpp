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

void append(QString &text, QByteArrayView bytes)
{
    const qsizetype kept = text.size();
    text.resize(kept + bytes.size());
    QChar *d = text.data() + kept;
    for (char c : bytes)
        *d++ = toUnicode(static_cast<uchar>(c));
}

QString decode(const QByteArray &bytes)
{
    QString out;
    append(out, bytes);
    return out;
}

namespace {
const std::array<uchar, 0x10000> &reverse()
{
    static const auto map = [] {
        std::array<uchar, 0x10000> map{};
        for (int b = 0; b < 256; ++b)
            map[toUnicode(static_cast<uchar>(b)).unicode()] = static_cast<uchar>(b);
        return map;
    }();
    return map;
}
} // namespace

bool holds(char32_t c)
{
    if (c < 0x80)
        return true;
    if (c < 0xA0 || c > 0xFFFF)
        return false;
    return reverse()[c] != 0;
}

QByteArray encode(const QString &text)
{
    const auto &map = reverse();
    QByteArray out(text.size(), Qt::Uninitialized);
    char *d = out.data();
    for (QChar c : text) {
        const uchar b = map[c.unicode()];
        *d++ = (b == 0 && c.unicode() != 0) ? '?' : static_cast<char>(b);
    }
    return out;
}

} // namespace Windows1254

namespace LineBytes {

namespace {
// A two-byte UTF-8 sequence that is, in the code page, a capital followed by
// a mark AutoCorrect or a Turkish keyboard writes after a word (Ş’, İ…, Ç“,
// Ü and a no-break space). Another script's words are never made of these
// alone: Cyrillic and Greek vowels (а о е и, α ε ο ι) have other second bytes.
bool capitalAndMark(uchar lead, uchar next)
{
    if (lead < 0xC0 || lead > 0xDE || lead == 0xD7) // × is no capital
        return false;
    switch (next) {
    case 0x82: case 0x84: case 0x85:                       // ‚ „ …
    case 0x91: case 0x92: case 0x93: case 0x94:            // ‘ ’ “ ”
    case 0x96: case 0x97: case 0xA0: case 0xAB: case 0xBB: // – — no-break space « »
        return true;
    default:
        return false;
    }
}
} // namespace

Kind of(QByteArrayView line)
{
    const auto *p = reinterpret_cast<const uchar *>(line.data());
    const auto *end = p + line.size();
    bool multi = false;
    bool text = false;
    const auto continues = [&](int count) {
        if (end - p <= count)
            return false;
        for (int i = 1; i <= count; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        return true;
    };
    while (p < end) {
        const uchar c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        multi = true;
        if (c >= 0xC2 && c <= 0xDF) {
            if (!continues(1))
                return Kind::NotUtf8;
            text = text || Windows1254::holds(char32_t((c & 0x1F) << 6 | (p[1] & 0x3F)))
                || !capitalAndMark(c, p[1]);
            p += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            // No overlong form, no surrogate.
            if (!continues(2) || (c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F))
                return Kind::NotUtf8;
            // Three bytes of the code page in this shape (a small letter and
            // two marks) are no Turkish text: this is UTF-8's own.
            text = true;
            p += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (!continues(3) || (c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] > 0x8F))
                return Kind::NotUtf8;
            text = true;
            p += 4;
        } else {
            return Kind::NotUtf8;
        }
    }
    return !multi ? Kind::Ascii : text ? Kind::Utf8 : Kind::LookalikeUtf8;
}

} // namespace LineBytes

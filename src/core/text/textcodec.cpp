#include "core/text/textcodec.h"

#include "core/text/bytescan.h"

#include <array>
#include <string>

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

bool holdsUnassigned(QByteArrayView bytes)
{
    for (char c : bytes) {
        const char16_t u = toUnicode(static_cast<uchar>(c)).unicode();
        if (u >= 0x80 && u < 0xA0)
            return true;
    }
    return false;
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
// What a Turkish text holds past ASCII in the code page: its letters and the
// marks its writers type (AutoCorrect's quotes, dashes and ellipsis, a
// keyboard's ´ ® ™ ° •, a no-break space). € stays out: it is the middle
// byte of UTF-8's own quotes, dashes and ellipsis (’ is E2 80 99, "â€™").
bool turkishByte(uchar b)
{
    switch (Windows1254::toUnicode(b).unicode()) {
    case u'ç': case u'ğ': case u'ı': case u'ö': case u'ş': case u'ü': case u'â': case u'î': case u'û':
    case u'Ç': case u'Ğ': case u'İ': case u'Ö': case u'Ş': case u'Ü': case u'Â': case u'Î': case u'Û':
    case u'’': case u'‘': case u'‚': case u'“': case u'”': case u'„': case u'…': case u'–': case u'—':
    case u'«': case u'»':
    case u'´': case u'®': case u'™': case u'°': case u'•': case 0x00A0:
        return true;
    default:
        return false;
    }
}

// Whether `neighbour` standing beside a letter of `script` makes a word of
// two scripts: a letter of another (a digit goes with any: "Б12").
bool otherScript(char32_t neighbour, QChar::Script script)
{
    return QChar::isLetter(neighbour) && QChar::script(neighbour) != script;
}

// Whether the UTF-8 reading's character at i is one no text holds where the
// code page's reading is Turkish: every valid two-byte sequence whose first
// byte is a Turkish capital there (Â Ç Î Ğ Ö Û Ü İ Ş) reads as a C1 control,
// a Latin letter past the code page, or a letter or mark of Greek, Cyrillic,
// Armenian, Hebrew, Arabic, Syriac or Thaana. A word of one of those scripts
// is text; one of their letters beside another script's letter (a Latin one
// in "ALݴYE"), a mark on no letter of its script, their punctuation, a
// control or a Latin letter from past the code page (Ǵ in "KOǴUN") are not. Three- and four-byte sequences
// (CJK, symbols, emoji) are always text: in the code page they read as a
// small letter followed by two or three marks, no word.
bool foreignToText(const std::u32string &u, std::size_t i)
{
    const char32_t c = u[i];
    if (c >= 0x800 || Windows1254::holds(c))
        return false;
    if (c < 0xA0)
        return true; // a C1 control
    if (QChar::script(c) == QChar::Script_Latin)
        return true;
    const char32_t before = i > 0 ? u[i - 1] : 0;
    const char32_t after = i + 1 < u.size() ? u[i + 1] : 0;
    const QChar::Script script = QChar::script(c);
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return !(QChar::isLetter(before) && QChar::script(before) == script);
    default:
        break;
    }
    if (!QChar::isLetterOrNumber(c))
        return true;
    // A letter alone is a word in Greek and Russian (и, а), in the other
    // scripts here it is a capital and a mark ("Ü•").
    if (!QChar::isLetter(before) && !QChar::isLetter(after) && script != QChar::Script_Greek
        && script != QChar::Script_Cyrillic)
        return true;
    return otherScript(before, script) || otherScript(after, script);
}
} // namespace

Kind of(QByteArrayView line)
{
    const auto *p = reinterpret_cast<const uchar *>(line.data());
    const auto *end = p + line.size();
    bool multi = false;
    bool turkish = true; // the code page's reading is Turkish text
    const auto continues = [&](int count) {
        if (end - p <= count)
            return false;
        for (int i = 1; i <= count; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        return true;
    };
    const auto readAsTurkish = [&](int count) {
        for (int i = 0; i < count && turkish; ++i)
            turkish = turkishByte(p[i]);
    };
    while (p < end) {
        const uchar c = *p;
        if (c < 0x80) {
            p = reinterpret_cast<const uchar *>(
                ByteScan::firstNonAscii(reinterpret_cast<const char *>(p), reinterpret_cast<const char *>(end)));
            continue;
        }
        multi = true;
        if (c >= 0xC2 && c <= 0xDF) {
            if (!continues(1))
                return Kind::NotUtf8;
            readAsTurkish(2);
            p += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            // No overlong form, no surrogate.
            if (!continues(2) || (c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F))
                return Kind::NotUtf8;
            readAsTurkish(3);
            p += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (!continues(3) || (c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] > 0x8F))
                return Kind::NotUtf8;
            readAsTurkish(4);
            p += 4;
        } else {
            return Kind::NotUtf8;
        }
    }
    if (!multi)
        return Kind::Ascii;
    if (!turkish)
        return Kind::Utf8;
    // Both readings hold only what a Turkish text holds on the code page's
    // side; the UTF-8 reading decides whether it is text too.
    const std::u32string u = QString::fromUtf8(line).toStdU32String();
    bool held = true;
    for (std::size_t i = 0; i < u.size(); ++i) {
        if (foreignToText(u, i))
            return Kind::CodePage;
        held = held && Windows1254::holds(u[i]);
    }
    return held ? Kind::Either : Kind::Utf8;
}

bool codePageAtSeam(QByteArrayView line)
{
    bool any = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (static_cast<uchar>(line[i]) != 0xC2)
            continue;
        // The code page's Â before a mark ends a word of capitals (KÂ, HÂLÂ):
        // its small letter is â, another byte.
        const char before = i > 0 ? line[i - 1] : ' ';
        if (!(before >= 'A' && before <= 'Z'))
            return false;
        any = true;
    }
    return any;
}

} // namespace LineBytes

#include "core/text/turkishtext.h"

#include <QCollator>
#include <QLocale>

#include <array>
#include <cstring>

namespace TurkishText {

QString fold(const QString &text)
{
    // I, ı, İ and i are one letter: users type "ismail" for "İsmail", "ID" for "id".
    // Composed first, so a letter typed as base and accent matches its one-code form.
    const QString lowered = text.normalized(QString::NormalizationForm_C).toLower().toCaseFolded();
    QString s;
    s.reserve(lowered.size());
    for (const QChar c : lowered) {
        if (c == QChar(0x0131)) { // ı
            s += QLatin1Char('i');
        } else if (c == QChar(0x0307) && s.endsWith(QLatin1Char('i'))) {
            // İ lowers to "i" and a combining dot above; that dot goes, other accents stay.
        } else {
            s += c;
        }
    }
    return s;
}

namespace {

// Letters below this code point fold one by one: none of them composes with
// the letter before it, so the text is already composed, and folding a text
// of them is folding each.
constexpr char16_t LetterTableEnd = 0x250;
constexpr char16_t NotByItself = 0xFFFF;

// fold() of each such letter alone, or NotByItself when it folds into more
// than one letter (ß to "ss") or is not already composed.
const std::array<char16_t, LetterTableEnd> &letterFolds()
{
    static const std::array<char16_t, LetterTableEnd> table = [] {
        std::array<char16_t, LetterTableEnd> t{};
        for (char16_t c = 0; c < LetterTableEnd; ++c) {
            const QString alone(QChar{c});
            const QString folded = fold(alone);
            const bool composed = alone.normalized(QString::NormalizationForm_C) == alone;
            t[c] = composed && folded.size() == 1 ? folded.at(0).unicode() : NotByItself;
        }
        return t;
    }();
    return table;
}

// `c` as UTF-8 at `to` (room for three bytes); the bytes written.
int encodeUtf8(char16_t c, char *to)
{
    if (c < 0x80) {
        to[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        to[0] = char(0xC0 | (c >> 6));
        to[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    to[0] = char(0xE0 | (c >> 12));
    to[1] = char(0x80 | ((c >> 6) & 0x3F));
    to[2] = char(0x80 | (c & 0x3F));
    return 3;
}

// The next letter of UTF-8 text at `at` if it folds by itself (moving `at`
// past it); NotByItself otherwise.
char16_t tableLetter(const unsigned char *bytes, qsizetype size, qsizetype &at)
{
    const auto &folds = letterFolds();
    char16_t c = bytes[at];
    qsizetype length = 1;
    if (c >= 0x80) {
        if (c < 0xC2 || c > 0xDF || at + 1 >= size || (bytes[at + 1] & 0xC0) != 0x80)
            return NotByItself;
        c = char16_t(((c & 0x1F) << 6) | (bytes[at + 1] & 0x3F));
        length = 2;
    }
    if (c >= LetterTableEnd || folds[c] == NotByItself)
        return NotByItself;
    at += length;
    return folds[c];
}

} // namespace

bool startsWithFolded(const char *text, qsizetype size, const char *folded, qsizetype foldedSize)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    // The folded letters so far, each final once the letter after it folds by
    // itself too (a mark after a letter would change it).
    char done[64];
    qsizetype length = 0;
    const auto agrees = [&] { return std::memcmp(done, folded, size_t(std::min(length, foldedSize))) == 0; };
    for (qsizetype at = 0; at < size;) {
        const char16_t letter = tableLetter(bytes, size, at);
        if (letter == NotByItself)
            break; // the whole way
        if (!agrees())
            return false;
        if (length >= foldedSize)
            return true;
        if (length + 3 > qsizetype(sizeof done))
            break;
        length += encodeUtf8(letter, done + length);
        if (at == size) // the text's end: every letter is final
            return length >= foldedSize && agrees();
    }
    if (size == 0)
        return foldedSize == 0;
    return foldUtf8(text, size).startsWith(QByteArrayView(folded, foldedSize));
}

QByteArray foldUtf8(const char *text, qsizetype size)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    QByteArray out;
    out.reserve(size);
    char utf8[3];
    for (qsizetype at = 0; at < size;) {
        const char16_t letter = tableLetter(bytes, size, at);
        if (letter == NotByItself)
            return fold(QString::fromUtf8(text, size)).toUtf8();
        out.append(utf8, encodeUtf8(letter, utf8));
    }
    return out;
}

namespace {

// UTF-8 into `out`, its room kept from call to call; false for bytes that are
// no UTF-8 (fromUtf8 then decides what they read as).
bool decodeInto(QString &out, const char *text, qsizetype size)
{
    out.resize(size); // never more UTF-16 units than bytes
    char16_t *to = reinterpret_cast<char16_t *>(out.data());
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    qsizetype n = 0;
    for (qsizetype at = 0; at < size;) {
        const unsigned char c = bytes[at];
        if (c < 0x80) {
            to[n++] = c;
            ++at;
        } else if (c >= 0xC2 && c <= 0xDF && at + 1 < size && (bytes[at + 1] & 0xC0) == 0x80) {
            to[n++] = char16_t(((c & 0x1F) << 6) | (bytes[at + 1] & 0x3F));
            at += 2;
        } else if (c >= 0xE0 && c <= 0xEF && at + 2 < size && (bytes[at + 1] & 0xC0) == 0x80
                   && (bytes[at + 2] & 0xC0) == 0x80) {
            const char16_t u = char16_t(((c & 0x0F) << 12) | ((bytes[at + 1] & 0x3F) << 6) | (bytes[at + 2] & 0x3F));
            if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF))
                return false; // overlong, or half of a surrogate pair
            to[n++] = u;
            at += 3;
        } else {
            return false; // four bytes (the whole way keeps it simple) or no UTF-8
        }
    }
    out.resize(n);
    return true;
}

} // namespace

int compareUtf8(const char *a, qsizetype aSize, const char *b, qsizetype bSize)
{
    if (aSize == bSize && std::memcmp(a, b, size_t(aSize)) == 0)
        return 0;
    thread_local QString left, right;
    if (!decodeInto(left, a, aSize) || !decodeInto(right, b, bSize))
        return compare(QString::fromUtf8(a, aSize), QString::fromUtf8(b, bSize));
    return compare(left, right);
}

int compare(QStringView a, QStringView b)
{
    // QCollator is not safe to share between threads; both programs have one
    // thread each, tests use a few.
    thread_local QCollator collator = [] {
        QCollator c(QLocale(QLocale::Turkish, QLocale::Turkey));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int r = collator.compare(a, b);
    if (r != 0)
        return r < 0 ? -1 : 1;
    const int binary = a.compare(b, Qt::CaseSensitive);
    return binary < 0 ? -1 : (binary > 0 ? 1 : 0);
}

} // namespace TurkishText

#include "textmodel.h"

#include <QStringDecoder>

#include <optional>

namespace TextModel {

namespace {

bool isBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// The Turkish code page's letters the generator writes, and the three bytes
// of a UTF-8 mark read in it.
std::optional<QChar> codePageChar(uchar byte)
{
    if (byte < 0x80)
        return QChar(byte);
    static const struct {
        uchar byte;
        char16_t c;
    } letters[] = {{0xE7, u'ç'}, {0xF0, u'ğ'}, {0xFD, u'ı'}, {0xF6, u'ö'}, {0xFE, u'ş'}, {0xFC, u'ü'},
                   {0xC7, u'Ç'}, {0xD0, u'Ğ'}, {0xDD, u'İ'}, {0xD6, u'Ö'}, {0xDE, u'Ş'}, {0xDC, u'Ü'},
                   {0xEF, u'ï'}, {0xBB, u'»'}, {0xBF, u'¿'}};
    for (const auto &l : letters)
        if (l.byte == byte)
            return QChar(l.c);
    return std::nullopt;
}

// The whole file as text, NULs and marks still in it; false for a byte the
// model does not know.
bool decode(const QByteArray &bytes, QString *text)
{
    static const struct {
        QByteArrayView mark;
        QStringConverter::Encoding encoding;
    } wide[] = {{QByteArrayView("\xFF\xFE\0\0", 4), QStringConverter::Utf32LE},
                {QByteArrayView("\0\0\xFE\xFF", 4), QStringConverter::Utf32BE},
                {QByteArrayView("\xFF\xFE", 2), QStringConverter::Utf16LE},
                {QByteArrayView("\xFE\xFF", 2), QStringConverter::Utf16BE}};
    for (const auto &w : wide) {
        if (bytes.startsWith(w.mark)) {
            QStringDecoder decoder(w.encoding, QStringConverter::Flag::ConvertInitialBom);
            *text = decoder.decode(QByteArrayView(bytes).sliced(w.mark.size()));
            return !decoder.hasError();
        }
    }
    QByteArrayView rest(bytes);
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    text->clear();
    while (!rest.isEmpty()) {
        qsizetype end = 0;
        while (end < rest.size() && rest.at(end) != '\r' && rest.at(end) != '\n')
            ++end;
        const QByteArrayView line = rest.first(std::min(rest.size(), end + 1));
        rest = rest.sliced(line.size());
        QStringDecoder utf8(QStringConverter::Utf8,
                            QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
        const QString asUtf8 = utf8.decode(line);
        if (!utf8.hasError()) {
            *text += asUtf8;
            continue;
        }
        // A UTF-8 mark is one even where the line after it is not UTF-8.
        QByteArrayView codePage = line;
        if (codePage.startsWith("\xEF\xBB\xBF")) {
            *text += QChar(0xFEFF);
            codePage = codePage.sliced(3);
        }
        for (const char byte : codePage) {
            const std::optional<QChar> c = codePageChar(uchar(byte));
            if (!c)
                return false;
            *text += *c;
        }
    }
    return true;
}

// NULs out, and a mark that begins a line.
QString cleaned(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool lineStart = true;
    for (const QChar c : text) {
        if (lineStart && c == QChar(0xFEFF)) {
            lineStart = false;
            continue;
        }
        lineStart = isBreak(c);
        if (!c.isNull())
            out += c;
    }
    return out;
}

// The index past the closing quote of a quoted cell opening at `at`, when a
// separator (if the cell may end at one), a break or the end follows it.
std::optional<qsizetype> closingQuote(QStringView text, qsizetype at, QStringView separator, bool mayCut)
{
    int ascii = 0;
    for (qsizetype q = at + 1; q < text.size(); ++q) {
        // A quote whose end lies past a megabyte of ASCII opens no cell.
        if (text.at(q).unicode() < 0x80 && ++ascii > (1 << 20))
            return std::nullopt;
        if (text.at(q) != u'"')
            continue;
        if (q + 1 < text.size() && text.at(q + 1) == u'"') {
            ++q;
            continue;
        }
        const qsizetype after = q + 1;
        if (after == text.size() || isBreak(text.at(after)) || (mayCut && text.sliced(after).startsWith(separator)))
            return after;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

Reading read(const QByteArray &bytes, const QString &separator, int maxColumns, bool quotes)
{
    Reading reading;
    QString decoded;
    if (!decode(bytes, &decoded)) {
        reading.readable = false;
        return reading;
    }
    const QString text = cleaned(decoded);
    qsizetype pos = 0;
    while (pos < text.size()) {
        QStringList row;
        for (;;) {
            const bool mayCut = !separator.isEmpty() && (maxColumns <= 0 || row.size() + 1 < maxColumns);
            const qsizetype start = pos;
            QString cell;
            const std::optional<qsizetype> closed = quotes && pos < text.size() && text.at(pos) == u'"'
                                                        ? closingQuote(text, pos, separator, mayCut)
                                                        : std::nullopt;
            if (closed) {
                cell = text.mid(start + 1, *closed - start - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
                pos = *closed;
            } else {
                while (pos < text.size() && !isBreak(text.at(pos))
                       && !(mayCut && QStringView(text).sliced(pos).startsWith(separator)))
                    ++pos;
                cell = text.mid(start, pos - start);
            }
            row << (cell.isEmpty() ? QString() : cell);
            if (pos < text.size() && !isBreak(text.at(pos))) {
                pos += separator.size();
                continue;
            }
            if (pos < text.size() && text.at(pos) == u'\r')
                ++pos;
            if (pos < text.size() && text.at(pos) == u'\n')
                ++pos;
            break;
        }
        reading.widest = std::max(reading.widest, int(row.size()));
        while (!row.isEmpty() && row.constLast().isNull())
            row.removeLast();
        reading.rows << row;
    }
    return reading;
}

} // namespace TextModel

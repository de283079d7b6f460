#include "core/sheets/textsheet.h"

#include "core/sheets/cellformat.h"
#include "core/sheets/tablebuilder.h"
#include "core/text/textcodec.h"

#include <QFile>
#include <QStringDecoder>

#include <optional>

namespace TextSheet {

using Failure = SpreadsheetReader::Failure;

namespace {

constexpr qint64 blockBytes = 4 << 20;
// No line of a real file comes near this; a quote that never closes would
// otherwise take the rest of the file into one line.
constexpr qsizetype maxLineChars = 64 << 20;
// A file marked as Unicode with more lines than this that are no text in it
// is damaged, not a file with a few bad lines to leave out.
constexpr std::size_t maxUndecodedLines = 10000;

// The text of a cell as the line holds it: a cell that begins with a double
// quote runs to its closing quote ("" inside is one "), and what follows the
// closing quote is text as well.
QString cellText(QStringView raw, bool quotes)
{
    if (!quotes || raw.isEmpty() || raw.front() != u'"')
        return raw.toString();
    QString text;
    text.reserve(raw.size());
    qsizetype pos = 1;
    while (pos < raw.size()) {
        if (raw.at(pos) == u'"') {
            if (pos + 1 < raw.size() && raw.at(pos + 1) == u'"') {
                text.append(u'"');
                pos += 2;
                continue;
            }
            ++pos;
            break;
        }
        text.append(raw.at(pos++));
    }
    text.append(raw.mid(pos));
    return text;
}

// Cuts decoded text into lines and their cells; the caller feeds it block by
// block and takes the lines it finds complete.
class LineCutter
{
public:
    enum class Step { Line, NeedMore, TooWide };

    LineCutter(const SpreadsheetReader::TextOptions &options)
        : m_sep(options.separator), m_maxColumns(options.maxColumns),
          m_quotes(options.csvQuotes && !options.separator.isEmpty()), m_crLfOnly(options.crLfOnly)
    {
    }

    // The next line of text from pos: its cells' spans in cells (start, end).
    // A line is complete at its break or at the end of the file (atEnd).
    Step next(const QString &text, qsizetype &pos, bool atEnd, std::vector<std::pair<qsizetype, qsizetype>> &cells)
    {
        cells.clear();
        const qsizetype size = text.size();
        qsizetype p = pos;
        for (;;) {
            const qsizetype start = p;
            if ((m_quotes || m_crLfOnly) && p < size && text.at(p) == u'"') {
                ++p;
                for (;;) {
                    if (p >= size) {
                        if (!atEnd)
                            return Step::NeedMore;
                        break;
                    }
                    if (m_crLfOnly && text.at(p) == u'\r') {
                        // CR LF ends the line even in a quote never closed.
                        if (p + 1 >= size && !atEnd)
                            return Step::NeedMore;
                        if (p + 1 < size && text.at(p + 1) == u'\n')
                            break;
                    }
                    if (text.at(p) == u'"') {
                        if (p + 1 >= size && !atEnd)
                            return Step::NeedMore;
                        if (p + 1 < size && text.at(p + 1) == u'"') {
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    ++p;
                }
            }
            const bool mayCut = !m_sep.isEmpty() && (m_maxColumns <= 0 || int(cells.size()) + 1 < m_maxColumns);
            const QChar *data = text.constData();
            for (;;) {
                if (mayCut && m_sep.size() == 1) {
                    const QChar sep = m_sep.front();
                    while (p < size && data[p] != sep && data[p] != u'\n' && data[p] != u'\r')
                        ++p;
                } else {
                    while (p < size && data[p] != u'\n' && data[p] != u'\r'
                           && !(mayCut && QStringView(text).mid(p).startsWith(m_sep)))
                        ++p;
                }
                if (!m_crLfOnly || p >= size || data[p] != u'\r')
                    break;
                qsizetype q = p;
                while (q < size && data[q] == u'\r')
                    ++q;
                if (q >= size && !atEnd)
                    return Step::NeedMore; // CR LF may be cut between blocks
                // CR LF ends the line, and so do CRs before it (CR CR LF: a
                // CR LF written again by a program's text mode).
                if (q < size && data[q] == u'\n')
                    break;
                p = q; // a lone CR: text of the cell
            }
            if (p >= size && !atEnd)
                return Step::NeedMore;
            if (mayCut && p + m_sep.size() > size && !atEnd)
                return Step::NeedMore; // a separator may begin here
            cells.emplace_back(start, p);
            if (p < size && text.at(p) != u'\n' && text.at(p) != u'\r') {
                p += m_sep.size(); // at a separator
                // No workbook is wider; a wider line would only make every row as wide.
                if (int(cells.size()) >= CellFormat::MaxColumns)
                    return Step::TooWide;
                continue;
            }
            if (p < size && text.at(p) == u'\r') {
                if (p + 1 >= size && !atEnd)
                    return Step::NeedMore; // CR LF may be cut between blocks
                ++p;
                while (m_crLfOnly && p < size && text.at(p) == u'\r')
                    ++p; // CR CR LF, seen whole above
            }
            if (p < size && text.at(p) == u'\n')
                ++p;
            pos = p;
            return Step::Line;
        }
    }

    bool quotes() const { return m_quotes; }

private:
    QString m_sep;
    int m_maxColumns;
    bool m_quotes;
    bool m_crLfOnly;
};

// Takes the NUL characters out of text from `from` on: no cell keeps one.
void dropNuls(QString &text, qsizetype from)
{
    QChar *data = text.data();
    qsizetype out = from;
    for (qsizetype i = from; i < text.size(); ++i)
        if (data[i] != u'\0')
            data[out++] = data[i];
    text.truncate(out);
}

// What a first pass found of the bytes' encoding.
struct Encoding {
    bool marked = false;       // a byte order mark decided it
    bool utf8Mark = false;     // ... and it is UTF-8's
    qint64 notUtf8Lines = 0;   // lines that break UTF-8's rules
    qint64 codePageLines = 0;  // valid UTF-8 lines whose code page reading is the text
    std::optional<bool> firstDecided; // whether the first line that decided is UTF-8
};

// Reads the file block by block, decodes it and hands every line's cell spans
// to onLine(text, spans, quotes, undecodable); onLine returns false to stop.
// A UTF-16 or UTF-32 mark decides the encoding; a UTF-8 one or none leaves it
// to decoding: every line in UTF-8, or each in its own (TextSheet's header).
// Every byte means a letter in the code page: only a UTF-16 or UTF-32 file can
// hold a line that is no text in its encoding, and that line is undecodable.
template <typename OnLine>
Failure cutLines(const QString &path, const SpreadsheetReader::TextOptions &options,
                 const SpreadsheetReader::Options &limits, const Decoding &decoding, Encoding *encoding,
                 OnLine onLine)
{
    QFile file(path);
    if (!file.exists())
        return Failure::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return Failure::Unreadable;
    if (file.size() > limits.maxPartBytes)
        return Failure::TooLarge;
    // UTF-16 and UTF-32, known only by their mark, are decoded block by block;
    // UTF-8 and the code page line by line.
    std::optional<QStringDecoder> wide;
    QByteArray carry; // the start of a line the next block ends
    LineCutter cutter(options);
    QString text;
    qsizetype pos = 0;
    qint64 total = 0;
    bool first = true;
    bool atEnd = false;
    Encoding found;
    bool lastUtf8 = decoding.startsUtf8; // the encoding of the last line that decided
    std::vector<std::pair<qsizetype, qsizetype>> cells;
    QByteArray block(blockBytes, Qt::Uninitialized);
    const auto takeLine = [&](QByteArrayView bytes) {
        const qsizetype at = text.size();
        bool utf8 = true;
        switch (LineBytes::of(bytes)) {
        case LineBytes::Kind::Ascii:
            break;
        case LineBytes::Kind::Utf8:
            lastUtf8 = true;
            found.firstDecided = found.firstDecided.value_or(true);
            break;
        case LineBytes::Kind::Either:
            utf8 = lastUtf8;
            break;
        case LineBytes::Kind::NotUtf8:
            ++found.notUtf8Lines;
            utf8 = lastUtf8 = false;
            found.firstDecided = found.firstDecided.value_or(false);
            break;
        case LineBytes::Kind::CodePage:
            ++found.codePageLines;
            utf8 = lastUtf8 = false;
            found.firstDecided = found.firstDecided.value_or(false);
            break;
        }
        if (utf8 || decoding.wholeUtf8)
            text += QString::fromUtf8(bytes);
        else
            Windows1254::append(text, bytes);
        dropNuls(text, at);
    };
    while (!atEnd) {
        const qint64 n = file.read(block.data(), blockBytes);
        if (n < 0 || file.error() != QFileDevice::NoError)
            return Failure::Unreadable;
        total += n;
        if (total > limits.maxPartBytes) // grew while being read
            return Failure::TooLarge;
        atEnd = n == 0;
        QByteArrayView bytes(block.constData(), n);
        if (first) {
            // The longer marks first: UTF-32 LE begins as UTF-16 LE does.
            static const struct {
                QByteArrayView mark;
                QStringDecoder::Encoding encoding;
            } marks[] = {{QByteArrayView("\xFF\xFE\0\0", 4), QStringDecoder::Utf32LE},
                         {QByteArrayView("\0\0\xFE\xFF", 4), QStringDecoder::Utf32BE},
                         {QByteArrayView("\xEF\xBB\xBF", 3), QStringDecoder::Utf8},
                         {QByteArrayView("\xFF\xFE", 2), QStringDecoder::Utf16LE},
                         {QByteArrayView("\xFE\xFF", 2), QStringDecoder::Utf16BE}};
            for (const auto &m : marks) {
                if (bytes.startsWith(m.mark)) {
                    if (m.encoding != QStringDecoder::Utf8)
                        wide.emplace(m.encoding);
                    found.marked = true;
                    found.utf8Mark = !wide;
                    bytes = bytes.sliced(m.mark.size());
                    break;
                }
            }
        }
        first = false;
        text.remove(0, pos);
        pos = 0;
        const qsizetype kept = text.size();
        if (wide) {
            // Decoded onto the end of what is left, without a block of its own.
            text.resize(kept + wide->requiredSpace(bytes.size()));
            QChar *end = wide->appendToBuffer(text.data() + kept, bytes);
            text.truncate(end - text.constData());
            dropNuls(text, kept);
        } else {
            // Lines break at bytes that are the same in both encodings.
            while (!bytes.isEmpty()) {
                qsizetype cut = 0;
                while (cut < bytes.size() && bytes[cut] != '\n' && bytes[cut] != '\r')
                    ++cut;
                if (cut == bytes.size()) {
                    carry.append(bytes);
                    break;
                }
                if (carry.isEmpty()) {
                    takeLine(bytes.first(cut + 1));
                } else {
                    carry.append(bytes.first(cut + 1));
                    takeLine(carry);
                    carry.clear();
                }
                bytes = bytes.sliced(cut + 1);
            }
            if (carry.size() > maxLineChars)
                return Failure::TooLarge;
            if (atEnd && !carry.isEmpty()) {
                takeLine(carry);
                carry.clear();
            }
        }
        for (;;) {
            if (pos >= text.size() && (atEnd || text.isEmpty()))
                break;
            const qsizetype lineStart = pos;
            const LineCutter::Step step = cutter.next(text, pos, atEnd, cells);
            if (step == LineCutter::Step::TooWide)
                return Failure::TooSpread;
            if (step == LineCutter::Step::NeedMore) {
                if (text.size() - pos > maxLineChars)
                    return Failure::TooLarge;
                break;
            }
            bool undecodable = false;
            if (wide) {
                // The decoders let half a surrogate pair through (UTF-16, or
                // UTF-32 past U+10FFFF, which becomes U+FFFD).
                const QChar *data = text.constData();
                for (qsizetype i = lineStart; i < pos && !undecodable; ++i) {
                    if (data[i].unicode() < 0x80)
                        continue;
                    if (data[i] == QChar::ReplacementCharacter
                        || (data[i].isSurrogate()
                            && !(data[i].isHighSurrogate() && i + 1 < pos && data[i + 1].isLowSurrogate())))
                        undecodable = true;
                    i += data[i].isHighSurrogate(); // a pair is one character
                }
            }
            if (!onLine(text, cells, cutter.quotes(), undecodable))
                return Failure::None;
        }
    }
    if (encoding)
        *encoding = found;
    return Failure::None;
}

} // namespace

Failure survey(const QString &path, const SpreadsheetReader::TextOptions &text,
               const SpreadsheetReader::Options &limits, Survey *out)
{
    *out = Survey();
    bool tooMany = false;
    Encoding encoding;
    // Lines and cells cut the same whatever the encoding: every byte that
    // cuts is ASCII in both.
    const Failure failure = cutLines(path, text, limits, Decoding(), &encoding,
                                     [&](const QString &, const std::vector<std::pair<qsizetype, qsizetype>> &cells,
                                         bool, bool undecodable) {
                                         if (undecodable && out->undecodedLines.size() <= maxUndecodedLines)
                                             out->undecodedLines.push_back(int(out->lines));
                                         ++out->lines;
                                         out->cells += qint64(cells.size());
                                         out->widest = std::max(out->widest, int(cells.size()));
                                         tooMany = out->cells > limits.maxTextCells;
                                         return !tooMany;
                                     });
    if (failure != Failure::None)
        return failure;
    if (tooMany)
        return Failure::TooLarge;
    // Without a mark a file is UTF-8 only when all of it is and no line of
    // it is Turkish text in the code page alone: a Turkish PC's file forms a
    // valid UTF-8 pair wherever a capital meets a mark (Ç´). The UTF-8 mark
    // holds until a line is no UTF-8 (a code page file appended to it). A
    // UTF-16 or UTF-32 file is its mark's; many lines that are no text in
    // it make a damaged file.
    if (encoding.utf8Mark)
        out->decoding = {encoding.notUtf8Lines == 0, true};
    else if (!encoding.marked)
        out->decoding = {encoding.notUtf8Lines == 0 && encoding.codePageLines == 0,
                         encoding.firstDecided.value_or(true)};
    if (out->undecodedLines.size() > maxUndecodedLines)
        return Failure::Corrupt;
    return Failure::None;
}

Failure scan(const QString &path, const SpreadsheetReader::TextOptions &text,
             const SpreadsheetReader::Options &limits, const Decoding &decoding,
             const SpreadsheetReader::RowSink &sink)
{
    int line = 0;
    QStringList row;
    return cutLines(path, text, limits, decoding, nullptr,
                 [&](const QString &buffer, const std::vector<std::pair<qsizetype, qsizetype>> &cells, bool quotes,
                     bool undecodable) {
                     if (undecodable) { // the survey named it; nothing of it goes on
                         ++line;
                         return true;
                     }
                     row.clear();
                     for (const auto &[start, end] : cells) {
                         QString cell = cellText(QStringView(buffer).mid(start, end - start), quotes);
                         row.append(cell.isEmpty() ? QString() : std::move(cell));
                     }
                     while (!row.isEmpty() && row.constLast().isNull())
                         row.removeLast();
                     return sink(line++, row);
                 });
}

bool holdsCrLf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // CR LF in UTF-8 or the code page, UTF-16 LE and BE, UTF-32 LE and BE.
    static const QByteArrayView breaks[] = {
        QByteArrayView("\r\n", 2), QByteArrayView("\r\0\n\0", 4), QByteArrayView("\0\r\0\n", 4),
        QByteArrayView("\r\0\0\0\n\0\0\0", 8), QByteArrayView("\0\0\0\r\0\0\0\n", 8)};
    constexpr qsizetype overlap = 7; // a break cut between two blocks
    QByteArray block;
    for (;;) {
        const QByteArray more = file.read(blockBytes);
        if (more.isEmpty())
            return false;
        block = block.right(overlap) + more;
        for (const QByteArrayView &b : breaks)
            if (block.contains(b))
                return true;
    }
}

Failure read(const QString &path, const SpreadsheetReader::TextOptions &text,
             const SpreadsheetReader::Options &limits, SpreadsheetReader::Table *table, std::vector<int> *undecodedLines)
{
    Survey shape;
    Failure failure = survey(path, text, limits, &shape);
    if (undecodedLines)
        *undecodedLines = shape.undecodedLines;
    if (failure != Failure::None)
        return failure;
    TableBuilder builder;
    failure = scan(path, text, limits, shape.decoding, [&builder](int line, QStringList &row) {
        for (qsizetype c = 0; c < row.size(); ++c)
            builder.setCell(line, int(c), std::move(row[c]));
        return true;
    });
    if (failure != Failure::None)
        return failure;
    // Every line is a row, even one without a value, up to the last line.
    builder.extendTo(int(shape.lines), shape.widest);
    return builder.finish(table, false, limits) ? Failure::None : Failure::TooSpread;
}

} // namespace TextSheet

#include "core/sheets/textsheet.h"

#include "core/sheets/cellformat.h"
#include "core/sheets/tablebuilder.h"
#include "core/sheets/readticker.h"
#include "core/text/bytescan.h"
#include "core/text/textcodec.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <type_traits>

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

// A quote opens a cell only when its closing quote comes within this many
// ASCII characters (line breaks, spaces, Latin letters and digits: ASCII
// bytes are the same characters in every encoding, so both passes over a
// file cut it alike), many times what a spreadsheet's longest cell (32,767
// characters) holds. A quote that runs on past them is a letter of its line,
// and a file is never read into one cell to its end.
constexpr int maxQuotedAscii = 1 << 20;

// One cell of a line: its span in the decoded text, and whether it is a
// whole quoted cell (the span then holds its quotes).
struct CellSpan {
    qsizetype start = 0;
    qsizetype end = 0;
    bool quoted = false;
};

// The text of a cell. A whole quoted cell (it begins with a double quote and
// its closing quote ends it, at a separator or the line's end) is given
// without its quotes, "" inside as one " and line breaks kept; any other
// cell is the text as the line holds it, quotes and all.
template <typename View, typename Text>
void appendUnquoted(View raw, Text &text)
{
    const View inside = raw.sliced(1, raw.size() - 2);
    for (qsizetype pos = 0; pos < inside.size(); ++pos) {
        text.append(inside.at(pos));
        if (inside.at(pos) == u'"')
            ++pos; // the second of a doubled quote
    }
}
QString cellText(QStringView raw, bool quoted)
{
    if (!quoted)
        return raw.toString();
    QString text;
    text.reserve(raw.size());
    appendUnquoted(raw, text);
    return text;
}

bool isBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}
bool isBreak(char c)
{
    return c == '\n' || c == '\r';
}
bool isAscii(QChar c)
{
    return c.unicode() < 0x80;
}
bool isAscii(char c)
{
    return uchar(c) < 0x80;
}

// The view of decoded text (QString) or of UTF-8 bytes (QByteArray), which
// the cutter cuts alike: every character it cuts at is ASCII, and in UTF-8 no
// byte of another character is.
template <typename Text>
struct ViewOf;
template <>
struct ViewOf<QString> {
    using Type = QStringView;
    static QString separator(const QString &sep) { return sep; }
};
template <>
struct ViewOf<QByteArray> {
    using Type = QByteArrayView;
    static QByteArray separator(const QString &sep) { return sep.toUtf8(); }
};

// Cuts decoded text into lines and their cells, one grammar for every file:
// a line ends at CR LF, LF or a lone CR alike; a cell that begins with a
// double quote (with csvQuotes) runs to its closing quote, separators and
// line breaks inside it being text. A quote whose closing quote is followed
// by more text of the cell, or that never closes, opens no cell: that cell is
// cut as if the quote were a letter. The caller feeds it block by block and
// takes the lines it finds complete.
template <typename Text>
class LineCutter
{
    using View = typename ViewOf<Text>::Type;

public:
    enum class Step { Line, NeedMore, TooWide };

    LineCutter(const SpreadsheetReader::TextOptions &options)
        : m_sep(ViewOf<Text>::separator(options.separator)), m_maxColumns(options.maxColumns), m_quotes(options.csvQuotes)
    {
    }

    // The next line of text from pos, its cells in cells. A line is complete
    // at its break or at the end of the file (atEnd).
    Step next(const Text &text, qsizetype &pos, bool atEnd, std::vector<CellSpan> &cells)
    {
        cells.clear();
        const qsizetype size = text.size();
        const auto *data = text.constData();
        qsizetype p = pos;
        for (;;) {
            const qsizetype start = p;
            const bool mayCut = !m_sep.isEmpty() && (m_maxColumns <= 0 || int(cells.size()) + 1 < m_maxColumns);
            bool quoted = false;
            if (m_quotes && p < size && data[p] == u'"') {
                switch (closeQuote(text, p, atEnd, mayCut)) {
                case Quote::NeedMore: return Step::NeedMore;
                case Quote::Whole: quoted = true; break;
                case Quote::NoCell: break;
                }
            }
            if (!quoted) {
                if (mayCut && m_sep.size() == 1) {
                    const auto sep = m_sep.front();
                    while (p < size && data[p] != sep && !isBreak(data[p]))
                        ++p;
                } else if constexpr (std::is_same_v<Text, QByteArray>) {
                    if (!mayCut)
                        p = ByteScan::firstBreak(data + p, data + size) - data; // the line's last cell
                    else
                        while (p < size && !isBreak(data[p]) && !View(text).sliced(p).startsWith(m_sep))
                            ++p;
                } else {
                    while (p < size && !isBreak(data[p]) && !(mayCut && View(text).sliced(p).startsWith(m_sep)))
                        ++p;
                }
                if (p >= size && !atEnd)
                    return Step::NeedMore;
                if (mayCut && p + m_sep.size() > size && !atEnd)
                    return Step::NeedMore; // a separator may begin here
            }
            cells.push_back({start, p, quoted});
            if (p < size && !isBreak(data[p])) {
                p += m_sep.size(); // at a separator
                // No workbook is wider; a wider line would only make every row as wide.
                if (int(cells.size()) >= CellFormat::MaxColumns)
                    return Step::TooWide;
                continue;
            }
            if (p < size && data[p] == u'\r') {
                if (p + 1 >= size && !atEnd)
                    return Step::NeedMore; // CR LF may be cut between blocks
                ++p;
            }
            if (p < size && data[p] == u'\n')
                ++p;
            pos = p;
            return Step::Line;
        }
    }

private:
    enum class Quote { Whole, NoCell, NeedMore };

    // From the opening quote at p: Whole (p past the closing quote, which a
    // separator, a break or the file's end follows), NoCell (p unchanged),
    // or NeedMore.
    Quote closeQuote(const Text &text, qsizetype &p, bool atEnd, bool mayCut) const
    {
        const qsizetype size = text.size();
        const auto *data = text.constData();
        int ascii = 0;
        for (qsizetype q = p + 1;; ++q) {
            if (q >= size)
                return atEnd ? Quote::NoCell : Quote::NeedMore;
            if (isAscii(data[q]) && ++ascii > maxQuotedAscii)
                return Quote::NoCell;
            if (data[q] != u'"')
                continue;
            if (q + 1 >= size) {
                if (!atEnd)
                    return Quote::NeedMore;
                p = q + 1;
                return Quote::Whole;
            }
            if (data[q + 1] == u'"') {
                ++q;
                continue;
            }
            const qsizetype after = q + 1;
            if (isBreak(data[after])) {
                p = after;
                return Quote::Whole;
            }
            if (!mayCut)
                return Quote::NoCell;
            const View rest = View(text).sliced(after);
            if (rest.startsWith(m_sep)) {
                p = after;
                return Quote::Whole;
            }
            if (!atEnd && rest.size() < m_sep.size() && View(m_sep).startsWith(rest))
                return Quote::NeedMore; // a separator may begin here
            return Quote::NoCell;
        }
    }

    Text m_sep;
    int m_maxColumns;
    bool m_quotes;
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
    std::vector<DecidedRun> runs;
};

// Whether decoded text holds a C1 control (U+0080..U+009F), which no text holds.
bool holdsC1(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80 && c.unicode() < 0xA0)
            return true;
    return false;
}

// Whether a line is undecodable when the file is read whole in UTF-8 and when
// it is read line by line: the survey knows which only at the file's end.
struct Undecodable {
    bool wholeUtf8 = false;
    bool byLine = false;
    bool any() const { return wholeUtf8 || byLine; }
};

// The physical lines handed to the cutter and not yet taken into a line of
// cells: where each ends in the text (counted from the file's start) and
// whether it is undecodable.
class PhysicalLines
{
public:
    void add(qint64 end, Undecodable bad)
    {
        if (bad.any())
            m_bad.push_back({end, bad});
    }
    // What the physical lines up to `end` (the end of a line of cells) hold.
    Undecodable take(qint64 end)
    {
        Undecodable found;
        while (!m_bad.empty() && m_bad.front().first <= end) {
            found.wholeUtf8 = found.wholeUtf8 || m_bad.front().second.wholeUtf8;
            found.byLine = found.byLine || m_bad.front().second.byLine;
            m_bad.pop_front();
        }
        return found;
    }

private:
    std::deque<std::pair<qint64, Undecodable>> m_bad;
};

// Whether the physical line `index`, text either way, is read as UTF-8: by
// the deciding lines before and after it (DecidedRun), and where they differ
// by its own bytes.
bool eitherLineUtf8(const Decoding &decoding, qint64 index, QByteArrayView bytes)
{
    const std::vector<DecidedRun> &runs = decoding.runs;
    // The first run that decides a line after this one, and the run before it.
    const auto after = std::upper_bound(runs.begin(), runs.end(), index,
                                        [](qint64 i, const DecidedRun &run) { return i < run.last; });
    std::optional<bool> before;
    std::optional<bool> next;
    if (after != runs.end()) {
        next = after->utf8;
        if (after->first < index)
            before = after->utf8; // inside a run: both sides are the run's
    }
    if (!before && after != runs.begin())
        before = std::prev(after)->utf8;
    if (!before && decoding.markedUtf8)
        return true; // the mark's, until a line decides otherwise
    if (!before || !next || *before == *next)
        return before.value_or(next.value_or(true));
    return !LineBytes::codePageAtSeam(bytes);
}

// Opens a text file for reading within the limits.
Failure openFile(QFile &file, const SpreadsheetReader::Options &limits)
{
    if (!file.exists())
        return Failure::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return Failure::Unreadable;
    return file.size() > limits.maxPartBytes ? Failure::TooLarge : Failure::None;
}

// After a read of `n` bytes: whether it failed, or the file has grown past
// the limits while being read; *total counts the bytes read so far.
Failure countRead(const QFile &file, qint64 n, const SpreadsheetReader::Options &limits, qint64 *total)
{
    if (n < 0 || file.error() != QFileDevice::NoError)
        return Failure::Unreadable;
    *total += n;
    return *total > limits.maxPartBytes ? Failure::TooLarge : Failure::None;
}

// Reads the file block by block, decodes it and hands every line's cells to
// onLine(text, cells, undecodable); onLine returns false to stop. A UTF-16 or
// UTF-32 mark decides the encoding; a UTF-8 one or none leaves it to
// decoding: every line in UTF-8, or each in its own (TextSheet's header).
// What the first pass finds of the bytes goes to *encoding.
template <typename OnLine>
Failure cutLines(const QString &path, const SpreadsheetReader::TextOptions &options,
                 const SpreadsheetReader::Options &limits, const Decoding &decoding, Encoding *encoding,
                 OnLine onLine)
{
    QFile file(path);
    if (const Failure opened = openFile(file, limits); opened != Failure::None)
        return opened;
    // UTF-16 and UTF-32, known only by their mark, are decoded block by block;
    // UTF-8 and the code page line by line.
    std::optional<QStringDecoder> wide;
    QByteArray carry; // the start of a line the next block ends
    LineCutter<QString> cutter(options);
    QString text;
    qint64 dropped = 0; // characters of the file taken off the text's front
    qsizetype pos = 0;
    qint64 total = 0;
    bool first = true;
    bool atEnd = false;
    Encoding found;
    qint64 physical = 0; // the index of the next physical line
    PhysicalLines pending;
    std::vector<CellSpan> cells;
    // A window waiting on a long file stays drawn (the options' yield).
    ReadTicker ticker(limits.yield, limits.stopped);
    QByteArray block(blockBytes, Qt::Uninitialized);
    const auto decide = [&found](qint64 index, bool utf8) {
        if (found.runs.empty() || found.runs.back().utf8 != utf8)
            found.runs.push_back({index, index, utf8});
        else
            found.runs.back().last = index;
    };
    // Each line read on its own, as QString::fromUtf8 reads it: a mark at its
    // start (where a second file pasted on begins) is no text.
    QStringDecoder utf8Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const auto takeLine = [&](QByteArrayView bytes) {
        const qint64 index = physical++;
        const qsizetype at = text.size();
        const LineBytes::Kind kind = LineBytes::of(bytes);
        bool utf8 = true;
        switch (kind) {
        case LineBytes::Kind::Ascii:
            break;
        case LineBytes::Kind::Utf8:
            decide(index, true);
            break;
        case LineBytes::Kind::Either:
            utf8 = decoding.wholeUtf8 || eitherLineUtf8(decoding, index, bytes);
            break;
        case LineBytes::Kind::NotUtf8:
            ++found.notUtf8Lines;
            utf8 = false;
            decide(index, false);
            break;
        case LineBytes::Kind::CodePage:
            ++found.codePageLines;
            utf8 = false;
            decide(index, false);
            break;
        }
        Undecodable bad;
        if (utf8 || decoding.wholeUtf8) {
            // Decoded onto the text's end, each line on its own.
            utf8Decoder.resetState();
            text.resize(at + utf8Decoder.requiredSpace(bytes.size()));
            text.truncate(utf8Decoder.appendToBuffer(text.data() + at, bytes) - text.constData());
            if (kind != LineBytes::Kind::Ascii)
                bad.wholeUtf8 = holdsC1(QStringView(text).mid(at));
            bad.byLine = utf8 && bad.wholeUtf8;
        } else {
            Windows1254::append(text, bytes);
        }
        if (!utf8)
            bad.byLine = Windows1254::holdsUnassigned(bytes);
        if (bytes.contains('\0'))
            dropNuls(text, at);
        pending.add(dropped + text.size(), bad);
    };
    while (!atEnd) {
        const qint64 n = file.read(block.data(), blockBytes);
        if (const Failure read = countRead(file, n, limits, &total); read != Failure::None)
            return read;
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
        dropped += pos;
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
            const LineCutter<QString>::Step step = cutter.next(text, pos, atEnd, cells);
            if (step == LineCutter<QString>::Step::TooWide)
                return Failure::TooSpread;
            if (step == LineCutter<QString>::Step::NeedMore) {
                if (text.size() - pos > maxLineChars)
                    return Failure::TooLarge;
                break;
            }
            Undecodable undecodable = pending.take(dropped + pos);
            if (wide) {
                // The decoders let half a surrogate pair through (UTF-16, or
                // UTF-32 past U+10FFFF, which becomes U+FFFD).
                const QChar *data = text.constData();
                bool bad = holdsC1(QStringView(text).mid(lineStart, pos - lineStart));
                for (qsizetype i = lineStart; i < pos && !bad; ++i) {
                    if (data[i].unicode() < 0x80)
                        continue;
                    if (data[i] == QChar::ReplacementCharacter
                        || (data[i].isSurrogate()
                            && !(data[i].isHighSurrogate() && i + 1 < pos && data[i + 1].isLowSurrogate())))
                        bad = true;
                    i += data[i].isHighSurrogate(); // a pair is one character
                }
                undecodable = {bad, bad};
            }
            if (!onLine(text, cells, undecodable))
                return Failure::None;
            ticker.tick();
            if (ticker.stopped())
                return Failure::Stopped;
        }
    }
    if (encoding)
        *encoding = std::move(found);
    return Failure::None;
}

} // namespace

Failure survey(const QString &path, const SpreadsheetReader::TextOptions &text,
               const SpreadsheetReader::Options &limits, Survey *out)
{
    *out = Survey();
    bool tooMany = false;
    Encoding encoding;
    // Which lines are undecodable depends on the reading the whole file
    // decides: both are kept until it is known.
    std::vector<int> undecodedWhole;
    std::vector<int> undecodedByLine;
    const auto note = [](std::vector<int> &lines, bool bad, qint64 line) {
        if (bad && lines.size() <= maxUndecodedLines)
            lines.push_back(int(line));
    };
    // Lines and cells cut the same whatever the encoding: every character
    // that cuts is ASCII in both.
    const Failure failure = cutLines(path, text, limits, Decoding(), &encoding,
                                     [&](const QString &, const std::vector<CellSpan> &cells, Undecodable bad) {
                                         note(undecodedWhole, bad.wholeUtf8, out->lines);
                                         note(undecodedByLine, bad.byLine, out->lines);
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
    // holds until a line is no UTF-8 (a code page file appended to it), its
    // lines before the first that decided being UTF-8. A UTF-16 or UTF-32
    // file is its mark's; many lines that are no text in it make a damaged
    // file.
    bool wholeUtf8 = true;
    if (encoding.utf8Mark) {
        wholeUtf8 = encoding.notUtf8Lines == 0;
        out->decoding.markedUtf8 = true;
    } else if (!encoding.marked) {
        wholeUtf8 = encoding.notUtf8Lines == 0 && encoding.codePageLines == 0;
    }
    out->decoding.wholeUtf8 = wholeUtf8;
    if (!wholeUtf8)
        out->decoding.runs = std::move(encoding.runs);
    out->undecodedLines = std::move(wholeUtf8 ? undecodedWhole : undecodedByLine);
    if (out->undecodedLines.size() > maxUndecodedLines)
        return Failure::Corrupt;
    return Failure::None;
}

Glance glance(const QString &path, const SpreadsheetReader::TextOptions &text,
            const SpreadsheetReader::Options &limits, Decoding *decoding, qint64 *lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > limits.maxPartBytes)
        return Glance::Unsettled;
    ReadTicker ticker(limits.yield, limits.stopped);
    QByteArray block(blockBytes, Qt::Uninitialized);
    QByteArray carry; // the start of a line the next block ends
    bool marked = false;
    bool first = true;
    bool lastWasCr = false; // the byte before this block's first
    qint64 breaks = 0;
    bool trailing = false; // text after the last break
    // What survey() decides of a line read whole as UTF-8: a line that breaks
    // UTF-8 (or, without the mark, is Turkish text in the code page alone)
    // makes the file the code page's; a C1 control (C2 80..C2 9F in valid
    // UTF-8) makes the line undecodable. Either is left to survey(). So is a
    // line ending inside a quoted cell, as every line of a list whose texts
    // hold a break (Alt+Enter) does: its breaks are no lines, and counted as
    // lines they would make the progress's total twice or more what it is. A
    // line with an odd number of quotes is one such.
    const auto settled = [&marked, quotes = text.csvQuotes](QByteArrayView line) {
        if (quotes && line.contains('"') && line.count('"') % 2 != 0)
            return false;
        switch (LineBytes::of(line)) {
        case LineBytes::Kind::Ascii: return true;
        case LineBytes::Kind::NotUtf8: return false;
        case LineBytes::Kind::CodePage:
            if (!marked)
                return false;
            break;
        case LineBytes::Kind::Utf8:
        case LineBytes::Kind::Either: break;
        }
        // A continuation byte follows C2 in valid UTF-8: below A0 it is a C1 control.
        for (const char *c = line.data(), *end = c + line.size();
             (c = static_cast<const char *>(std::memchr(c, 0xC2, std::size_t(end - c)))) && c + 1 < end; ++c)
            if (uchar(c[1]) < 0xA0)
                return false;
        return true;
    };
    for (;;) {
        const qint64 n = file.read(block.data(), blockBytes);
        if (n < 0 || file.error() != QFileDevice::NoError)
            return Glance::Unsettled;
        QByteArrayView bytes(block.constData(), n);
        if (first) {
            // UTF-16 and UTF-32 (FF FE, FE FF, 00 00 FE FF) are left to survey().
            if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")
                || bytes.startsWith(QByteArrayView("\0\0\xFE\xFF", 4)))
                return Glance::Unsettled;
            marked = bytes.startsWith("\xEF\xBB\xBF");
            if (marked)
                bytes = bytes.sliced(3);
            first = false;
        }
        if (n == 0)
            break;
        const char *p = bytes.data();
        const char *end = p + bytes.size();
        while (p < end) {
            const char *cut = ByteScan::firstBreak(p, end);
            if (cut == end) {
                carry.append(QByteArrayView(p, end - p));
                if (carry.size() > maxLineChars)
                    return Glance::Unsettled;
                trailing = true;
                lastWasCr = false;
                break;
            }
            QByteArrayView line(p, cut - p);
            if (!carry.isEmpty()) {
                carry.append(line);
                line = carry;
            }
            if (!settled(line))
                return Glance::Unsettled;
            carry.clear();
            // CR LF is one break, a lone CR or LF one each.
            if (!(*cut == '\n' && lastWasCr && line.isEmpty()))
                ++breaks;
            lastWasCr = *cut == '\r';
            trailing = false;
            p = cut + 1;
        }
        ticker.tick();
        if (ticker.stopped())
            return Glance::Stopped;
    }
    if (!carry.isEmpty() && !settled(carry))
        return Glance::Unsettled;
    const qint64 count = breaks + (trailing ? 1 : 0);
    // Cut no wider than the options let a line be: past the cell limit,
    // survey() refuses the file.
    const qint64 widest = text.separator.isEmpty() ? 1
                          : text.maxColumns > 0  ? text.maxColumns
                                                 : qint64(CellFormat::MaxColumns);
    if (count > limits.maxTextCells / widest)
        return Glance::Unsettled;
    *decoding = Decoding();
    decoding->markedUtf8 = marked;
    *lines = count;
    return Glance::Settled;
}

Failure scan(const QString &path, const SpreadsheetReader::TextOptions &text,
             const SpreadsheetReader::Options &limits, const Decoding &decoding,
             const SpreadsheetReader::RowSink &sink)
{
    int line = 0;
    QStringList row;
    return cutLines(path, text, limits, decoding, nullptr,
                    [&](const QString &buffer, const std::vector<CellSpan> &cells, Undecodable bad) {
                        if (decoding.wholeUtf8 ? bad.wholeUtf8 : bad.byLine) { // the survey named it
                            ++line;
                            return true;
                        }
                        row.clear();
                        for (const CellSpan &cell : cells) {
                            QString value =
                                cellText(QStringView(buffer).mid(cell.start, cell.end - cell.start), cell.quoted);
                            row.append(value.isEmpty() ? QString() : std::move(value));
                        }
                        while (!row.isEmpty() && row.constLast().isNull())
                            row.removeLast();
                        return sink(line++, row);
                    });
}

Failure scanUtf8(const QString &path, const SpreadsheetReader::TextOptions &options,
                 const SpreadsheetReader::Options &limits, const SpreadsheetReader::Utf8RowSink &sink)
{
    QFile file(path);
    if (const Failure opened = openFile(file, limits); opened != Failure::None)
        return opened;
    static constexpr QByteArrayView mark("\xEF\xBB\xBF");
    // (A search for its first byte: Turkish text has none, where a search for
    // all three walks every byte.)
    const auto containsMark = [](QByteArrayView bytes) {
        for (const char *c = bytes.data(), *end = c + bytes.size();
             (c = static_cast<const char *>(std::memchr(c, 0xEF, std::size_t(end - c)))); ++c)
            if (QByteArrayView(c, end - c).startsWith(mark))
                return true;
        return false;
    };
    LineCutter<QByteArray> cutter(options);
    // The file's bytes not yet cut, read straight in after them; those
    // before `clean` have lost the marks that begin physical lines (no text,
    // as the decoder takes each line on its own) and their NULs (no cell
    // keeps one).
    QByteArray text;
    text.reserve(2 * blockBytes);
    qsizetype clean = 0;
    bool lineStart = true; // the byte at `clean` begins a physical line
    qsizetype pos = 0;
    qint64 total = 0;
    bool first = true;
    bool atEnd = false;
    int line = 0;
    std::vector<CellSpan> cells;
    std::vector<QByteArrayView> row;
    QByteArray unquoted;
    ReadTicker ticker(limits.yield, limits.stopped);
    // Cleans the text up to `end`, where a physical line ends (or the file).
    const auto cleanTo = [&](qsizetype end) {
        const QByteArrayView part = QByteArrayView(text).sliced(clean, end - clean);
        if (!part.contains('\0') && !containsMark(part)) {
            if (!part.isEmpty())
                lineStart = isBreak(part.back());
            clean = end;
            return;
        }
        char *data = text.data();
        qsizetype out = clean;
        for (qsizetype i = clean; i < end;) {
            if (lineStart && QByteArrayView(data + i, end - i).startsWith(mark)) {
                i += mark.size();
                lineStart = false;
                continue;
            }
            const char c = data[i++];
            lineStart = isBreak(c);
            if (c != '\0')
                data[out++] = c;
        }
        text.remove(out, end - out);
        clean = out;
    };
    while (!atEnd) {
        // What is left uncut goes to the front, the next block after it.
        const qsizetype kept = text.size() - pos;
        std::memmove(text.data(), text.constData() + pos, std::size_t(kept));
        clean -= pos;
        pos = 0;
        text.resize(kept + blockBytes);
        const qint64 n = file.read(text.data() + kept, blockBytes);
        if (const Failure read = countRead(file, n, limits, &total); read != Failure::None)
            return read;
        text.truncate(kept + qsizetype(n));
        atEnd = n == 0;
        if (first && text.startsWith(mark))
            text.remove(0, mark.size());
        first = false;
        // Up to the last line break read; all of it at the file's end.
        qsizetype end = text.size();
        while (!atEnd && end > clean && !isBreak(text.at(end - 1)))
            --end;
        cleanTo(end);
        if (text.size() - clean > maxLineChars)
            return Failure::TooLarge;
        // The cutter sees the clean bytes only: a CR at their end may yet be
        // followed by the LF of its CR LF once what stands between is gone.
        const QByteArray cleaned = QByteArray::fromRawData(text.constData(), clean);
        for (;;) {
            if (pos >= cleaned.size() && (atEnd || cleaned.isEmpty()))
                break;
            const auto step = cutter.next(cleaned, pos, atEnd, cells);
            if (step == LineCutter<QByteArray>::Step::TooWide)
                return Failure::TooSpread;
            if (step == LineCutter<QByteArray>::Step::NeedMore) {
                if (text.size() - pos > maxLineChars)
                    return Failure::TooLarge;
                break;
            }
            // Unquoted cells side by side in a buffer that never moves while
            // the row is handed on.
            unquoted.resize(0);
            row.clear();
            for (const CellSpan &cell : cells) {
                const QByteArrayView raw = QByteArrayView(text).sliced(cell.start, cell.end - cell.start);
                if (!cell.quoted) {
                    row.push_back(raw);
                    continue;
                }
                if (unquoted.isEmpty())
                    unquoted.reserve(cells.back().end - cells.front().start);
                const qsizetype at = unquoted.size();
                appendUnquoted(raw, unquoted);
                row.push_back(QByteArrayView(unquoted).sliced(at));
            }
            while (!row.empty() && row.back().isEmpty())
                row.pop_back();
            if (!sink(line++, row))
                return Failure::None;
            ticker.tick();
            if (ticker.stopped())
                return Failure::Stopped;
        }
    }
    return Failure::None;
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

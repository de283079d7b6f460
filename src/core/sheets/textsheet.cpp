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

// No line of a real file comes near this; a quote that never closes would
// otherwise take the rest of the file into one line.
constexpr qsizetype maxLineChars = 64 << 20;
// The bytes a file is read in at a time, as the options give them: never more
// than a line may hold, so a line within one block is never too long.
qsizetype blockOf(const SpreadsheetReader::Options &limits)
{
    return std::clamp<qsizetype>(limits.textBlockBytes, 1, maxLineChars);
}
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
    // A byte order mark, as a line of text holds it.
    static QStringView mark() { return u"\uFEFF"; }
};
template <>
struct ViewOf<QByteArray> {
    using Type = QByteArrayView;
    static QByteArray separator(const QString &sep) { return sep.toUtf8(); }
    static QByteArrayView mark() { return "\xEF\xBB\xBF"; }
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

// The byte order marks a file may begin with, the longer first: UTF-32 LE
// begins as UTF-16 LE does.
struct FileMark {
    QByteArrayView bytes;
    std::optional<QStringDecoder::Encoding> wide; // none: UTF-8's mark
};
constexpr qsizetype longestMark = 4;
const FileMark *fileMarkOf(QByteArrayView bytes)
{
    static const FileMark marks[] = {{QByteArrayView("\xFF\xFE\0\0", 4), QStringDecoder::Utf32LE},
                                     {QByteArrayView("\0\0\xFE\xFF", 4), QStringDecoder::Utf32BE},
                                     {QByteArrayView("\xEF\xBB\xBF", 3), std::nullopt},
                                     {QByteArrayView("\xFF\xFE", 2), QStringDecoder::Utf16LE},
                                     {QByteArrayView("\xFE\xFF", 2), QStringDecoder::Utf16BE}};
    for (const FileMark &mark : marks)
        if (bytes.startsWith(mark.bytes))
            return &mark;
    return nullptr;
}

bool isNul(QChar c)
{
    return c.isNull();
}
bool isNul(char c)
{
    return c == '\0';
}

// Whether the text may hold what Cleaner takes out: a NUL, or the first unit
// of a mark. (A search for the mark's first byte: Turkish text has none,
// where a search for all three walks every byte.)
bool mayNeedCleaning(QStringView text)
{
    return text.contains(QChar(u'\0')) || text.contains(QChar(0xFEFF));
}
bool mayNeedCleaning(QByteArrayView text)
{
    return std::memchr(text.data(), 0, std::size_t(text.size()))
           || std::memchr(text.data(), 0xEF, std::size_t(text.size()));
}

// Takes out of a file's text what no cell holds, one rule whatever its
// encoding and however it is read: every NUL, and a byte order mark that
// begins a physical line (where a second file pasted on begins; the file's
// own was taken off before). A mark after a NUL or after another mark begins
// no line: it stays text. Fed the text in order, in pieces of any size.
template <typename Text>
class Cleaner
{
    using View = typename ViewOf<Text>::Type;

public:
    // Cleans text[from, to) in place, what follows moving up to close the
    // gap; returns where the cleaned piece now ends.
    qsizetype clean(Text &text, qsizetype from, qsizetype to)
    {
        const View piece = View(text).sliced(from, to - from);
        if (piece.isEmpty())
            return to;
        if (!mayNeedCleaning(piece)) {
            m_lineStart = isBreak(piece.back());
            return to;
        }
        const View mark = ViewOf<Text>::mark();
        auto *data = text.data();
        qsizetype out = from;
        for (qsizetype i = from; i < to;) {
            if (m_lineStart && View(data + i, to - i).startsWith(mark)) {
                i += mark.size();
                m_lineStart = false;
                continue;
            }
            const auto c = data[i++];
            m_lineStart = isBreak(c);
            if (!isNul(c))
                data[out++] = c;
        }
        text.remove(out, to - out);
        return out;
    }

    // For a piece the caller knows holds neither, ending in `last`.
    template <typename Unit>
    void passOver(Unit last)
    {
        m_lineStart = isBreak(last);
    }

private:
    bool m_lineStart = true;
};

// A file's bytes as they are read, block after block onto the end: first
// those the reading has taken (the text of a file read as its bytes), then
// the raw ones, a physical line the block edge cut waiting for its end.
class FileBytes
{
public:
    // Room for a block after a line it cut, which is short but for a few;
    // `room` more where the text stays in the bytes.
    explicit FileBytes(qsizetype block, qsizetype room = 64 << 10) { m_bytes.reserve(block + room); }

    // Where the next n bytes of the file go; received() says how many came.
    char *room(qsizetype n)
    {
        m_asked = n;
        const qsizetype at = m_bytes.size();
        // A long line grows the room by halves, not a block at a time.
        if (at + n > m_bytes.capacity())
            m_bytes.reserve(std::max(at + n, m_bytes.capacity() * 3 / 2));
        m_bytes.resize(at + n);
        return m_bytes.data() + at;
    }
    void received(qint64 n) { m_bytes.truncate(m_bytes.size() - m_asked + qsizetype(n)); }
    QByteArrayView raw() const { return QByteArrayView(m_bytes).sliced(m_taken); }
    // Leaves out the first n raw bytes (the file's mark).
    void skip(qsizetype n) { m_bytes.remove(m_taken, n); }
    // The first n bytes are done with: the rest moves up, the room stays.
    void dropFront(qsizetype n)
    {
        if (n == 0)
            return;
        const qsizetype kept = m_bytes.size() - n;
        std::memmove(m_bytes.data(), m_bytes.constData() + n, std::size_t(kept));
        m_bytes.truncate(kept);
        m_taken -= std::min(n, m_taken);
    }
    // For a reading of UTF-8 only: takes its mark off; false for a wide one.
    bool skipUtf8Mark(const FileMark *mark)
    {
        if (mark && mark->wide)
            return false;
        if (mark)
            skip(mark->bytes.size());
        return true;
    }
    QByteArray &bytes() { return m_bytes; }
    qsizetype taken() const { return m_taken; }
    void setTaken(qsizetype taken) { m_taken = taken; }

private:
    QByteArray m_bytes;
    qsizetype m_taken = 0;
    qsizetype m_asked = 0;
};

// Where the bytes of the physical lines a block completed end: past the last
// line break; none when it holds none. Only the last `fresh` bytes are
// looked at: those before them waited for a break (a long line is not
// looked over again with every block).
qsizetype completeLines(QByteArrayView raw, qsizetype fresh)
{
    const qsizetype from = raw.size() - std::min(raw.size(), fresh);
    qsizetype end = raw.size();
    while (end > from && !isBreak(raw.at(end - 1)))
        --end;
    return end > from ? end : 0;
}

// The one reading of a text file's bytes, every pass over the file its own:
// block by block, never whole; the file's byte order mark decided once the
// longest could have come (so a test's blocks of a few bytes read it as a
// block of megabytes does); then, after each block, `source` takes the bytes
// of the physical lines it completed (a line the block edge cuts waits for
// the next block; a wide decoder takes every byte and keeps half a character
// itself) and `pass(atEnd, ticker)` goes over what was taken: a failure it
// gives ends the reading with it (Failure::None: ended early by choice).
//
// A source: room(n)/received(n)/raw() (FileBytes), begin(mark) (false: it
// reads no such file), wholeAtOnce(), take(n).
template <typename Source, typename Pass>
Failure readBlocks(const QString &path, const SpreadsheetReader::Options &limits, Source &source, Pass pass)
{
    QFile file(path);
    if (const Failure opened = openFile(file, limits); opened != Failure::None)
        return opened;
    const qsizetype block = blockOf(limits);
    // A window waiting on a long file stays drawn (the options' yield).
    ReadTicker ticker(limits.yield, limits.stopped);
    qint64 total = 0;
    bool begun = false;
    for (bool atEnd = false; !atEnd;) {
        const qint64 n = file.read(source.room(block), block);
        if (const Failure read = countRead(file, n, limits, &total); read != Failure::None)
            return read;
        source.received(n);
        atEnd = n == 0;
        qsizetype fresh = qsizetype(n);
        if (!begun) {
            if (source.raw().size() < longestMark && !atEnd)
                continue;
            if (!source.begin(fileMarkOf(source.raw())))
                return Failure::Corrupt;
            begun = true;
            fresh = source.raw().size(); // every byte read so far
        }
        const QByteArrayView raw = source.raw();
        // A line that earlier blocks began is too long by its length to its
        // break, wherever the blocks end (not by what is left after them).
        if (!source.wholeAtOnce() && fresh < raw.size()) {
            const char *from = raw.data() + (raw.size() - fresh);
            if (ByteScan::firstBreak(from, raw.data() + raw.size()) - raw.data() > maxLineChars)
                return Failure::TooLarge;
        }
        source.take(atEnd || source.wholeAtOnce() ? raw.size() : completeLines(raw, fresh));
        if (source.raw().size() > maxLineChars)
            return Failure::TooLarge;
        if (const std::optional<Failure> ended = pass(atEnd, ticker))
            return *ended;
        ticker.tick();
        if (ticker.stopped())
            return Failure::Stopped;
    }
    return Failure::None;
}

// The bytes of a clean UTF-8 file (one glance() settled) as its text, cut
// as they are: read straight into it, never copied or decoded.
class StraightText : public FileBytes
{
public:
    using Text = QByteArray;

    // Room for a block after the lines not yet cut.
    explicit StraightText(qsizetype block) : FileBytes(block, block) {}

    bool begin(const FileMark *mark) { return skipUtf8Mark(mark); }
    bool wholeAtOnce() const { return false; }
    void take(qsizetype n)
    {
        setTaken(m_cleaner.clean(bytes(), taken(), taken() + n));
        m_text = QByteArray::fromRawData(bytes().constData(), taken());
    }
    // The text taken and cleaned (the raw bytes after it are not yet).
    const QByteArray &text() const { return m_text; }
    void dropText(qsizetype n) { dropFront(n); }
    Undecodable lineEnded(qsizetype, qsizetype) const { return {}; }

private:
    Cleaner<QByteArray> m_cleaner;
    QByteArray m_text;
};

// A file decoded to text: after a UTF-16 or UTF-32 mark block by block in
// its encoding; else each physical line on its own, in UTF-8 or the code
// page as `decoding` reads it (the survey's first pass: all in UTF-8, noting
// what each line's bytes decide in found()).
class DecodedText : public FileBytes
{
public:
    using Text = QString;

    DecodedText(qsizetype block, const Decoding &decoding) : FileBytes(block), m_decoding(decoding) {}

    bool begin(const FileMark *mark)
    {
        if (!mark)
            return true;
        // Any later mark is the text's to keep or the cleaner's to take out.
        if (mark->wide)
            m_wide.emplace(*mark->wide, QStringDecoder::Flag::ConvertInitialBom);
        m_found.marked = true;
        m_found.utf8Mark = !m_wide;
        skip(mark->bytes.size());
        return true;
    }
    bool wholeAtOnce() const { return m_wide.has_value(); }
    void take(qsizetype n)
    {
        QByteArrayView bytes = raw().first(n);
        if (m_wide) {
            // Decoded onto the end of what is left, without a block of its own.
            const qsizetype at = m_text.size();
            m_text.resize(at + m_wide->requiredSpace(bytes.size()));
            m_text.truncate(m_wide->appendToBuffer(m_text.data() + at, bytes) - m_text.constData());
            m_cleaner.clean(m_text, at, m_text.size());
        } else {
            // Lines break at bytes that are the same in both encodings.
            while (!bytes.isEmpty()) {
                const char *cut = ByteScan::firstBreak(bytes.data(), bytes.data() + bytes.size());
                const qsizetype length = std::min(bytes.size(), qsizetype(cut - bytes.data()) + 1);
                takeLine(bytes.first(length));
                bytes = bytes.sliced(length);
            }
        }
        dropFront(n);
    }
    const QString &text() const { return m_text; }
    void dropText(qsizetype n)
    {
        m_text.remove(0, n);
        m_dropped += n;
    }
    // Whether the line of cells text[start, end), just cut, is undecodable.
    Undecodable lineEnded(qsizetype start, qsizetype end)
    {
        if (!m_wide)
            return m_pending.take(m_dropped + end);
        // The decoders let half a surrogate pair through (UTF-16, or
        // UTF-32 past U+10FFFF, which becomes U+FFFD).
        const QChar *data = m_text.constData();
        bool bad = holdsC1(QStringView(m_text).mid(start, end - start));
        for (qsizetype i = start; i < end && !bad; ++i) {
            if (data[i].unicode() < 0x80)
                continue;
            if (data[i] == QChar::ReplacementCharacter
                || (data[i].isSurrogate()
                    && !(data[i].isHighSurrogate() && i + 1 < end && data[i + 1].isLowSurrogate())))
                bad = true;
            i += data[i].isHighSurrogate(); // a pair is one character
        }
        return {bad, bad};
    }
    Encoding &found() { return m_found; }

private:
    void decide(qint64 index, bool utf8)
    {
        if (m_found.runs.empty() || m_found.runs.back().utf8 != utf8)
            m_found.runs.push_back({index, index, utf8});
        else
            m_found.runs.back().last = index;
    }
    // One physical line, its break included, onto the text's end.
    void takeLine(QByteArrayView bytes)
    {
        const QByteArrayView whole = bytes;
        const qint64 index = m_physical++;
        const qsizetype at = m_text.size();
        const LineBytes::Kind kind = LineBytes::of(bytes);
        bool utf8 = true;
        switch (kind) {
        case LineBytes::Kind::Ascii:
            break;
        case LineBytes::Kind::Utf8:
            decide(index, true);
            break;
        case LineBytes::Kind::Either:
            utf8 = m_decoding.wholeUtf8 || eitherLineUtf8(m_decoding, index, bytes);
            break;
        case LineBytes::Kind::NotUtf8:
            ++m_found.notUtf8Lines;
            utf8 = false;
            decide(index, false);
            break;
        case LineBytes::Kind::CodePage:
            ++m_found.codePageLines;
            utf8 = false;
            decide(index, false);
            break;
        }
        Undecodable bad;
        if (utf8 || m_decoding.wholeUtf8) {
            // Each line on its own; a mark that begins it is the cleaner's.
            m_utf8.resetState();
            m_text.resize(at + m_utf8.requiredSpace(bytes.size()));
            m_text.truncate(m_utf8.appendToBuffer(m_text.data() + at, bytes) - m_text.constData());
            if (kind != LineBytes::Kind::Ascii)
                bad.wholeUtf8 = holdsC1(QStringView(m_text).mid(at));
            bad.byLine = utf8 && bad.wholeUtf8;
        } else {
            // The UTF-8 mark beginning a line of the code page (a marked file
            // pasted before it) is the mark in either reading, for the cleaner.
            if (uchar(bytes.front()) == 0xEF && bytes.startsWith(ViewOf<QByteArray>::mark())) {
                m_text.append(ViewOf<QString>::mark());
                bytes = bytes.sliced(ViewOf<QByteArray>::mark().size());
            }
            Windows1254::append(m_text, bytes);
        }
        if (!utf8)
            bad.byLine = Windows1254::holdsUnassigned(bytes);
        // Within one physical line only its first character can be a mark
        // that goes: most lines of a file hold nothing to take out.
        if (uchar(whole.front()) == 0xEF || whole.contains('\0'))
            m_cleaner.clean(m_text, at, m_text.size());
        else
            m_cleaner.passOver(whole.back());
        m_pending.add(m_dropped + m_text.size(), bad);
    }

    const Decoding &m_decoding;
    std::optional<QStringDecoder> m_wide;
    QStringDecoder m_utf8{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
    Cleaner<QString> m_cleaner;
    QString m_text;
    qint64 m_dropped = 0; // characters of the file taken off the text's front
    qint64 m_physical = 0; // the index of the next physical line
    PhysicalLines m_pending;
    Encoding m_found;
};

// Cuts the text `source` takes from the file into lines of cells, one
// grammar whatever the source (LineCutter), and hands each line on:
// onLine(text, cells, undecodable) returns false to stop the reading.
template <typename Source, typename OnLine>
Failure cutLines(const QString &path, const SpreadsheetReader::TextOptions &options,
                 const SpreadsheetReader::Options &limits, Source &source, OnLine onLine)
{
    using Text = typename Source::Text;
    LineCutter<Text> cutter(options);
    std::vector<CellSpan> cells;
    qsizetype pos = 0;
    return readBlocks(path, limits, source, [&](bool atEnd, ReadTicker &ticker) -> std::optional<Failure> {
        const Text &text = source.text();
        for (;;) {
            if (pos >= text.size() && (atEnd || text.isEmpty()))
                break;
            const qsizetype start = pos;
            const auto step = cutter.next(text, pos, atEnd, cells);
            if (step == LineCutter<Text>::Step::TooWide)
                return Failure::TooSpread;
            if (step == LineCutter<Text>::Step::NeedMore) {
                if (text.size() - pos > maxLineChars)
                    return Failure::TooLarge;
                break;
            }
            if (!onLine(text, cells, source.lineEnded(start, pos)))
                return Failure::None;
            ticker.tick();
            if (ticker.stopped())
                return Failure::Stopped;
        }
        // What is cut is handed on: the text keeps the line not yet whole.
        source.dropText(pos);
        pos = 0;
        return std::nullopt;
    });
}

// What glance() makes of a file's bytes, line by line as they complete.
class GlancedLines : public FileBytes
{
public:
    GlancedLines(qsizetype block, bool quotes) : FileBytes(block), m_quotes(quotes) {}

    // UTF-16 and UTF-32 are left to survey().
    bool begin(const FileMark *mark)
    {
        m_marked = mark && !mark->wide;
        return skipUtf8Mark(mark);
    }
    bool wholeAtOnce() const { return false; }
    void take(qsizetype n)
    {
        QByteArrayView bytes = raw().first(n);
        while (!bytes.isEmpty() && m_settled) {
            const char *cut = ByteScan::firstBreak(bytes.data(), bytes.data() + bytes.size());
            const QByteArrayView line(bytes.data(), cut - bytes.data());
            m_settled = settled(line);
            if (line.size() == bytes.size()) { // the last line, without a break
                m_trailing = true;
                break;
            }
            // CR LF is one break, a lone CR or LF one each.
            if (!(*cut == '\n' && m_lastWasCr && line.isEmpty()))
                ++m_breaks;
            m_lastWasCr = *cut == '\r';
            bytes = bytes.sliced(line.size() + 1);
        }
        dropFront(n);
    }
    bool isSettled() const { return m_settled; }
    bool marked() const { return m_marked; }
    qint64 lines() const { return m_breaks + (m_trailing ? 1 : 0); }

private:
    // What survey() decides of a line read whole as UTF-8: a line that breaks
    // UTF-8 (or, without the mark, is Turkish text in the code page alone)
    // makes the file the code page's; a C1 control (C2 80..C2 9F in valid
    // UTF-8) makes the line undecodable. Either is left to survey(). So is a
    // line ending inside a quoted cell, as every line of a list whose texts
    // hold a break (Alt+Enter) does: its breaks are no lines, and counted as
    // lines they would make the progress's total twice or more what it is. A
    // line with an odd number of quotes is one such.
    bool settled(QByteArrayView line) const
    {
        if (m_quotes && line.contains('"') && line.count('"') % 2 != 0)
            return false;
        switch (LineBytes::of(line)) {
        case LineBytes::Kind::Ascii: return true;
        case LineBytes::Kind::NotUtf8: return false;
        case LineBytes::Kind::CodePage:
            if (!m_marked)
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
    }

    bool m_quotes;
    bool m_marked = false;
    bool m_settled = true;
    bool m_lastWasCr = false; // the break before the next line was a CR
    bool m_trailing = false;  // text after the last break
    qint64 m_breaks = 0;
};

} // namespace

Failure survey(const QString &path, const SpreadsheetReader::TextOptions &text,
               const SpreadsheetReader::Options &limits, Survey *out)
{
    *out = Survey();
    bool tooMany = false;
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
    const Decoding firstPass;
    DecodedText source(blockOf(limits), firstPass);
    const Failure failure = cutLines(path, text, limits, source,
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
    Encoding &encoding = source.found();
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
    GlancedLines source(blockOf(limits), text.csvQuotes);
    const Failure failure = readBlocks(path, limits, source, [&source](bool, ReadTicker &) -> std::optional<Failure> {
        if (!source.isSettled())
            return Failure::Corrupt; // for survey() to read
        return std::nullopt;
    });
    if (failure == Failure::Stopped)
        return Glance::Stopped;
    if (failure != Failure::None)
        return Glance::Unsettled;
    const qint64 count = source.lines();
    // Cut no wider than the options let a line be: past the cell limit,
    // survey() refuses the file.
    const qint64 widest = text.separator.isEmpty() ? 1
                          : text.maxColumns > 0  ? text.maxColumns
                                                 : qint64(CellFormat::MaxColumns);
    if (count > limits.maxTextCells / widest)
        return Glance::Unsettled;
    *decoding = Decoding();
    decoding->markedUtf8 = source.marked();
    *lines = count;
    return Glance::Settled;
}

Failure scan(const QString &path, const SpreadsheetReader::TextOptions &text,
             const SpreadsheetReader::Options &limits, const Decoding &decoding,
             const SpreadsheetReader::RowSink &sink)
{
    int line = 0;
    QStringList row;
    DecodedText source(blockOf(limits), decoding);
    return cutLines(path, text, limits, source,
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
    int line = 0;
    std::vector<QByteArrayView> row;
    QByteArray unquoted;
    StraightText source(blockOf(limits));
    return cutLines(path, options, limits, source,
                    [&](const QByteArray &text, const std::vector<CellSpan> &cells, Undecodable) {
                        // Unquoted cells side by side in a buffer that never
                        // moves while the row is handed on.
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
                        return sink(line++, row);
                    });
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

/*
 * Reads a sheet's XML straight from its bytes so that the XML reader is needed only for what these
 * routines refuse. BodyScanner walks a slice of the sheetData body, tag by tag, handing each
 * cell's text to a callback. StartTagFinder and BodyFinder find start tags in a buffer that grows
 * at its end and loses bytes at its start: they keep their place between calls, and dropped() must
 * be called with the count whenever leading bytes are removed. endTagEnd and lastRowStart find
 * where the body ends and where it can be cut into slices. scannable, headReadable and
 * readDimension judge the head before the body is scanned.
 */
#include "core/sheets/xlsxscanner.h"

#include "core/sheets/cellformat.h"
#include "core/sheets/tablebuilder.h"
#include "core/text/outsidexml.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <climits>
#include <cstring>

namespace XlsxScanner {

using XlsxCells::CellKind;
using XlsxCells::ParseResult;
using XlsxCells::SheetContext;
using XlsxCells::cellKind;
using XlsxCells::cellText;
using XlsxCells::decodeEscapes;
using XlsxCells::rowLine;

namespace {

bool isSpace(char c)
{
    // Only the four characters XML counts as white space; any other byte is part of a name or a
    // text.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Reads rows and cells from the bytes of a sheet body, whose markup is simple.
class BodyScanner
{
public:
    // Holds pointers into bytes it does not own: they, and every view it returns, are valid only
    // while those bytes are.
    BodyScanner(const char *begin, const char *end) : m_p(begin), m_end(end) {}

    template <typename SetCell>
    ParseResult run(const SheetContext &ctx, SetCell &&setCell, bool slice, int *lineState)
    {
        int &line = *lineState;
        // A cell without r takes the column after the one before it, so starting at -1 gives the
        // first such cell column 0.
        int col = -1;
        for (;;) {
            skipSpace();
            if (m_p >= m_end)
                return ParseResult::Ok; // a slice ends between rows
            Tag tag;
            // Anything but a tag here, such as non-blank text between rows, gives XmlError, and
            // the slice goes to the XML reader.
            if (!readTag(&tag))
                return ParseResult::XmlError;
            if (tag.closing) {
                if (tag.name == "sheetData")
                    return ParseResult::Ok;
                if (tag.name != "row")
                    return ParseResult::XmlError;
                continue;
            }
            if (tag.name == "row") {
                const QByteArrayView r = tag.attribute("r");
                qint64 number = 0;
                // A missing r leaves number 0 and tells rowLine it was absent; an r that is not at
                // most 12 digits is Corrupt.
                if (!r.isNull() && !wholeNumber(r, &number))
                    return ParseResult::Corrupt;
                const ParseResult result = rowLine(!r.isNull(), number, slice, line);
                if (result != ParseResult::Ok)
                    return result;
                col = -1;
                continue;
            }
            if (tag.name != "c")
                return ParseResult::XmlError;
            const QByteArrayView ref = tag.attribute("r");
            if (ref.isNull()) {
                ++col;
            } else {
                int refRow = 0;
                // Only the column of the reference is kept; its row is read and dropped.
                if (!CellFormat::parseCellRef(QLatin1StringView(ref), &col, &refRow))
                    return ParseResult::Corrupt;
            }
            if (col >= CellFormat::MaxColumns)
                return ParseResult::Corrupt;
            const CellKind kind = cellKind(QLatin1StringView(tag.attribute("t")));
            qint64 style = 0;
            const QByteArrayView s = tag.attribute("s");
            // An s that is not a whole number reads as style 0, as does an empty one; the value is
            // clamped to INT_MAX below, since 12 digits fit a qint64 but not an int.
            if (!s.isEmpty() && !wholeNumber(s, &style))
                style = 0;
            QString value;
            if (!tag.empty) {
                const ParseResult r = readCellContent(&value);
                if (r != ParseResult::Ok)
                    return r;
            }
            // A cell with no value, or only a formula, sets nothing.
            if (value.isEmpty())
                continue;
            QString text;
            if (const ParseResult r = cellText(kind, int(std::min<qint64>(style, INT_MAX)), value, ctx, &text);
                r != ParseResult::Ok) {
                // With usedColumns 3, a non-number in column 5 is skipped, while one in column 2
                // makes the slice Corrupt.
                if (r == ParseResult::NotANumber && ctx.usedColumns > 0 && col >= ctx.usedColumns)
                    continue; // a column no one reads, as the XML reader leaves it
                return ParseResult::Corrupt;
            }
            if (!setCell(line, col, std::move(text)))
                return ParseResult::Stopped;
        }
    }

private:
    // name and attributes are views into the scanner's bytes.
    struct Tag {
        QByteArrayView name;
        QByteArrayView attributes;
        bool closing = false;
        bool empty = false; // <x/>

        // The raw value of an attribute (readTag let none with an entity
        // through); null when missing.
        QByteArrayView attribute(const char *wanted) const
        {
            // Walks name="value" pairs in order; a name with no '=' or an unquoted value ends the
            // walk as though the attribute were missing. With attributes ` r="A1" t="s"`, wanted
            // "t" skips r and gives `s`.
            const QByteArrayView key(wanted);
            qsizetype i = 0;
            while (i < attributes.size()) {
                while (i < attributes.size() && isSpace(attributes.at(i)))
                    ++i;
                const qsizetype nameStart = i;
                while (i < attributes.size() && attributes.at(i) != '=' && !isSpace(attributes.at(i)))
                    ++i;
                const QByteArrayView name = attributes.sliced(nameStart, i - nameStart);
                while (i < attributes.size() && isSpace(attributes.at(i)))
                    ++i;
                if (i >= attributes.size() || attributes.at(i) != '=')
                    return {};
                ++i;
                while (i < attributes.size() && isSpace(attributes.at(i)))
                    ++i;
                if (i >= attributes.size() || (attributes.at(i) != '"' && attributes.at(i) != '\''))
                    return {};
                const char quote = attributes.at(i++);
                const qsizetype valueStart = i;
                while (i < attributes.size() && attributes.at(i) != quote)
                    ++i;
                const QByteArrayView value = attributes.sliced(valueStart, i - valueStart);
                ++i;
                if (name == key)
                    return value.isNull() ? QByteArrayView("") : value;
            }
            return {};
        }
    };

    static bool wholeNumber(QByteArrayView digits, qint64 *out)
    {
        // ASCII digits only, no sign; twelve digits at most keep n * 10 within qint64. "007" gives
        // 7.
        if (digits.isEmpty() || digits.size() > 12)
            return false;
        qint64 n = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return false;
            n = n * 10 + (c - '0');
        }
        *out = n;
        return true;
    }

    void skipSpace()
    {
        while (m_p < m_end && isSpace(*m_p))
            ++m_p;
    }

    // A start, end or empty-element tag at m_p; false for anything else.
    bool readTag(Tag *tag)
    {
        // On any refusal m_p stays where it was; it moves past the tag only on success.
        if (m_p >= m_end || *m_p != '<')
            return false;
        const char *p = m_p + 1;
        if (p < m_end && *p == '/') {
            tag->closing = true;
            ++p;
        }
        const char *nameStart = p;
        // The name ends at white space, '>' or '/'; a ':' in it means a prefix, which a slice must
        // not have.
        while (p < m_end && !isSpace(*p) && *p != '>' && *p != '/') {
            if (*p == '!' || *p == '?' || *p == ':' || *p == '<')
                return false; // markup this reader does not take, or a prefix
            ++p;
        }
        tag->name = QByteArrayView(nameStart, p - nameStart);
        if (tag->name.isEmpty())
            return false;
        const char *attrStart = p;
        char quote = 0;
        // A '>' inside a quoted value does not end the tag; running out of bytes first means the
        // tag is cut, and it is refused.
        while (p < m_end && (quote || *p != '>')) {
            if (quote) {
                if (*p == quote)
                    quote = 0;
            } else if (*p == '"' || *p == '\'') {
                quote = *p;
            } else if (*p == '<') {
                return false;
            }
            ++p;
        }
        if (p >= m_end)
            return false;
        if (std::memchr(attrStart, '&', std::size_t(p - attrStart)))
            return false; // an entity in an attribute: left to the XML reader
        // `<c r="A1"/>` gives empty true and attributes ` r="A1"`; `</x/>` is refused.
        tag->empty = p > attrStart && p[-1] == '/';
        if (tag->closing && tag->empty)
            return false;
        tag->attributes = QByteArrayView(attrStart, p - attrStart - (tag->empty ? 1 : 0));
        m_p = p + 1;
        return true;
    }

    // Character data up to the next '<', entities expanded and line breaks
    // normalised as XML does: *view shows it, in the body itself when it
    // needs no change, else in scratch.
    bool readText(QByteArray *scratch, QByteArrayView *view)
    {
        const char *start = m_p;
        // Text must be followed by a '<' within the bytes; text running to the end of the slice is
        // refused.
        const char *lt = static_cast<const char *>(std::memchr(m_p, '<', std::size_t(m_end - m_p)));
        if (!lt)
            return false;
        const QByteArrayView raw(start, lt - start);
        m_p = lt;
        // The common case needs no copy: the view points into the body. Otherwise it points into
        // scratch, and holds only until scratch changes.
        if (!raw.contains('&') && !raw.contains('\r')) {
            *view = raw;
            return true;
        }
        scratch->clear();
        if (!expand(raw, scratch))
            return false;
        *view = *scratch;
        return true;
    }

    static bool expand(QByteArrayView raw, QByteArray *out)
    {
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const char c = raw.at(i);
            // Both "\r\n" and a lone "\r" become "\n", as XML's line-end handling does: "a\r\nb"
            // gives "a\nb".
            if (c == '\r') {
                out->append('\n');
                if (i + 1 < raw.size() && raw.at(i + 1) == '\n')
                    ++i;
            } else if (c != '&') {
                out->append(c);
            } else {
                const qsizetype semi = raw.indexOf(';', i);
                // No ';', or more than 10 bytes from '&' to ';', is refused; "&#x1F600;" spans 8.
                if (semi < 0 || semi - i > 10)
                    return false;
                const QByteArrayView entity = raw.sliced(i + 1, semi - i - 1);
                if (entity == "amp")
                    out->append('&');
                else if (entity == "lt")
                    out->append('<');
                else if (entity == "gt")
                    out->append('>');
                else if (entity == "quot")
                    out->append('"');
                else if (entity == "apos")
                    out->append('\'');
                else if (entity.startsWith('#')) {
                    bool ok = false;
                    // "&#x41;" reads 0x41 and appends "A" in UTF-8; "&#;" fails toUInt and is
                    // refused.
                    const uint code = entity.size() > 1 && (entity.at(1) == 'x' || entity.at(1) == 'X')
                                          ? entity.sliced(2).toByteArray().toUInt(&ok, 16)
                                          : entity.sliced(1).toByteArray().toUInt(&ok, 10);
                    // Zero, code points past Unicode, and surrogates are refused.
                    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                        return false;
                    const char32_t one = char32_t(code);
                    out->append(QString::fromUcs4(&one, 1).toUtf8());
                } else {
                    return false; // an entity of a DTD
                }
                i = semi;
            }
        }
        return true;
    }

    // The text of one element whose start tag was just read, up to its end tag.
    bool elementText(const QByteArrayView &name, QByteArray *scratch, QByteArrayView *view)
    {
        // Text, then the next tag must be the end tag of the same name; a child element inside it
        // fails.
        if (!readText(scratch, view))
            return false;
        Tag end;
        return readTag(&end) && end.closing && end.name == name;
    }

    // What a cell holds up to its end tag: the text of <v>, or of the <t> runs
    // of <is> (phonetic runs left out); a formula is passed over.
    ParseResult readCellContent(QString *value)
    {
        // bytes may point into scratch or rich, so each is written only by the element it serves;
        // when a cell has several <v> or <is>, the last one wins.
        QByteArray scratch, rich;
        QByteArrayView bytes;
        for (;;) {
            skipSpace();
            Tag tag;
            if (!readTag(&tag))
                return ParseResult::XmlError;
            if (tag.closing) {
                if (tag.name != "c")
                    return ParseResult::XmlError;
                break;
            }
            // Any empty element is passed over, including one of an unknown name.
            if (tag.empty)
                continue; // <v/>, <f/>, <is/>
            if (tag.name == "v") {
                if (!elementText(tag.name, &scratch, &bytes))
                    return ParseResult::XmlError;
            } else if (tag.name == "f") {
                // The formula gets its own buffer because scratch may hold the expanded text of a
                // <v> read before it, which bytes still shows.
                QByteArray formula;
                QByteArrayView ignored;
                if (!elementText(tag.name, &formula, &ignored))
                    return ParseResult::XmlError;
            } else if (tag.name == "is") {
                rich.clear();
                if (!readRich(&rich))
                    return ParseResult::XmlError;
                bytes = rich;
            } else {
                return ParseResult::XmlError;
            }
        }
        *value = QString::fromUtf8(bytes);
        return ParseResult::Ok;
    }

    // The <t> runs of an <is> element up to its end tag.
    bool readRich(QByteArray *out)
    {
        // phonetic counts the open <rPh> elements; a <t> inside any of them is dropped. Other
        // elements such as <r> and <rPr> are passed through, so their <t> children are still
        // found: <r><rPr><b/></rPr><t>x</t></r> gives "x".
        int phonetic = 0;
        QByteArray scratch;
        for (;;) {
            QByteArrayView between;
            // Text between runs must still end at a '<'; it is read and dropped.
            if (!readText(&scratch, &between)) // text between runs
                return false;
            Tag tag;
            if (!readTag(&tag))
                return false;
            if (tag.closing) {
                if (tag.name == "is")
                    return true;
                if (tag.name == "rPh")
                    --phonetic;
                continue;
            }
            if (tag.empty)
                continue;
            if (tag.name == "rPh") {
                ++phonetic;
            } else if (tag.name == "t") {
                QByteArrayView run;
                if (!elementText("t", &scratch, &run))
                    return false;
                if (phonetic > 0)
                    continue;
                // Each run's escapes are its own, as the XML reader takes them.
                if (run.contains(QByteArrayView("_x")))
                    out->append(decodeEscapes(QString::fromUtf8(run)).toUtf8());
                else
                    out->append(run);
            }
        }
    }

    const char *m_p;
    const char *m_end;
};

bool isRowStart(const QByteArray &xml, const QByteArray &rowTag, qsizetype at)
{
    // The tag must be followed by '>', '/' or white space, so "<rowBreaks" is no row; at the end
    // of the bytes the byte is '\0' and the answer is no.
    const char after = at + rowTag.size() < xml.size() ? xml.at(at + rowTag.size()) : '\0';
    return after == '>' || after == '/' || isSpace(after);
}

} // namespace

bool StartTagFinder::find(const QByteArray &xml, Tag *tag)
{
    // Looks for the name, then checks that a '<' stands at most 32 bytes before it with nothing
    // between but a prefix ending in its one ':'. The search for its '>' then runs, keeping m_at,
    // m_endFrom and m_quote across calls so that a tag cut off mid-value resumes in its quote.
    constexpr qsizetype maxPrefix = 32;
    for (;;) {
        if (m_at < 0) {
            const qsizetype at = xml.indexOf(m_name, m_from);
            if (at < 0) {
                // A name cut off at the end may still be completed: with a 9-byte name and 100
                // bytes, the next look starts at 92.
                m_from = std::max(m_from, xml.size() - m_name.size() + 1);
                return false;
            }
            const qsizetype after = at + m_name.size();
            if (after >= xml.size()) {
                m_from = at; // what follows the name is still to come
                return false;
            }
            m_from = at + 1;
            // The name of an element: a '<' and at most a prefix before it,
            // and the name whole.
            qsizetype open = at - 1;
            // `<x:sheetData ` gives prefix "x:"; in `<a b="sheetData">` the prefix `a b="` has a
            // space and is refused.
            while (open >= 0 && at - open <= maxPrefix && xml.at(open) != '<')
                --open;
            if (open < 0 || xml.at(open) != '<')
                continue;
            const QByteArrayView prefix = QByteArrayView(xml).sliced(open + 1, at - open - 1);
            if (!prefix.isEmpty()
                && (!prefix.endsWith(':') || prefix.indexOf(':') != prefix.size() - 1
                    || std::any_of(prefix.begin(), prefix.end(),
                                   [](char c) { return isSpace(c) || c == '"' || c == '\'' || c == '=' || c == '/'; })))
                continue;
            const char next = xml.at(after);
            if (!isSpace(next) && next != '>' && next != '/')
                continue;
            m_at = at;
            m_endFrom = after;
            m_quote = 0;
        }
        // Its '>', outside any quoted value.
        qsizetype i = m_endFrom;
        for (; i < xml.size(); ++i) {
            const char c = xml.at(i);
            if (m_quote) {
                if (c == m_quote)
                    m_quote = 0;
            } else if (c == '"' || c == '\'') {
                m_quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (i >= xml.size()) {
            m_endFrom = xml.size();
            return false;
        }
        qsizetype open = m_at - 1;
        // The '<' was found when m_at was set, and needed() keeps 64 bytes before m_at, more than
        // the 32 looked back, so it is still there.
        while (xml.at(open) != '<')
            --open;
        tag->open = open;
        tag->end = i + 1;
        tag->prefix = xml.mid(open + 1, m_at - open - 1);
        tag->empty = xml.at(i - 1) == '/';
        m_at = -1;
        m_from = tag->end;
        return true;
    }
}

qsizetype StartTagFinder::needed() const
{
    // The prefix check looks back a little before a name.
    return std::max<qsizetype>(0, (m_at >= 0 ? m_at : m_from) - 64);
}

void StartTagFinder::dropped(qsizetype n)
{
    // Every kept position moves back by n; m_from stops at 0.
    m_from = std::max<qsizetype>(0, m_from - n);
    if (m_at >= 0) {
        m_at -= n;
        m_endFrom -= n;
    }
}

bool BodyFinder::find(const QByteArray &xml, SheetLayout *layout)
{
    StartTagFinder::Tag tag;
    while (m_tags.find(xml, &tag)) {
        // An empty sheetData is passed over and the search goes on past it.
        if (tag.empty)
            continue; // an empty sheetData: no body
        layout->bodyStart = tag.end;
        // A prefix "x:" gives "<x:row" and "</x:sheetData>".
        layout->rowTag = "<" + tag.prefix + "row";
        layout->closeTag = "</" + tag.prefix + "sheetData>";
        return true;
    }
    return false;
}

qsizetype endTagEnd(const QByteArray &xml, const QByteArray &closeTag, qsizetype *from)
{
    for (;;) {
        const qsizetype at = xml.indexOf(closeTag, *from);
        if (at < 0) {
            *from = std::max(*from, xml.size() - closeTag.size() + 1);
            return -1;
        }
        qsizetype i = at + closeTag.size();
        // White space may stand before the '>': "</sheetData >" ends just after its '>'.
        while (i < xml.size() && isSpace(xml.at(i)))
            ++i;
        if (i >= xml.size()) {
            *from = at; // the rest of the tag is to come
            return -1;
        }
        if (xml.at(i) == '>')
            return i + 1;
        *from = at + 1; // a longer name
    }
}

qsizetype lastRowStart(const QByteArray &bytes, const QByteArray &rowTag, qsizetype floor)
{
    // Position 0 is never taken, whatever floor was given.
    floor = std::max<qsizetype>(floor, 1);
    // Only the bytes from floor on are searched; the tag and the byte after it must have come.
    const QByteArrayView rest = QByteArrayView(bytes).sliced(std::min(floor, bytes.size()));
    // Leaves room for the tag and the byte after it: with 100 bytes left and "<row", the search
    // starts at 95, so byte 99 follows a tag found there.
    qsizetype from = rest.size() - rowTag.size() - 1;
    while (from >= 0) {
        const qsizetype at = rest.lastIndexOf(rowTag, from);
        if (at < 0)
            return -1;
        if (isRowStart(bytes, rowTag, floor + at))
            return floor + at;
        from = at - 1;
    }
    return -1;
}

bool scannable(const QByteArray &head)
{
    // A UTF-16 byte order mark: the body is not UTF-8.
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return false;
    const qsizetype declEnd = head.startsWith("<?xml") ? head.indexOf("?>") : -1;
    // A head starting "<?xml" whose declaration does not end within it is refused; with no
    // declaration, UTF-8 is the default.
    if (declEnd < 0)
        return !head.startsWith("<?xml");
    const QByteArray decl = head.left(declEnd).toLower();
    const qsizetype at = decl.indexOf("encoding");
    if (at < 0)
        return true;
    // Lowered first, so encoding="UTF-8" passes and "windows-1252" does not.
    return decl.indexOf("utf-8", at) >= 0;
}

ParseResult scanSlice(QByteArrayView bytes, const SheetContext &ctx, TableBuilder *cells)
{
    // Always true, so this scan never gives Stopped.
    const auto setCell = [cells](int line, int column, QString text) {
        cells->setCell(line, column, std::move(text));
        return true;
    };
    int line = -1;
    return BodyScanner(bytes.data(), bytes.data() + bytes.size()).run(ctx, setCell, true, &line);
}

bool headReadable(const QByteArray &head)
{
    // Given in pieces: a refusal near the start costs no more than its piece.
    constexpr qsizetype piece = 64 << 10;
    QXmlStreamReader reader;
    OutsideXml xml(reader);
    for (qsizetype at = 0; at < head.size(); at += piece) {
        reader.addData(head.mid(at, piece));
        // Tokens are read and dropped; only a refusal or an error matters.
        while (xml.readNext() != QXmlStreamReader::Invalid && !reader.atEnd()) {
        }
        // A premature end is expected, as the head usually stops mid-document.
        if (xml.refusal() != OutsideXml::Refusal::None
            || (reader.hasError() && reader.error() != QXmlStreamReader::PrematureEndOfDocumentError))
            return false;
    }
    return true;
}

bool readDimension(const QByteArray &head, qint64 *lines, int *columns)
{
    QXmlStreamReader reader(head);
    OutsideXml xml(reader);
    while (!reader.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The dimension comes before the body; reaching sheetData means there is none.
        if (reader.name() == u"sheetData")
            return false;
        if (reader.name() != u"dimension")
            continue;
        const QStringView ref = reader.attributes().value(QLatin1String("ref"));
        const qsizetype colon = ref.indexOf(u':');
        int column = 0;
        int row = 0;
        if (!CellFormat::parseCellRef(colon < 0 ? ref : ref.mid(colon + 1), &column, &row))
            return false;
        *lines = qint64(row) + 1;
        *columns = column + 1;
        return true;
    }
    return false;
}

} // namespace XlsxScanner

#include "core/sheets/xlsxbook.h"

#include "core/sheets/cellformat.h"
#include "core/sheets/tablebuilder.h"

#include <QDir>
#include <QHash>
#include <QIODevice>
#include <QRegularExpression>
#include <QThread>
#include <QXmlStreamReader>

#include <climits>
#include <cstring>
#include <deque>
#include <future>
#include <system_error>

namespace {

using Failure = SpreadsheetReader::Failure;

// Joins a relationship target to the folder of the part that names it.
QString resolvePart(const QString &baseFolder, const QString &target)
{
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.mid(1));
    return QDir::cleanPath(baseFolder.isEmpty() ? target : baseFolder + u'/' + target);
}

QString folderOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

QString relsOf(const QString &part)
{
    const QString folder = folderOf(part);
    const QString name = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/") + name + QStringLiteral(".rels");
}

// Relationship id -> (target, type) of a .rels part.
struct Relationship {
    QString target;
    QString type;
};

bool parseRelationships(const QByteArray &xml, QHash<QString, Relationship> *out)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"Relationship") {
            const QXmlStreamAttributes a = reader.attributes();
            out->insert(a.value(QLatin1String("Id")).toString(),
                        {a.value(QLatin1String("Target")).toString(), a.value(QLatin1String("Type")).toString()});
        }
    }
    return !reader.hasError();
}

// Cell texts escape characters that XML cannot carry as _xHHHH_ (and a
// literal "_x" sequence as _x005F_x...).
QString decodeEscapes(QString text)
{
    if (!text.contains(u"_x"))
        return text;
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    for (const QRegularExpressionMatch &m : escape.globalMatch(text)) {
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += QChar(char16_t(m.capturedView(1).toUShort(nullptr, 16)));
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// The text of an <si> or <is> element: its <t> runs, without phonetic hints.
QString readRichText(QXmlStreamReader &reader)
{
    QString text;
    int depth = 1;
    bool phonetic = false;
    while (depth > 0 && !reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (reader.name() == u"rPh")
                phonetic = true;
            else if (reader.name() == u"t" && !phonetic) {
                text += decodeEscapes(reader.readElementText());
                --depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            if (reader.name() == u"rPh")
                phonetic = false;
            break;
        default:
            break;
        }
    }
    return text;
}

// What a sheet's cells need from the rest of the workbook.
struct SheetContext {
    const QStringList &sharedStrings;
    const std::vector<bool> &dateStyles;
    bool date1904;
};

enum class ParseResult { Ok, XmlError, Corrupt, NeedsWholeSheet, Stopped };

enum class CellKind { Number, Shared, Inline, Text, Boolean, Error, Date };

template <typename View>
CellKind cellKind(View t)
{
    if (t.isEmpty() || t == QLatin1StringView("n"))
        return CellKind::Number;
    if (t == QLatin1StringView("s"))
        return CellKind::Shared;
    if (t == QLatin1StringView("inlineStr"))
        return CellKind::Inline;
    if (t == QLatin1StringView("b"))
        return CellKind::Boolean;
    if (t == QLatin1StringView("e"))
        return CellKind::Error;
    if (t == QLatin1StringView("d"))
        return CellKind::Date;
    return CellKind::Text; // "str": a formula's text result
}

// The text a cell shows, from its kind, style and value (not empty).
ParseResult cellText(CellKind kind, int style, QString &value, const SheetContext &ctx, QString *text)
{
    switch (kind) {
    case CellKind::Shared: {
        bool ok = false;
        const int i = value.toInt(&ok);
        if (!ok || i < 0 || i >= ctx.sharedStrings.size())
            return ParseResult::Corrupt;
        *text = ctx.sharedStrings.at(i);
        break;
    }
    case CellKind::Number:
        if (style > 0 && std::size_t(style) < ctx.dateStyles.size() && ctx.dateStyles[std::size_t(style)]) {
            bool ok = false;
            const double serial = value.toDouble(&ok);
            *text = ok ? CellFormat::serialDateText(serial, ctx.date1904) : value;
        } else {
            *text = CellFormat::numberText(value);
        }
        break;
    case CellKind::Boolean:
        *text = value == u"1" ? QStringLiteral("DOĞRU") : QStringLiteral("YANLIŞ");
        break;
    case CellKind::Date:
        *text = CellFormat::isoDateText(value);
        break;
    case CellKind::Text:
        *text = decodeEscapes(std::move(value));
        break;
    case CellKind::Inline:
    case CellKind::Error:
        *text = std::move(value);
        break;
    }
    return ParseResult::Ok;
}

// A row's r attribute: its line, or Corrupt; empty: the line after the one
// before, which a slice cannot know.
ParseResult rowLine(bool numbered, qint64 number, bool slice, int &line)
{
    if (!numbered) {
        if (slice)
            return ParseResult::NeedsWholeSheet;
        ++line;
    } else {
        if (number < 1)
            return ParseResult::Corrupt;
        line = int(std::min<qint64>(number - 1, CellFormat::MaxRows));
    }
    // No sheet is longer; such a number would only fill memory.
    return line >= CellFormat::MaxRows ? ParseResult::Corrupt : ParseResult::Ok;
}

// Reads the rows of a sheet document (or of a slice of it wrapped in the
// sheet's own head and a closing tag) and hands every cell holding a value to
// setCell(line, column, text), which returns false to stop. Rows are placed by
// their number and cells by the column of their reference; a row or cell
// without one follows the one before it (*line: the line before the first
// row, and after the call the last row's). In a slice, line numbers can only
// come from the rows' r attributes.
template <typename SetCell>
ParseResult parseSheetXml(QXmlStreamReader &reader, const SheetContext &ctx, SetCell &&setCell, bool slice, int *lineState)
{
    CellKind kind = CellKind::Number;
    int &line = *lineState;
    int col = -1;
    int style = 0;
    QString value;
    bool inSheetData = false;

    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = reader.name();
            if (!inSheetData) {
                if (name == u"sheetData")
                    inSheetData = true;
                continue;
            }
            if (name == u"c") {
                const QXmlStreamAttributes a = reader.attributes();
                const QStringView ref = a.value(QLatin1String("r"));
                if (ref.isEmpty()) {
                    ++col;
                } else {
                    int refRow = 0;
                    if (!CellFormat::parseCellRef(ref, &col, &refRow))
                        return ParseResult::Corrupt;
                }
                if (col >= CellFormat::MaxColumns)
                    return ParseResult::Corrupt;
                kind = cellKind(a.value(QLatin1String("t")));
                const QStringView s = a.value(QLatin1String("s"));
                style = s.isEmpty() ? 0 : s.toInt();
                value.clear();
            } else if (name == u"v") {
                value = reader.readElementText();
            } else if (name == u"is") {
                value = readRichText(reader);
            } else if (name == u"row") {
                const QStringView r = reader.attributes().value(QLatin1String("r"));
                bool ok = r.isEmpty();
                const qint64 number = r.isEmpty() ? 0 : r.toLongLong(&ok);
                const ParseResult result = rowLine(!r.isEmpty(), ok ? number : 0, slice, line);
                if (result != ParseResult::Ok)
                    return result;
                col = -1;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringView name = reader.name();
            if (name == u"c") {
                if (value.isEmpty())
                    continue;
                QString text;
                if (cellText(kind, style, value, ctx, &text) != ParseResult::Ok)
                    return ParseResult::Corrupt;
                if (!setCell(line, col, std::move(text)))
                    return ParseResult::Stopped;
                value = QString();
            } else if (name == u"sheetData") {
                return ParseResult::Ok;
            }
        }
    }
    return reader.hasError() ? ParseResult::XmlError : ParseResult::Ok;
}

// The same rows read straight from the UTF-8 bytes of a sheet body (what
// follows the sheetData start tag, without a prefix on its elements), for
// speed: the markup of rows and cells is simple. Anything this reader does
// not know (comments, CDATA, processing instructions, an entity it cannot
// expand, unknown elements in a cell) gives XmlError, and the body is read by
// the XML reader instead; ill-formed markup gives XmlError as well.
class BodyScanner
{
public:
    BodyScanner(const char *begin, const char *end) : m_p(begin), m_end(end) {}

    template <typename SetCell>
    ParseResult run(const SheetContext &ctx, SetCell &&setCell, bool slice, int *lineState)
    {
        int &line = *lineState;
        int col = -1;
        for (;;) {
            skipSpace();
            if (m_p >= m_end)
                return ParseResult::Ok; // a slice ends between rows
            Tag tag;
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
                if (!CellFormat::parseCellRef(QLatin1StringView(ref), &col, &refRow))
                    return ParseResult::Corrupt;
            }
            if (col >= CellFormat::MaxColumns)
                return ParseResult::Corrupt;
            const CellKind kind = cellKind(QLatin1StringView(tag.attribute("t")));
            qint64 style = 0;
            const QByteArrayView s = tag.attribute("s");
            if (!s.isEmpty() && !wholeNumber(s, &style))
                style = 0;
            QString value;
            if (!tag.empty) {
                const ParseResult r = readCellContent(&value);
                if (r != ParseResult::Ok)
                    return r;
            }
            if (value.isEmpty())
                continue;
            QString text;
            if (cellText(kind, int(std::min<qint64>(style, INT_MAX)), value, ctx, &text) != ParseResult::Ok)
                return ParseResult::Corrupt;
            if (!setCell(line, col, std::move(text)))
                return ParseResult::Stopped;
        }
    }

private:
    struct Tag {
        QByteArrayView name;
        QByteArrayView attributes;
        bool closing = false;
        bool empty = false; // <x/>

        // The raw value of an attribute (readTag let none with an entity
        // through); null when missing.
        QByteArrayView attribute(const char *wanted) const
        {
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

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    static bool wholeNumber(QByteArrayView digits, qint64 *out)
    {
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
        if (m_p >= m_end || *m_p != '<')
            return false;
        const char *p = m_p + 1;
        if (p < m_end && *p == '/') {
            tag->closing = true;
            ++p;
        }
        const char *nameStart = p;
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
        const char *lt = static_cast<const char *>(std::memchr(m_p, '<', std::size_t(m_end - m_p)));
        if (!lt)
            return false;
        const QByteArrayView raw(start, lt - start);
        m_p = lt;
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
            if (c == '\r') {
                out->append('\n');
                if (i + 1 < raw.size() && raw.at(i + 1) == '\n')
                    ++i;
            } else if (c != '&') {
                out->append(c);
            } else {
                const qsizetype semi = raw.indexOf(';', i);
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
                    const uint code = entity.size() > 1 && (entity.at(1) == 'x' || entity.at(1) == 'X')
                                          ? entity.sliced(2).toByteArray().toUInt(&ok, 16)
                                          : entity.sliced(1).toByteArray().toUInt(&ok, 10);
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
        if (!readText(scratch, view))
            return false;
        Tag end;
        return readTag(&end) && end.closing && end.name == name;
    }

    // What a cell holds up to its end tag: the text of <v>, or of the <t> runs
    // of <is> (phonetic runs left out); a formula is passed over.
    ParseResult readCellContent(QString *value)
    {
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
            if (tag.empty)
                continue; // <v/>, <f/>, <is/>
            if (tag.name == "v") {
                if (!elementText(tag.name, &scratch, &bytes))
                    return ParseResult::XmlError;
            } else if (tag.name == "f") {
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
        int phonetic = 0;
        QByteArray scratch;
        for (;;) {
            QByteArrayView between;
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

// Whether a sheet's head lets its body be read by BodyScanner: UTF-8 (as
// declared or by default), no document type that could define entities.
bool scannable(const QByteArray &head)
{
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF") || head.contains("<!DOCTYPE"))
        return false;
    const qsizetype declEnd = head.startsWith("<?xml") ? head.indexOf("?>") : -1;
    if (declEnd < 0)
        return !head.startsWith("<?xml");
    const QByteArray decl = head.left(declEnd).toLower();
    const qsizetype at = decl.indexOf("encoding");
    if (at < 0)
        return true;
    return decl.indexOf("utf-8", at) >= 0;
}

// Where the rows of a sheet document begin, so that slices of them can be
// read on several threads. Found by bytes: '<' only ever opens markup in XML,
// so a row start tag in the bytes is a row start tag in the document;
// anything unusual (CDATA, comments) makes a slice ill-formed and the rest of
// the sheet is then read in one stream.
struct SheetLayout {
    qsizetype bodyStart = -1; // just after the sheetData start tag
    QByteArray rowTag;        // "<row" with the document's prefix, if any
    QByteArray closeTag;      // "</sheetData>" with that prefix
};

bool findBody(const QByteArray &xml, SheetLayout *layout)
{
    const qsizetype name = xml.indexOf("sheetData");
    if (name < 1)
        return false;
    qsizetype open = name - 1;
    while (open >= 0 && xml.at(open) != '<')
        --open;
    if (open < 0 || name - open > 32)
        return false;
    const QByteArray prefix = xml.mid(open + 1, name - open - 1); // "" or "x:"
    if (!prefix.isEmpty() && !prefix.endsWith(':'))
        return false;
    const qsizetype close = xml.indexOf('>', name);
    if (close < 0 || xml.at(close - 1) == '/')
        return false;
    layout->bodyStart = close + 1;
    layout->rowTag = "<" + prefix + "row";
    layout->closeTag = "</" + prefix + "sheetData>";
    return true;
}

bool isRowStart(const QByteArray &xml, const QByteArray &rowTag, qsizetype at)
{
    const char after = at + rowTag.size() < xml.size() ? xml.at(at + rowTag.size()) : '\0';
    return after == ' ' || after == '>' || after == '/' || after == '\t' || after == '\n' || after == '\r';
}

// The last row start tag after position 0 of bytes; -1 when none.
qsizetype lastRowStart(const QByteArray &bytes, const QByteArray &rowTag)
{
    qsizetype from = bytes.size() - rowTag.size() - 1;
    while (from > 0) {
        const qsizetype at = bytes.lastIndexOf(rowTag, from);
        if (at <= 0)
            return -1;
        if (isRowStart(bytes, rowTag, at))
            return at;
        from = at - 1;
    }
    return -1;
}

// Serves pieces of memory one after the other without copying them, so that a
// reader takes them in small blocks instead of decoding them all at once.
class PiecesDevice : public QIODevice
{
public:
    explicit PiecesDevice(std::vector<QByteArrayView> pieces) : m_pieces(std::move(pieces))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override
    {
        qint64 n = 0;
        for (const QByteArrayView &p : m_pieces)
            n += p.size();
        return n;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 done = 0;
        while (done < maxSize && m_piece < m_pieces.size()) {
            const QByteArrayView piece = m_pieces[m_piece];
            const qint64 n = std::min<qint64>(maxSize - done, piece.size() - m_offset);
            std::memcpy(data + done, piece.data() + m_offset, std::size_t(n));
            done += n;
            m_offset += n;
            if (m_offset >= piece.size()) {
                ++m_piece;
                m_offset = 0;
            }
        }
        return done > 0 || m_piece < m_pieces.size() ? done : -1;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::vector<QByteArrayView> m_pieces;
    std::size_t m_piece = 0;
    qint64 m_offset = 0;
};

// The last cell of a sheet's dimension ("A1:T100001"): its 1-based line and
// column; false when the head names none.
bool readDimension(const QByteArray &head, qint64 *lines, int *columns)
{
    QXmlStreamReader reader(head);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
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

} // namespace

XlsxBook::XlsxBook(const QString &path, const SpreadsheetReader::Options &options)
    : m_options(options), m_zip(path)
{
}

// The whole of a part, inflated up to the bound. The size a zip entry declares
// may lie, so the bound is held while inflating too.
XlsxBook::Failure XlsxBook::readPart(const QString &name, QByteArray *data)
{
    data->clear();
    if (!m_zip.locate(name, Qt::CaseInsensitive))
        return Failure::Corrupt;
    const qint64 bound = m_options.maxPartBytes;
    const qint64 declared = m_zip.declaredSize();
    if (declared > bound)
        return Failure::TooLarge;
    if (!m_zip.openEntry())
        return Failure::Corrupt;
    if (declared > 0)
        data->reserve(qsizetype(declared));
    constexpr qint64 block = 1 << 20;
    qint64 size = 0;
    for (;;) {
        const qint64 want = std::min(block, bound + 1 - size);
        data->resize(qsizetype(size + want));
        const qint64 n = m_zip.read(data->data() + size, want);
        if (n < 0) {
            m_zip.closeEntry();
            data->clear();
            return Failure::Corrupt;
        }
        size += n;
        if (size > bound) {
            m_zip.closeEntry();
            data->clear();
            return Failure::TooLarge;
        }
        if (n == 0)
            break;
    }
    data->resize(qsizetype(size));
    if (!m_zip.closeEntry()) {
        data->clear();
        return Failure::Corrupt;
    }
    return Failure::None;
}

XlsxBook::Failure XlsxBook::open()
{
    if (!m_zip.isOpen())
        return Failure::Corrupt;

    // The package names its workbook part; xl/workbook.xml when it does not.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    QByteArray data;
    QHash<QString, Relationship> rels;
    Failure failure = readPart(QStringLiteral("_rels/.rels"), &data);
    if (failure == Failure::TooLarge)
        return failure;
    if (failure == Failure::None && parseRelationships(data, &rels)) {
        for (const Relationship &r : std::as_const(rels)) {
            if (r.type.endsWith(u"/officeDocument")) {
                workbookPart = resolvePart(QString(), r.target);
                break;
            }
        }
    }
    if ((failure = readPart(workbookPart, &data)) != Failure::None)
        return failure;

    QStringList names;
    QStringList ids;
    {
        QXmlStreamReader reader(data);
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (reader.name() == u"workbookPr") {
                const QStringView v = reader.attributes().value(QLatin1String("date1904"));
                m_date1904 = v == u"1" || v == u"true";
            } else if (reader.name() == u"sheet") {
                const QXmlStreamAttributes a = reader.attributes();
                names.append(a.value(QLatin1String("name")).toString());
                QString id;
                for (const QXmlStreamAttribute &attr : a) {
                    if (attr.name() == u"id") // r:id, whatever prefix the file gave it
                        id = attr.value().toString();
                }
                ids.append(id);
            }
        }
        if (reader.hasError() || names.isEmpty())
            return Failure::Corrupt;
    }

    rels.clear();
    if ((failure = readPart(relsOf(workbookPart), &data)) != Failure::None)
        return failure;
    if (!parseRelationships(data, &rels))
        return Failure::Corrupt;
    const QString base = folderOf(workbookPart);
    for (const Relationship &r : std::as_const(rels)) {
        if (r.type.endsWith(u"/sharedStrings"))
            m_sharedStringsPart = resolvePart(base, r.target);
        else if (r.type.endsWith(u"/styles"))
            m_stylesPart = resolvePart(base, r.target);
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        const auto r = rels.constFind(ids.at(i));
        // Chart sheets and dialog sheets hold no cells; only worksheets are listed.
        if (r == rels.cend() || !r->type.endsWith(u"/worksheet"))
            continue;
        m_sheetNames.append(names.at(i));
        m_sheetParts.append(resolvePart(base, r->target));
    }
    return m_sheetNames.isEmpty() ? Failure::Corrupt : Failure::None;
}

XlsxBook::Failure XlsxBook::loadTables()
{
    if (m_tablesLoaded)
        return Failure::None;
    QByteArray data;
    if (!m_sharedStringsPart.isEmpty()) {
        const Failure failure = readPart(m_sharedStringsPart, &data);
        if (failure == Failure::TooLarge)
            return failure;
        QXmlStreamReader reader(data);
        while (failure == Failure::None && !reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement) {
                if (reader.name() == u"sst") {
                    // The count is only a hint: never reserve more than the part could hold.
                    bool ok = false;
                    const int count = reader.attributes().value(QLatin1String("uniqueCount")).toInt(&ok);
                    if (ok && count > 0 && count < data.size() / 8)
                        m_sharedStrings.reserve(count);
                } else if (reader.name() == u"si") {
                    m_sharedStrings.append(readRichText(reader));
                }
            }
        }
        if (reader.hasError())
            return Failure::Corrupt;
    }
    if (!m_stylesPart.isEmpty()) {
        const Failure failure = readPart(m_stylesPart, &data);
        if (failure == Failure::TooLarge)
            return failure;
        QHash<int, bool> customDate;
        bool inCellXfs = false;
        QXmlStreamReader reader(data);
        while (failure == Failure::None && !reader.atEnd()) {
            const auto token = reader.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (reader.name() == u"numFmt") {
                    const QXmlStreamAttributes a = reader.attributes();
                    customDate.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                      CellFormat::isDateFormatCode(a.value(QLatin1String("formatCode")).toString()));
                } else if (reader.name() == u"cellXfs") {
                    inCellXfs = true;
                } else if (inCellXfs && reader.name() == u"xf") {
                    const int id = reader.attributes().value(QLatin1String("numFmtId")).toInt();
                    const auto custom = customDate.constFind(id);
                    m_dateStyles.push_back(custom != customDate.cend() ? custom.value() : CellFormat::isDateFormatId(id));
                }
            } else if (token == QXmlStreamReader::EndElement && reader.name() == u"cellXfs") {
                inCellXfs = false;
            }
        }
        if (reader.hasError())
            return Failure::Corrupt;
    }
    m_tablesLoaded = true;
    return Failure::None;
}

namespace {

// The rest of a sheet as one stream: bytes already read, then more as the
// entry inflates.
class PullDevice : public QIODevice
{
public:
    PullDevice(QByteArray start, std::function<qint64(char *, qint64)> pull)
        : m_start(std::move(start)), m_pull(std::move(pull))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_ended; }
    qint64 bytesAvailable() const override { return m_ended ? 0 : (1 << 16) + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_offset < m_start.size()) {
            const qint64 n = std::min<qint64>(maxSize, m_start.size() - m_offset);
            std::memcpy(data, m_start.constData() + m_offset, std::size_t(n));
            m_offset += n;
            return n;
        }
        if (m_ended)
            return -1;
        const qint64 n = m_pull(data, maxSize);
        if (n > 0)
            return n;
        m_ended = true;
        return -1;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_start;
    qsizetype m_offset = 0;
    bool m_ended = false;
    std::function<qint64(char *, qint64)> m_pull;
};

// One slice of a sheet's body on its way through a worker.
struct SliceJob {
    QByteArray bytes;
    int firstLine = -1; // set when the slice is read in the stream instead
    std::future<ParseResult> result;
    std::unique_ptr<TableBuilder> cells = std::make_unique<TableBuilder>();
};

} // namespace

XlsxBook::Failure XlsxBook::streamSheet(int index, qint64 bound, const SheetTarget &target, int *slices,
                                        QByteArray *headOut)
{
    *slices = 0;
    Failure failure = loadTables();
    if (failure != Failure::None)
        return failure;
    if (!m_zip.locate(m_sheetParts.at(index), Qt::CaseInsensitive))
        return Failure::Corrupt;
    // The entry gives no more than it declares (a lie is found when it is closed).
    const qint64 declared = m_zip.declaredSize();
    if (declared > bound)
        return Failure::TooLarge;
    if (!m_zip.openEntry())
        return Failure::Corrupt;
    struct Closer {
        ZipReader &zip;
        bool open = true;
        ~Closer()
        {
            if (open)
                zip.closeEntry();
        }
    } closer{m_zip};

    qint64 inflated = 0;
    bool damaged = false;
    bool tooLarge = false;
    // Inflates up to want more bytes onto the end of buffer; 0 at the end.
    const auto pull = [&](char *data, qint64 want) -> qint64 {
        if (damaged || tooLarge)
            return -1;
        const qint64 n = m_zip.read(data, want);
        if (n < 0) {
            damaged = true;
            return -1;
        }
        inflated += n;
        if (inflated > bound) {
            tooLarge = true;
            return -1;
        }
        return n;
    };
    const auto pullInto = [&](QByteArray &buffer, qint64 want) -> qint64 {
        const qsizetype at = buffer.size();
        buffer.resize(at + want);
        const qint64 n = pull(buffer.data() + at, want);
        buffer.resize(at + std::max<qint64>(0, n));
        return n;
    };
    const auto ended = [&]() -> Failure {
        if (tooLarge)
            return Failure::TooLarge;
        if (damaged)
            return Failure::Corrupt;
        closer.open = false;
        return m_zip.closeEntry() ? Failure::None : Failure::Corrupt;
    };

    const SheetContext ctx{m_sharedStrings, m_dateStyles, m_date1904};
    const int threads = m_options.workers > 0 ? m_options.workers : std::max(1, QThread::idealThreadCount());
    const qsizetype sliceBytes = std::max<qsizetype>(1024, m_options.minSliceBytes);
    constexpr qsizetype maxHeadBytes = 64 << 20;

    // The head: everything up to the body of sheetData.
    QByteArray buffer;
    SheetLayout layout;
    bool atEnd = false;
    while (!atEnd && !findBody(buffer, &layout)) {
        if (buffer.size() > maxHeadBytes)
            return Failure::Corrupt;
        const qint64 n = pullInto(buffer, 1 << 16);
        if (n < 0)
            return ended();
        atEnd = n == 0;
    }
    const QByteArray head = layout.bodyStart >= 0 ? buffer.left(layout.bodyStart) : buffer;
    if (headOut)
        *headOut = head;

    int line = -1; // the line of the last row handed on
    // The rest from start on read in one stream by one parser: rows without
    // numbers, a slice that is no well-formed XML, a single thread.
    const auto readStream = [&](QByteArray start) -> Failure {
        PullDevice doc(head + start, pull);
        QXmlStreamReader reader(&doc);
        const ParseResult r = parseSheetXml(reader, ctx, target.cell, false, &line);
        *slices += 1;
        if (r == ParseResult::Stopped)
            return Failure::None;
        if (tooLarge)
            return Failure::TooLarge;
        if (r != ParseResult::Ok || damaged)
            return Failure::Corrupt;
        // Whatever follows the sheet data is not read: the entry ends here.
        QByteArray rest;
        while (pullInto(rest, 1 << 20) > 0)
            rest.clear();
        return ended();
    };
    if (layout.bodyStart < 0)
        return readStream(QByteArray());

    buffer.remove(0, layout.bodyStart);
    std::deque<SliceJob> jobs;
    const bool fast = layout.rowTag == "<row" && scannable(head);
    const auto parseSlice = [&ctx, &head, &layout, fast](QByteArray bytes, TableBuilder *cells, bool last) {
        const auto setCell = [cells](int l, int c, QString text) {
            cells->setCell(l, c, std::move(text));
            return true;
        };
        cells->reserve(bytes.size() / 48); // about the size of the smallest cell markup
        if (fast) {
            int sliceLine = -1;
            const ParseResult r =
                BodyScanner(bytes.constData(), bytes.constData() + bytes.size()).run(ctx, setCell, true, &sliceLine);
            if (r != ParseResult::XmlError)
                return r;
            *cells = TableBuilder(); // what the XML reader makes of it
        }
        PiecesDevice doc({QByteArrayView(head), QByteArrayView(bytes),
                          last ? QByteArrayView() : QByteArrayView(layout.closeTag)});
        QXmlStreamReader reader(&doc);
        int sliceLine = -1;
        return parseSheetXml(reader, ctx, setCell, true, &sliceLine);
    };
    // Hands on the oldest slice; once one cannot be read alone, the rest of
    // the sheet (that slice, those behind it and what is still to inflate) is
    // read in one stream.
    const auto takeOldest = [&](bool *finished) -> Failure {
        SliceJob job = std::move(jobs.front());
        jobs.pop_front();
        const ParseResult r = job.result.get();
        if (r == ParseResult::Corrupt)
            return Failure::Corrupt;
        if (r == ParseResult::Ok) {
            *slices += 1;
            line = std::max(line, job.cells->lastLine());
            if (!target.slice(*job.cells)) {
                *finished = true;
                return Failure::None;
            }
            return Failure::None;
        }
        QByteArray rest = std::move(job.bytes);
        for (SliceJob &later : jobs) {
            later.result.wait();
            rest += later.bytes;
        }
        jobs.clear();
        rest += buffer;
        buffer.clear();
        *finished = true;
        return readStream(std::move(rest));
    };

    bool finished = false;
    while (!finished) {
        while (!atEnd && buffer.size() < sliceBytes) {
            const qint64 n = pullInto(buffer, sliceBytes);
            if (n < 0)
                break;
            atEnd = n == 0;
        }
        if (damaged || tooLarge)
            break;
        qsizetype cut = atEnd ? buffer.size() : lastRowStart(buffer, layout.rowTag);
        if (cut < 0) {
            if (buffer.size() > maxHeadBytes) // one row this long is no sheet
                return Failure::Corrupt;
            const qint64 n = pullInto(buffer, sliceBytes);
            if (n < 0)
                break;
            atEnd = n == 0;
            continue;
        }
        if (cut > 0) {
            SliceJob job;
            job.bytes = buffer.left(cut);
            buffer.remove(0, cut);
            // One thread: each slice is read when it is taken.
            const std::launch how = threads < 2 || target.firstLook ? std::launch::deferred : std::launch::async;
            try {
                job.result = std::async(how, parseSlice, job.bytes, job.cells.get(), atEnd);
            } catch (const std::system_error &) { // no thread to be had: read it when it is taken
                job.result = std::async(std::launch::deferred, parseSlice, job.bytes, job.cells.get(), atEnd);
            }
            jobs.push_back(std::move(job));
        }
        const size_t ahead = target.firstLook ? 0 : size_t(threads);
        while (!finished && !jobs.empty() && (jobs.size() > ahead || (atEnd && buffer.isEmpty()))) {
            const Failure f = takeOldest(&finished);
            if (f != Failure::None) {
                for (SliceJob &j : jobs)
                    j.result.wait();
                return f;
            }
        }
        if (atEnd && buffer.isEmpty() && jobs.empty())
            break;
    }
    for (SliceJob &j : jobs)
        j.result.wait();
    if (finished && !damaged && !tooLarge)
        return Failure::None; // stopped, or read to its end in one stream
    return ended();
}

XlsxBook::Failure XlsxBook::readSheet(int index, SpreadsheetReader::Table *table, int *slices)
{
    // The slices are kept as they come and joined once their number is known.
    std::vector<TableBuilder> parts;
    SheetTarget target;
    target.slice = [&parts](TableBuilder &cells) {
        parts.push_back(std::move(cells));
        return true;
    };
    // What is read in one stream comes after every slice.
    TableBuilder streamed;
    target.cell = [&streamed](int line, int column, QString text) {
        streamed.setCell(line, column, std::move(text));
        return true;
    };
    const Failure failure = streamSheet(index, m_options.maxPartBytes, target, slices, nullptr);
    if (failure != Failure::None)
        return failure;
    parts.push_back(std::move(streamed));
    TableBuilder builder;
    qsizetype cells = 0;
    for (const TableBuilder &part : parts)
        cells += part.cellCount();
    builder.reserve(cells);
    for (TableBuilder &part : parts)
        builder.append(std::move(part));
    return builder.finish(table, true, m_options) ? Failure::None : Failure::TooSpread;
}

XlsxBook::Failure XlsxBook::readRows(int index, const SpreadsheetReader::RowSink &sink, int *slices)
{
    RowAssembler rows(sink);
    SheetTarget target;
    target.slice = [&rows](TableBuilder &cells) { return cells.deliver(rows); };
    target.cell = [&rows](int line, int column, QString text) { return rows.add(line, column, std::move(text)); };
    const Failure failure = streamSheet(index, m_options.maxWorkbookBytes, target, slices, nullptr);
    if (rows.stopped())
        return Failure::None;
    // Rows out of order cannot be handed on as they come.
    if (rows.outOfOrder())
        return Failure::Corrupt;
    if (failure != Failure::None)
        return failure;
    return rows.finish() || rows.stopped() ? Failure::None : Failure::Corrupt;
}

XlsxBook::Failure XlsxBook::surveySheet(int index, SpreadsheetReader::SheetShape *shape)
{
    *shape = {};
    if (!m_zip.locate(m_sheetParts.at(index), Qt::CaseInsensitive))
        return Failure::Corrupt;
    // The sheets one run reads count together against the workbook's bound.
    m_surveyedBytes += std::max<qint64>(0, m_zip.declaredSize());
    if (m_surveyedBytes > m_options.maxWorkbookBytes)
        return Failure::TooLarge;

    // The sheet's dimension gives its size at once; the rows are read up to
    // the first line below the heading that holds a value. Without a
    // dimension that agrees, every row is counted.
    qint64 lines = 0;
    int columns = 0;
    bool counting = false;
    const auto look = [&](int line, int column) {
        lines = std::max<qint64>(lines, qint64(line) + 1);
        columns = std::max(columns, column + 1);
        if (line > 0)
            shape->hasData = true;
        return counting || !shape->hasData;
    };
    SheetTarget target;
    target.cell = [&](int line, int column, const QString &) { return look(line, column); };
    target.firstLook = true;
    target.slice = [&](TableBuilder &cells) { return cells.visit(look); };
    QByteArray head;
    int slices = 0;
    Failure failure = streamSheet(index, m_options.maxWorkbookBytes, target, &slices, &head);
    if (failure != Failure::None)
        return failure;
    qint64 dimensionLines = 0;
    int dimensionColumns = 0;
    if (shape->hasData && readDimension(head, &dimensionLines, &dimensionColumns) && dimensionLines >= lines) {
        shape->lines = dimensionLines;
        shape->columns = std::max(columns, dimensionColumns);
        return Failure::None;
    }
    if (shape->hasData) {
        counting = true;
        target.firstLook = false;
        lines = 0;
        columns = 0;
        if ((failure = streamSheet(index, m_options.maxWorkbookBytes, target, &slices, nullptr)) != Failure::None)
            return failure;
    }
    shape->lines = lines;
    shape->columns = columns;
    return Failure::None;
}

qint64 XlsxBook::declaredSize(int index)
{
    return m_zip.locate(m_sheetParts.at(index), Qt::CaseInsensitive) ? std::max<qint64>(0, m_zip.declaredSize()) : 0;
}

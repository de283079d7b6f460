/*
 * Turns the XML of a .xlsx sheet body into cell texts. parseSheetXml walks the rows inside
 * sheetData and tracks the current line and column, taken from row and cell references or counted
 * on from the one before. It gathers each cell's value from its v or is child and, at the cell's
 * end tag, turns it into text through cellText before handing it to the sink. Escapes are undone
 * by decodeEscapes, rich text is flattened by readRichText, and gathered text stops at
 * maxTextChars. The first result other than Ok ends the walk, except a number that is none in a
 * column past usedColumns, whose cell is dropped.
 */
#include "core/sheets/xlsxcells.h"

#include "core/sheets/cellformat.h"
#include "core/text/outsidexml.h"

#include <QRegularExpression>
#include <QXmlStreamReader>


namespace XlsxCells {

QString decodeEscapes(QString text)
{
    // Most texts hold no escape and are returned without running the expression.
    if (!text.contains(u"_x"))
        return text;
    // Each match becomes the UTF-16 unit its four hex digits give, and matches do not overlap. So
    // "_x005F_x0041_" yields "_" followed by the untouched "x0041_", which keeps the literal
    // "_x0041_".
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

namespace {

// The text of the element whose start tag was just read, up to its end tag,
// as QXmlStreamReader::readElementText() gives it (comments left out, a child
// element an error of the reader), onto *text: false once *text would pass
// maxChars.
bool elementText(OutsideXml &xml, QString *text, qsizetype maxChars = maxTextChars)
{
    QXmlStreamReader &reader = xml.reader();
    for (;;) {
        switch (xml.readNext()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            // Checked before appending, so *text never grows past maxChars; what the caller
            // already holds counts toward the limit.
            if (text->size() + reader.text().size() > maxChars)
                return false;
            text->append(reader.text());
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            break;
        // The error raised here makes the reader's atEnd() true, so the caller's loop stops and
        // sees it through hasError() rather than through this return.
        case QXmlStreamReader::StartElement:
            reader.raiseError(QStringLiteral("Expected character data."));
            return true;
        default: // its end tag, or the reader's error
            return true;
        }
    }
}

// How writers spell a number that is none where Qt reads no number: .NET's
// and Java's "Infinity", newer .NET's "∞", C's "-nan", the older Windows C
// runtime's "1.#INF", "1.#QNAN", "-1.#IND".
bool spellsNoNumber(QStringView value)
{
    // Surrounding spaces and one leading sign are ignored, so " -Infinity " and "+nan" both match,
    // whatever their case.
    QStringView v = value.trimmed();
    if (v.startsWith(u'-') || v.startsWith(u'+'))
        v = v.mid(1);
    // Any text beginning with "1.#" counts, which covers all three older runtime spellings at
    // once.
    if (v.startsWith(u"1.#"))
        return true;
    for (const QStringView spelling : {QStringView(u"nan"), QStringView(u"inf"), QStringView(u"infinity"),
                                       QStringView(u"\u221E")})
        if (v.compare(spelling, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

std::optional<QString> readRichText(OutsideXml &xml)
{
    QXmlStreamReader &reader = xml.reader();
    QString text;
    // Depth 1 stands for the <si> or <is> start tag already read; the loop ends right after its
    // matching end tag.
    int depth = 1;
    bool phonetic = false;
    while (depth > 0 && !reader.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            // Inside an rPh hint, t elements are not read; they only raise and lower depth like
            // any other child.
            if (reader.name() == u"rPh")
                phonetic = true;
            else if (reader.name() == u"t" && !phonetic) {
                QString run; // its escapes decoded make it no longer
                // elementText consumes the run's end tag itself, hence the --depth below. Its
                // limit is what is left of maxTextChars after the runs gathered so far.
                if (!elementText(xml, &run, maxTextChars - text.size()))
                    return std::nullopt;
                text += decodeEscapes(std::move(run));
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

ParseResult cellText(CellKind kind, int style, QString &value, const SheetContext &ctx, QString *text)
{
    switch (kind) {
    // The value is an index into the shared strings: "abc", -1 or an index equal to the list's
    // size are all Corrupt.
    case CellKind::Shared: {
        bool ok = false;
        const int i = value.toInt(&ok);
        if (!ok || i < 0 || i >= ctx.sharedStrings.size())
            return ParseResult::Corrupt;
        *text = ctx.sharedStrings.at(i);
        break;
    }
    case CellKind::Number: {
        // Style 0 and an index past the style table both fall back to the default number style.
        const CellFormat::NumberStyle format = style > 0 && std::size_t(style) < ctx.styles.size()
                                                   ? ctx.styles[std::size_t(style)]
                                                   : CellFormat::NumberStyle();
        // Digits, a point, an exponent and signs make a number; only a letter
        // of "nan" or "inf" (or "∞") can make it no number at all.
        const bool odd = value.contains(u'n', Qt::CaseInsensitive) || value.contains(u'i', Qt::CaseInsensitive)
                         || value.contains(u'\u221E');
        // A plain number under no date or zero-padding format is formatted from its text without
        // being parsed, e.g. "12.5" under style 0.
        if (!format.date && !format.zeros && !odd) {
            *text = CellFormat::numberText(value);
            break;
        }
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok && spellsNoNumber(value))
            return ParseResult::NotANumber;
        // Text that is neither a number nor a known spelling of none, such as "n/a", is shown as
        // it stands.
        if (!ok) {
            *text = value;
            break;
        }
        std::optional<QString> shown = CellFormat::numberCellText(number, format, ctx.date1904);
        // numberCellText can refuse a value that did parse; the cell is then NotANumber as well.
        if (!shown)
            return ParseResult::NotANumber;
        *text = std::move(*shown);
        break;
    }
    case CellKind::Boolean:
        *text = value == u"1" ? QStringLiteral("DOĞRU") : QStringLiteral("YANLIŞ");
        break;
    case CellKind::Date:
        *text = CellFormat::isoDateText(value);
        break;
    case CellKind::Text:
        *text = decodeEscapes(std::move(value));
        break;
    // Inline text was already decoded by readRichText, and an error code is shown as written.
    case CellKind::Inline:
    case CellKind::Error:
        *text = std::move(value);
        break;
    }
    return ParseResult::Ok;
}

ParseResult rowLine(bool numbered, qint64 number, bool slice, int &line)
{
    // A row without r follows the previous one. A slice that starts mid-sheet cannot know the
    // previous one, so it asks for the whole sheet.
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

ParseResult parseSheetXml(OutsideXml &xml, const SheetContext &ctx, const CellSink &setCell, bool slice,
                          int *lineState, int *badColumn)
{
    QXmlStreamReader &reader = xml.reader();
    CellKind kind = CellKind::Number;
    int &line = *lineState;
    int col = -1;
    int style = 0;
    QString value;
    bool inSheetData = false;

    while (!reader.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = reader.name();
            // Everything before sheetData is skipped unread.
            if (!inSheetData) {
                if (name == u"sheetData")
                    inSheetData = true;
                continue;
            }
            if (name == u"c") {
                const QXmlStreamAttributes a = reader.attributes();
                const QStringView ref = a.value(QLatin1String("r"));
                // A cell without a reference takes the column after the previous cell; a row start
                // resets col to -1, so its first such cell lands in column 0. The reference's row
                // part is ignored, since the line comes from the row.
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
                value.clear();
                if (!elementText(xml, &value))
                    return ParseResult::Corrupt;
            } else if (name == u"is") {
                std::optional<QString> text = readRichText(xml);
                if (!text)
                    return ParseResult::Corrupt;
                value = std::move(*text);
            } else if (name == u"row") {
                const QStringView r = reader.attributes().value(QLatin1String("r"));
                // A present r that does not parse is passed as row number 0, which rowLine refuses
                // as Corrupt.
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
                // A cell without a v or is child, or with an empty value, is not delivered.
                if (value.isEmpty())
                    continue;
                QString text;
                if (const ParseResult result = cellText(kind, style, value, ctx, &text); result != ParseResult::Ok) {
                    // A damaged number in a column no one reads is dropped and the walk goes on;
                    // usedColumns 0 makes every column count.
                    if (result == ParseResult::NotANumber && ctx.usedColumns > 0 && col >= ctx.usedColumns) {
                        value = QString();
                        continue;
                    }
                    if (badColumn)
                        *badColumn = col;
                    return result;
                }
                if (!setCell(line, col, std::move(text)))
                    return ParseResult::Stopped;
                value = QString();
            } else if (name == u"sheetData") {
                // The end of sheetData ends the walk at once; whatever follows it in the document
                // is never read.
                return ParseResult::Ok;
            }
        }
    }
    // Checked before the reader's error so that a refused document gives Corrupt rather than
    // XmlError.
    if (xml.refusal() != OutsideXml::Refusal::None)
        return ParseResult::Corrupt; // whoever reads it, it is refused
    return reader.hasError() ? ParseResult::XmlError : ParseResult::Ok;
}

} // namespace XlsxCells

#include "core/sheets/xlsxtables.h"

#include "core/sheets/cellformat.h"
#include "core/sheets/xlsxcells.h"
#include "core/sheets/xlsxpart.h"
#include "core/sheets/xlsxsections.h"

#include <QHash>
#include <QXmlStreamReader>

XlsxTables::Failure XlsxTables::readSharedStrings(ZipReader &zip, ReadTicker &ticker, XlsxBudget &budget,
                                                  const QString &partName, qint64 bound, qint64 maxStrings)
{
    XlsxXmlPart part(zip, ticker);
    if (const Failure failure = part.open(partName, bound); failure != Failure::None)
        return failure;
    OutsideXml &xml = part.xml();
    QXmlStreamReader &reader = part.reader();
    while (!reader.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == u"sst") {
            // The count is only a hint: never reserve more than could be kept.
            bool ok = false;
            const qint64 count = reader.attributes().value(QLatin1String("uniqueCount")).toLongLong(&ok);
            if (ok && count > 0)
                sharedStrings.reserve(qsizetype(std::min<qint64>({count, maxStrings, 1 << 20})));
        } else if (reader.name() == u"si") {
            if (sharedStrings.size() >= maxStrings)
                return Failure::TooLarge; // more than the sheets could ever name
            std::optional<QString> read = XlsxCells::readRichText(xml);
            if (!read)
                return Failure::TooLarge; // no cell's text
            QString text = std::move(*read);
            if (text.capacity() > text.size() + 64)
                text.squeeze(); // kept as long as the workbook: without the room it grew in
            if (!budget.take(XlsxBudget::cost(text)))
                return Failure::TooLarge;
            sharedStrings.append(std::move(text));
        }
    }
    if (const Failure failure = part.outcome(); failure != Failure::None)
        return failure;
    return part.finish();
}

namespace {

// What the cell formats need from the styles, taken from the start tags of
// the number formats and then of the cell formats: what each number format
// does to a number, then what each cell format does.
class StyleTokens
{
public:
    using Failure = SpreadsheetReader::Failure;

    StyleTokens(std::vector<CellFormat::NumberStyle> &styles, XlsxBudget &budget, qint64 maxStyles)
        : m_styles(styles), m_budget(budget), m_maxStyles(maxStyles)
    {
    }

    Failure start(QXmlStreamReader &reader)
    {
        // A number format's id and what it does; a hash entry costs some 32 bytes.
        constexpr qint64 formatCost = 32;
        if (reader.name() == u"numFmt") {
            const QXmlStreamAttributes a = reader.attributes();
            const qsizetype before = m_custom.size();
            m_custom.insert(a.value(QLatin1String("numFmtId")).toInt(),
                            CellFormat::formatCodeStyle(a.value(QLatin1String("formatCode")).toString()));
            if (m_custom.size() > before && (m_custom.size() > m_maxStyles || !m_budget.take(formatCost)))
                return Failure::TooLarge;
        } else if (reader.name() == u"cellXfs") {
            m_inCellXfs = true;
        } else if (m_inCellXfs && reader.name() == u"xf") {
            if (qint64(m_styles.size()) >= m_maxStyles || !m_budget.take(sizeof(CellFormat::NumberStyle)))
                return Failure::TooLarge;
            const int id = reader.attributes().value(QLatin1String("numFmtId")).toInt();
            const auto custom = m_custom.constFind(id);
            m_styles.push_back(custom != m_custom.cend() ? custom.value() : CellFormat::formatIdStyle(id));
        }
        return Failure::None;
    }

private:
    std::vector<CellFormat::NumberStyle> &m_styles;
    XlsxBudget &m_budget;
    const qint64 m_maxStyles;
    QHash<int, CellFormat::NumberStyle> m_custom;
    bool m_inCellXfs = false;
};

} // namespace

XlsxTables::Failure XlsxTables::readStyles(ZipReader &zip, ReadTicker &ticker, XlsxBudget &budget,
                                           const QString &partName, qint64 bound, qint64 maxStyles)
{
    XlsxPart part(zip, ticker);
    if (const Failure failure = part.open(partName, bound); failure != Failure::None)
        return failure;
    // Only the number formats and the cell formats are read as XML; the
    // sections between them (fonts, fills, borders, the formats of named
    // styles) are passed over. What the XML reader is given is bounded by
    // what the number and cell formats can take.
    StyleTokens tokens(styles, budget, maxStyles);
    return XlsxSections::read(part, {"styleSheet", "numFmts", "cellXfs"}, maxStyles * cellFormatBytes,
                              [&tokens](QXmlStreamReader &reader) { return tokens.start(reader); });
}

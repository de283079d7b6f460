#include "core/sheets/xlsxtables.h"

#include "core/sheets/cellformat.h"
#include "core/sheets/xlsxcells.h"
#include "core/sheets/xlsxpart.h"
#include "core/sheets/xlsxscanner.h"

#include <QHash>
#include <QXmlStreamReader>

XlsxTables::Failure XlsxTables::readSharedStrings(ZipReader &zip, XlsxTicker &ticker, XlsxBudget &budget,
                                                  const QString &partName, qint64 bound, qint64 maxStrings)
{
    XlsxXmlPart part(zip, ticker);
    if (const Failure failure = part.open(partName, bound); failure != Failure::None)
        return failure;
    QXmlStreamReader &reader = part.reader();
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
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
            QString text = XlsxCells::readRichText(reader);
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

// What the cell formats need from the styles, taken from the XML reader's
// tokens as bytes are added to it: the number formats that show dates, then
// which cell formats show dates.
class StyleTokens
{
public:
    using Failure = SpreadsheetReader::Failure;

    StyleTokens(std::vector<bool> &dateStyles, XlsxBudget &budget, qint64 maxStyles)
        : m_dateStyles(dateStyles), m_budget(budget), m_maxStyles(maxStyles)
    {
    }

    // Takes the tokens of what the reader was given: None while it wants
    // more (or once done()).
    Failure take(QXmlStreamReader &reader)
    {
        while (!m_done) {
            const auto token = reader.readNext();
            if (token == QXmlStreamReader::Invalid)
                return reader.error() == QXmlStreamReader::PrematureEndOfDocumentError ? Failure::None
                                                                                        : Failure::Corrupt;
            if (token == QXmlStreamReader::StartElement) {
                ++m_depth;
                if (const Failure failure = start(reader); failure != Failure::None)
                    return failure;
            } else if (token == QXmlStreamReader::EndElement) {
                // Nothing after the cell formats is wanted.
                m_done = --m_depth == 0 || reader.name() == u"cellXfs";
            }
        }
        return Failure::None;
    }
    bool done() const { return m_done; }

private:
    Failure start(QXmlStreamReader &reader)
    {
        // A number format's id and whether it shows a date; a hash entry costs some 32 bytes.
        constexpr qint64 formatCost = 32;
        if (reader.name() == u"numFmt") {
            const QXmlStreamAttributes a = reader.attributes();
            const qsizetype before = m_customDate.size();
            m_customDate.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                CellFormat::isDateFormatCode(a.value(QLatin1String("formatCode")).toString()));
            if (m_customDate.size() > before && (m_customDate.size() > m_maxStyles || !m_budget.take(formatCost)))
                return Failure::TooLarge;
        } else if (reader.name() == u"cellXfs") {
            m_inCellXfs = true;
        } else if (m_inCellXfs && reader.name() == u"xf") {
            if (qint64(m_dateStyles.size()) >= m_maxStyles || (m_dateStyles.size() % 8 == 0 && !m_budget.take(1)))
                return Failure::TooLarge;
            const int id = reader.attributes().value(QLatin1String("numFmtId")).toInt();
            const auto custom = m_customDate.constFind(id);
            m_dateStyles.push_back(custom != m_customDate.cend() ? custom.value() : CellFormat::isDateFormatId(id));
        }
        return Failure::None;
    }

    std::vector<bool> &m_dateStyles;
    XlsxBudget &m_budget;
    const qint64 m_maxStyles;
    QHash<int, bool> m_customDate;
    int m_depth = 0;
    bool m_inCellXfs = false;
    bool m_done = false;
};

} // namespace

XlsxTables::Failure XlsxTables::readStyles(ZipReader &zip, XlsxTicker &ticker, XlsxBudget &budget,
                                           const QString &partName, qint64 bound, qint64 maxStyles)
{
    using XlsxScanner::StartTagFinder;
    XlsxPart part(zip, ticker);
    if (const Failure failure = part.open(partName, bound); failure != Failure::None)
        return failure;
    StyleTokens tokens(dateStyles, budget, maxStyles);
    QXmlStreamReader reader;
    // What the XML reader is given (and what is held for it) is bounded by
    // what the number and cell formats can take.
    const qint64 maxKept = maxStyles * cellFormatBytes;
    qint64 given = 0;
    QByteArray xml; // inflated, from the first byte still wanted
    qsizetype from = 0; // the bytes of xml before this were given on
    const auto give = [&](qsizetype begin, qsizetype end) {
        from = end;
        if ((given += end - begin) > maxKept)
            return Failure::TooLarge;
        reader.addData(xml.mid(begin, end - begin));
        return tokens.take(reader);
    };

    // Only the number formats and the cell formats are given to the XML
    // reader, after the root's start tag for their namespaces; the sections
    // between them (fonts, fills, borders, the formats of named styles),
    // however long, are passed over at the speed of a byte search. A part
    // that is not UTF-8, or may define entities, is given whole.
    enum class At { Head, Whole, Root, Sections, NumFmts, CellXfs } at = At::Head;
    StartTagFinder root("styleSheet"), numFmts("numFmts"), cellXfs("cellXfs");
    StartTagFinder::Tag numFmtsTag, cellXfsTag;
    bool numFmtsFound = false, numFmtsRead = false, cellXfsFound = false;
    QByteArray closeTag;
    qsizetype closeFrom = 0;
    for (bool ended = false; !ended;) {
        const qint64 n = part.readInto(xml, 1 << 20);
        if (n < 0)
            return part.failure();
        ended = n == 0;
        if (at == At::Head && (xml.size() >= 4096 || ended))
            at = XlsxScanner::scannable(xml.left(4096)) ? At::Root : At::Whole;
        Failure failure = Failure::None;
        for (bool moved = true; moved && failure == Failure::None && !tokens.done();) {
            moved = false;
            StartTagFinder::Tag tag;
            switch (at) {
            case At::Head:
                break;
            case At::Whole:
            case At::CellXfs:
                failure = give(from, xml.size());
                break;
            case At::Root:
                if (!root.find(xml, &tag))
                    break;
                if (tag.empty)
                    return Failure::None; // no styles
                failure = give(tag.open, tag.end);
                at = At::Sections;
                moved = true;
                break;
            case At::Sections:
                numFmtsFound = numFmtsFound || (!numFmtsRead && numFmts.find(xml, &numFmtsTag));
                cellXfsFound = cellXfsFound || cellXfs.find(xml, &cellXfsTag);
                if (cellXfsFound && (!numFmtsFound || cellXfsTag.open < numFmtsTag.open)) {
                    // The number formats come before the cell formats, or not at all.
                    failure = give(cellXfsTag.open, cellXfsTag.end);
                    if (cellXfsTag.empty)
                        return failure;
                    at = At::CellXfs;
                    moved = true;
                } else if (numFmtsFound) {
                    failure = give(numFmtsTag.open, numFmtsTag.end);
                    numFmtsFound = false;
                    numFmtsRead = true;
                    closeFrom = numFmtsTag.end;
                    closeTag = "</" + numFmtsTag.prefix + "numFmts";
                    at = numFmtsTag.empty ? At::Sections : At::NumFmts;
                    moved = true;
                }
                break;
            case At::NumFmts: {
                const qsizetype end = XlsxScanner::endTagEnd(xml, closeTag, &closeFrom);
                failure = give(from, end < 0 ? closeFrom : end);
                if (end >= 0) {
                    // A cell formats tag seen inside the number formats was none.
                    cellXfsFound = cellXfsFound && cellXfsTag.open >= end;
                    at = At::Sections;
                    moved = true;
                }
                break;
            }
            }
        }
        if (failure != Failure::None)
            return failure;
        if (tokens.done())
            return Failure::None;
        // Keep only what is still to be looked at.
        qsizetype drop = from;
        if (at == At::Head)
            drop = 0;
        else if (at == At::Root)
            drop = root.needed();
        else if (at == At::Sections)
            drop = std::min(cellXfs.needed(), numFmtsRead ? xml.size() : numFmts.needed());
        xml.remove(0, drop);
        for (StartTagFinder *finder : {&root, &numFmts, &cellXfs})
            finder->dropped(drop);
        from = std::max<qsizetype>(0, from - drop);
        numFmtsTag.open -= drop;
        cellXfsTag.open -= drop;
        closeFrom -= drop;
        if (xml.size() > maxKept) // a start tag that never ends
            return Failure::TooLarge;
    }
    // The part ended inside the number or the cell formats, or before the
    // end of its XML.
    if (at == At::NumFmts || at == At::CellXfs || at == At::Whole)
        return Failure::Corrupt;
    return part.finish();
}

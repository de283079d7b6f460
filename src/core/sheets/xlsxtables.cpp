#include "core/sheets/xlsxtables.h"

#include "core/sheets/cellformat.h"
#include "core/sheets/xlsxcells.h"
#include "core/sheets/xlsxpart.h"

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

XlsxTables::Failure XlsxTables::readStyles(ZipReader &zip, XlsxTicker &ticker, XlsxBudget &budget,
                                           const QString &partName, qint64 bound, qint64 maxStyles)
{
    XlsxXmlPart part(zip, ticker);
    if (const Failure failure = part.open(partName, bound); failure != Failure::None)
        return failure;
    QXmlStreamReader &reader = part.reader();
    // A number format's id and whether it shows a date; a hash entry costs some 32 bytes.
    QHash<int, bool> customDate;
    constexpr qint64 formatCost = 32;
    bool inCellXfs = false;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (reader.name() == u"numFmt") {
                const QXmlStreamAttributes a = reader.attributes();
                const qsizetype before = customDate.size();
                customDate.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                  CellFormat::isDateFormatCode(a.value(QLatin1String("formatCode")).toString()));
                if (customDate.size() > before && (customDate.size() > maxStyles || !budget.take(formatCost)))
                    return Failure::TooLarge;
            } else if (reader.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (inCellXfs && reader.name() == u"xf") {
                if (qint64(dateStyles.size()) >= maxStyles || (dateStyles.size() % 8 == 0 && !budget.take(1)))
                    return Failure::TooLarge;
                const int id = reader.attributes().value(QLatin1String("numFmtId")).toInt();
                const auto custom = customDate.constFind(id);
                dateStyles.push_back(custom != customDate.cend() ? custom.value() : CellFormat::isDateFormatId(id));
            }
        } else if (token == QXmlStreamReader::EndElement && reader.name() == u"cellXfs") {
            return part.outcome(); // nothing after the cell styles is wanted
        }
    }
    return part.outcome();
}

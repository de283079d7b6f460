#pragma once

#include "core/sheets/cellformat.h"
#include "core/sheets/spreadsheetreader.h"

#include <QStringList>

#include <vector>

class XlsxBudget;
class ReadTicker;
class ZipReader;

// The tables a workbook's cells refer to: the shared strings (by index) and
// which cell styles show dates. Both are read in a stream and bounded by what
// they can yield: the shared strings by the cells the workbook's sheets can
// hold, the styles by the cell formats a workbook can have, both by the
// memory budget of the workbook.
struct XlsxTables {
    using Failure = SpreadsheetReader::Failure;

    QStringList sharedStrings;
    std::vector<CellFormat::NumberStyle> styles; // by cell format

    // The fewest bytes a cell naming a shared string takes in a sheet
    // (<c t="s"><v>0</v></c>): a sheet of n bytes names at most n / this many.
    static constexpr qint64 smallestCellBytes = 21;

    // Reads the shared strings part: at most maxStrings of them, each part
    // inflating to at most bound; what is kept is taken from the budget.
    Failure readSharedStrings(ZipReader &zip, ReadTicker &ticker, XlsxBudget &budget, const QString &part,
                              qint64 bound, qint64 maxStrings);
    // Excel's own bound on the cell formats of a workbook: it writes no more,
    // and opens no more.
    static constexpr qint64 maxCellFormats = 65490;
    // Room enough for the markup of one cell format with all it may hold: the
    // number and cell formats of a styles part take no more than this for
    // each of the most there may be.
    static constexpr qint64 cellFormatBytes = 1024;

    // Reads what the cell formats of the styles part do to numbers (dates,
    // padding with zeros): at most
    // maxStyles number formats and as many cell formats, whose markup takes
    // at most maxStyles * cellFormatBytes; the part inflates to at most bound.
    Failure readStyles(ZipReader &zip, ReadTicker &ticker, XlsxBudget &budget, const QString &part, qint64 bound,
                       qint64 maxStyles);
};

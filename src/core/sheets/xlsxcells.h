#pragma once

#include "core/sheets/cellformat.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class OutsideXml;

// What the cells of a .xlsx sheet hold and the text they show, shared by the
// two readers of a sheet body: the XML reader here and the byte scanner
// (xlsxscanner.h).
namespace XlsxCells {

// What a sheet's cells need from the rest of the workbook.
struct SheetContext {
    const QStringList &sharedStrings;
    const std::vector<CellFormat::NumberStyle> &styles; // by cell format
    bool date1904;
    // Columns past this many (0: none) are read by no one: a damaged number
    // there leaves its cell empty instead of ending the sheet.
    int usedColumns = 0;
};

// NotANumber: a number cell holds a NaN or an infinity (the cell is damaged).
enum class ParseResult { Ok, XmlError, Corrupt, NotANumber, NeedsWholeSheet, Stopped };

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

// The text a cell shows, from its kind, style and value (not empty). A
// number that is none (NaN, an infinity: no workbook holds one) is NotANumber.
ParseResult cellText(CellKind kind, int style, QString &value, const SheetContext &ctx, QString *text);

// A row's r attribute: its line, or Corrupt; empty: the line after the one
// before, which a slice cannot know.
ParseResult rowLine(bool numbered, qint64 number, bool slice, int &line);

// Cell texts escape characters that XML cannot carry as _xHHHH_ (and a
// literal "_x" sequence as _x005F_x...).
QString decodeEscapes(QString text);

// A cell holds at most 32,767 characters: a text of hundreds of times that
// (in one run or many) is no cell's, and is not held past this.
constexpr qsizetype maxTextChars = qsizetype(16) << 20;

// The text of an <si> or <is> element: its <t> runs, without phonetic hints;
// nullopt once it passes maxTextChars.
std::optional<QString> readRichText(OutsideXml &xml);

// Takes a cell holding a value; false stops the reading.
using CellSink = std::function<bool(int line, int column, QString text)>;

// Reads the rows of a sheet document (or of a slice of it wrapped in the
// sheet's own head and a closing tag) and hands every cell holding a value to
// setCell(line, column, text). Rows are placed by their number and cells by
// the column of their reference; a row or cell without one follows the one
// before it (*line: the line before the first row, and after the call the
// last row's). In a slice, line numbers can only come from the rows' r
// attributes. A document the reader refuses (a document type, nesting too
// deep) is Corrupt. At a cell that is NotANumber, *lineState is its line and
// *badColumn its column.
ParseResult parseSheetXml(OutsideXml &xml, const SheetContext &ctx, const CellSink &setCell, bool slice,
                          int *lineState, int *badColumn = nullptr);

} // namespace XlsxCells

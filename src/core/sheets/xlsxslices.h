#pragma once

#include "core/sheets/spreadsheetreader.h"
#include "core/sheets/xlsxcells.h"

#include <functional>

class TableBuilder;
class ReadTicker;
class ZipReader;

// A sheet read as it inflates: its body is cut at row boundaries into slices
// that are parsed on several threads and handed on in document order; what
// cannot be cut (rows without numbers, a slice that is no well-formed XML) is
// read by one XML reader in one stream.
namespace XlsxSlices {

// Where a streamed sheet's cells go: a slice's cells read on a worker (in
// document order of the slices), or single cells where the sheet is read in
// one stream. Each returns false to stop.
struct Target {
    std::function<bool(TableBuilder &cells)> slice;
    XlsxCells::CellSink cell;
    // Slices are read one at a time, none ahead: the reading stops early.
    bool firstLook = false;
    // The stream met damage in this line (0-based): the lines before it came whole.
    std::function<void(int line)> damagedIn;
    // The stream met a number that is none (NotANumber) in this cell.
    std::function<void(SpreadsheetReader::CellPlace cell)> notANumber;
};

// A part whose body has not begun after inflating to this many times the
// compressed bytes it took is no sheet (deflate packs at most about 1,030 to 1).
constexpr int maxHeadRatio = 1000;

// Streams the sheet in part, inflating at most bound bytes; *slices tells in
// how many pieces it was read, *head gets the document up to the body.
SpreadsheetReader::Failure streamSheet(ZipReader &zip, ReadTicker &ticker, const QString &part, qint64 bound,
                                       const XlsxCells::SheetContext &ctx, const SpreadsheetReader::Options &options,
                                       const Target &target, int *slices, QByteArray *head);

} // namespace XlsxSlices

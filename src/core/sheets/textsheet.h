#pragma once

#include "core/sheets/spreadsheetreader.h"

// A text file (.csv, .txt) as the reader's one sheet: every line a row (LF,
// CRLF or a lone CR ends a line; a last line may have no break), cut into
// cells at the separator. UTF-16 (little or big endian) when it begins with
// its byte order mark, else UTF-8 when the bytes are valid UTF-8, else the
// Turkish Windows code page. NUL characters are dropped: no cell holds one.
//
// The file is read in blocks, never whole: survey() is a first pass that
// decides the encoding and counts lines and cells (bounded by the options),
// scan() hands the lines on one by one.
namespace TextSheet {

struct Survey {
    qint64 lines = 0;
    qint64 cells = 0; // empty ones counted
    int widest = 0;   // cells of the longest line, empty ones counted
    bool utf8 = true;
};

SpreadsheetReader::Failure survey(const QString &path, const SpreadsheetReader::TextOptions &text,
                                  const SpreadsheetReader::Options &limits, Survey *out);
// Every line in order, empty lines as empty rows; each row ends at its last
// cell holding a value, and an empty cell is a null QString. A sink that
// returns false stops the reading (Failure::None).
SpreadsheetReader::Failure scan(const QString &path, const SpreadsheetReader::TextOptions &text,
                                const SpreadsheetReader::Options &limits, bool utf8,
                                const SpreadsheetReader::RowSink &sink);
// The whole file as a table (both passes).
SpreadsheetReader::Failure read(const QString &path, const SpreadsheetReader::TextOptions &text,
                                const SpreadsheetReader::Options &limits, SpreadsheetReader::Table *table);

} // namespace TextSheet

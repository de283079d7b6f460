#pragma once

#include "core/sheets/spreadsheetreader.h"

#include <vector>

// A text file (.csv, .txt) as the reader's one sheet: every line a row (LF,
// CRLF or a lone CR ends a line; a last line may have no break), cut into
// cells at the separator. A byte order mark decides the encoding (UTF-8,
// UTF-16 or UTF-32, little or big endian); without one the file is UTF-8
// when its bytes are, or when they form UTF-8 letters at least as often as
// they break its rules in a line, else the Turkish Windows code page. A line
// that is no text in the file's encoding (a damaged byte) is undecodable: the
// survey names it, and its cells go nowhere. NUL characters are dropped: no
// cell holds one.
//
// The file is read in blocks, never whole: survey() is a first pass that
// decides the encoding and counts lines and cells (bounded by the options),
// scan() hands the lines on one by one.
namespace TextSheet {

struct Survey {
    qint64 lines = 0;
    qint64 cells = 0; // empty ones counted
    int widest = 0;   // cells of the longest line, empty ones counted
    bool utf8 = true; // decoded as Unicode, not the Turkish code page
    // The 0-based lines that are no text in the file's encoding, in order.
    std::vector<int> undecodedLines;
};

SpreadsheetReader::Failure survey(const QString &path, const SpreadsheetReader::TextOptions &text,
                                  const SpreadsheetReader::Options &limits, Survey *out);
// Every line in order, empty lines as empty rows; each row ends at its last
// cell holding a value, and an empty cell is a null QString. An undecodable
// line is passed over: its number is skipped. A sink that returns false stops
// the reading (Failure::None).
SpreadsheetReader::Failure scan(const QString &path, const SpreadsheetReader::TextOptions &text,
                                const SpreadsheetReader::Options &limits, bool utf8,
                                const SpreadsheetReader::RowSink &sink);
// The whole file as a table (both passes); an undecodable line is an empty
// row, and its number goes to undecodedLines.
SpreadsheetReader::Failure read(const QString &path, const SpreadsheetReader::TextOptions &text,
                                const SpreadsheetReader::Options &limits, SpreadsheetReader::Table *table,
                                std::vector<int> *undecodedLines);

} // namespace TextSheet

#pragma once

#include "core/sheets/spreadsheetreader.h"

#include <vector>

// A text file (.csv, .txt) as the reader's one sheet: every line a row (LF,
// CRLF or a lone CR ends a line; a last line may have no break), cut into
// cells at the separator. A byte order mark decides the encoding (UTF-8,
// UTF-16 or UTF-32, little or big endian). Without one the file is UTF-8 when
// every line of it is valid UTF-8 and none is only the code page's capitals
// followed by marks (ALİ’YE, KOÇ…), else it is the Turkish Windows code page, a
// Turkish PC's own, line by line: a line there that is valid UTF-8 holding
// letters a Turkish text has or words of another script (two files pasted
// together) is read as UTF-8,
// every other line in the code page, where every byte is a letter. Only in a
// file with a mark can a line be no text in the file's encoding (a damaged
// byte): it is undecodable, the survey names it, and its cells go nowhere.
// NUL characters are dropped: no cell holds one.
//
// The file is read in blocks, never whole: survey() is a first pass that
// decides the encoding and counts lines and cells (bounded by the options),
// scan() hands the lines on one by one.
namespace TextSheet {

struct Survey {
    qint64 lines = 0;
    qint64 cells = 0; // empty ones counted
    int widest = 0;   // cells of the longest line, empty ones counted
    // Every line read as Unicode; false: a file without a mark that is read
    // in the Turkish code page but for its lines that are plainly UTF-8.
    bool utf8 = true;
    // The 0-based lines that are no text in the encoding the file's mark
    // gives, in order.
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

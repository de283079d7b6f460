#pragma once

#include "core/sheets/spreadsheetreader.h"

#include <vector>

// A text file (.csv, .txt) as the reader's one sheet: every line a row, cut
// into cells at the separator. One grammar whatever wrote the file: a line
// ends at CR LF, LF or a lone CR (a last line may have no break), and with
// csvQuotes a whole quoted cell may hold separators and line breaks of any
// kind (LineCutter in textsheet.cpp).
//
// A byte order mark decides the encoding (UTF-8, UTF-16 or UTF-32, little or
// big endian). Without one the file is UTF-8 when every line of it is valid
// UTF-8 and none reads as Turkish text only in the Turkish Windows code page
// (LineBytes: KOÇ´UN, ALİ’YE); else it is read line by line: a line that is
// no UTF-8, or whose code page reading is the text, in the code page, a
// Turkish PC's own; a line whose UTF-8 reading is the text (two files pasted
// together) as UTF-8; and a line that is text either way by the lines around
// it that decided: those before and after it when they agree or only one side
// has any, and where they differ (the line where one pasted file meets the
// other) by its own bytes (LineBytes::codePageAtSeam). A file with the UTF-8
// mark is read the same way once a line of it is no UTF-8 (a file in the
// code page appended to it), its lines before the first that decided in UTF-8.
//
// A line holding a character no text holds in the reading chosen for it
// (half a surrogate pair in UTF-16 or UTF-32; a byte the code page leaves
// unassigned, as a DOS file's ü; a C1 control) is undecodable: the survey
// names it and its cells go nowhere, so nothing invisible is ever sent. NUL
// characters are dropped: no cell holds one. Nor does a byte order mark that
// begins a line (where a second file pasted on begins), whatever the
// encoding: a UTF-8 mark before a line of the code page is one too.
//
// The file is read in blocks, never whole, by one reader for every pass
// (where a block ends never changes what is read): survey() is a first pass
// that decides the encoding and counts lines and cells (bounded by the
// options), scan() hands the lines on one by one; glance() and scanUtf8()
// read a clean UTF-8 file as its bytes.
namespace TextSheet {

// A stretch of physical lines (0-based, as the bytes break them) whose lines
// that decide their encoding all decided alike.
struct DecidedRun {
    qint64 first = 0; // its first and last deciding line
    qint64 last = 0;
    bool utf8 = true;
};

// How the lines of a file in UTF-8 or the code page are read.
struct Decoding {
    bool wholeUtf8 = true; // every line as UTF-8
    // Else line by line; the runs of deciding lines, in order, decide the
    // lines that are text either way.
    std::vector<DecidedRun> runs;
    // The UTF-8 mark: lines before the first that decided are UTF-8.
    bool markedUtf8 = false;
};

struct Survey {
    qint64 lines = 0;
    qint64 cells = 0; // empty ones counted
    int widest = 0;   // cells of the longest line, empty ones counted
    Decoding decoding;
    // The 0-based lines that are undecodable in the reading chosen, in order.
    std::vector<int> undecodedLines;
};

SpreadsheetReader::Failure survey(const QString &path, const SpreadsheetReader::TextOptions &text,
                                  const SpreadsheetReader::Options &limits, Survey *out);
// The survey from the bytes alone, for a reader that needs only the reading
// and about how many lines there are: Settled when they settle it (no mark of
// UTF-16 or UTF-32, every line valid UTF-8 and read whole as UTF-8, no line
// undecodable in it, no line with an odd number of quotes where quotes make
// cells, and too few lines to reach the cell limit). Then decoding is what
// survey() decides and lines counts every line break (a quoted cell's, rare
// then, too), never fewer than survey() counts. Unsettled leaves the
// answer to survey(): a file in the code page, a damaged or missing one.
// Stopped: the options' stop was heard, and the reading ends there.
enum class Glance { Settled, Unsettled, Stopped };
Glance glance(const QString &path, const SpreadsheetReader::TextOptions &text,
            const SpreadsheetReader::Options &limits, Decoding *decoding, qint64 *lines);
// Every line in order, empty lines as empty rows; each row ends at its last
// cell holding a value, and an empty cell is a null QString. An undecodable
// line is passed over: its number is skipped. A sink that returns false stops
// the reading (Failure::None).
SpreadsheetReader::Failure scan(const QString &path, const SpreadsheetReader::TextOptions &text,
                                const SpreadsheetReader::Options &limits, const Decoding &decoding,
                                const SpreadsheetReader::RowSink &sink);
// The lines of a file that glance() settled, as scan() gives them but as
// the UTF-8 bytes of their cells, never decoded: a quoted cell without its
// quotes, the marks that begin lines and the NULs left out, a row ending at
// its last cell holding a value.
SpreadsheetReader::Failure scanUtf8(const QString &path, const SpreadsheetReader::TextOptions &text,
                                    const SpreadsheetReader::Options &limits,
                                    const SpreadsheetReader::Utf8RowSink &sink);
// The whole file as a table (both passes); an undecodable line is an empty
// row, and its number goes to undecodedLines.
SpreadsheetReader::Failure read(const QString &path, const SpreadsheetReader::TextOptions &text,
                                const SpreadsheetReader::Options &limits, SpreadsheetReader::Table *table,
                                std::vector<int> *undecodedLines);

} // namespace TextSheet

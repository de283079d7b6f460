#pragma once

#include "core/sheets/spreadsheetreader.h"

#include <QString>

#include <functional>
#include <vector>

// The table of a file that a send-from-file page reads: the first sheet of a
// workbook (its heading line never data) or every line of a text file, read
// by the import's own reader and grammar (TextSheet): a line ends at CR LF, LF
// or CR, and a whole quoted cell, given without its quotes, may hold the
// separator and line breaks, so no text of a message ever becomes a line.
//
struct SendFileTable
{
    enum class Outcome { Read, NothingFound, CannotOpen, EmptyTextFile };

    Outcome outcome = Outcome::Read;
    SpreadsheetReader::Table table;
    // A text file's lines that are no text in its encoding: empty rows in
    // the table, named to the user by reportUndecodedLines().
    std::vector<int> undecodedLines;

    static SendFileTable read(const QString &path, bool workbook, const SpreadsheetReader::TextOptions &text);

    // The same rows handed on one by one as they are read (a text file of a
    // million lines is never held whole): `lines`, when given, hears first how
    // many lines there are (a text file's may count a quoted cell's line
    // breaks too); `row` takes each data row and returns false to stop the
    // reading (the outcome is then Read, with the rows so far).
    // `stopped`, when given, is asked every few tens of milliseconds while the
    // file is read, a workbook's inflating too: true stops it the same way.
    struct Stream
    {
        std::function<void(qint64 lines)> lines;
        std::function<bool(QStringList &row)> row;
        // When given, a clean UTF-8 text file's rows come here instead of to
        // `row`, as the UTF-8 bytes of their cells (never decoded), the same
        // rows `row` would take.
        std::function<bool(const std::vector<QByteArrayView> &cells)> utf8Row;
        std::function<bool()> stopped;
    };
    static Outcome stream(const QString &path, bool workbook, const SpreadsheetReader::TextOptions &text,
                          const Stream &to, std::vector<int> *undecodedLines);
};

class Prompt;

// "Gözat" of the send-from-file pages: the open-file dialog filtered for a
// workbook or a text file. Returns the chosen file; the empty text when the
// dialog was cancelled or (after telling the user) the choice is not a file.
QString chooseSendFile(Prompt &prompt, bool workbook);

// Tells the user why a send-from-file found nothing to send (`outcome` is not Read).
void reportSendFileFailure(Prompt &prompt, SendFileTable::Outcome outcome);

// Names the lines of a text file that were left out as undecodable; says
// nothing when there is none.
void reportUndecodedLines(Prompt &prompt, const std::vector<int> &lines);

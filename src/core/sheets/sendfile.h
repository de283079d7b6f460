#pragma once

#include "core/sheets/spreadsheetreader.h"

#include <QString>

// The table of a file that a send-from-file page reads: the first sheet of a
// workbook (its heading line never data) or every line of a text file (in a
// file with CR LF breaks a lone LF inside a quoted cell is text of the cell).
//
// A workbook is read only as a workbook: a file of another kind, one that
// cannot be read, or a first sheet without data rows is NothingFound. A text
// file is read as text whatever its name: CannotOpen when it cannot be read,
// EmptyTextFile when it has no line at all.
struct SendFileTable
{
    enum class Outcome { Read, NothingFound, CannotOpen, EmptyTextFile };

    Outcome outcome = Outcome::Read;
    SpreadsheetReader::Table table;
    // A text file's lines that are no text in its encoding: empty rows in
    // the table, named to the user by reportUndecodedLines().
    std::vector<int> undecodedLines;

    static SendFileTable read(const QString &path, bool workbook, const SpreadsheetReader::TextOptions &text);
    // A text file's cell as the user wrote it: a cell in the exact quoted form
    // of a spreadsheet program's CSV (it begins and ends with a quote and
    // every quote inside is doubled) without its quoting, line breaks kept;
    // any other cell unchanged.
    static QString unquoted(const QString &cell);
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

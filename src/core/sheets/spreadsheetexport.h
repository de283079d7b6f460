#pragma once

#include "core/sheets/exportreplace.h"
#include "core/sheets/exportrows.h"
#include "core/sheets/workbookcheck.h"
#include "core/sheets/workbookwriter.h"

#include <QString>
#include <QStringList>

class Prompt;
class RecordSet;
class Shell;

// Every spreadsheet export of the program: a record set or rows read where the
// write runs go into a new .xlsx workbook (workbookwriter.h), checked
// (workbookcheck.h), in the place of the file the user chose (exportreplace.h),
// with the boxes that say how it went.

// Writes the rows of records into a new workbook at path, replacing a file
// already there only once the new one is complete (a failed or stopped export
// leaves the old file as it was and no part of the new one), headings[k]
// heading column k+1 (every element is written; record fields beyond the
// headings still get their columns). Shows nothing on success or when it was
// stopped (the wait box's job: "Vazgeç", the window closed, the program's
// end); a failure is shown in a critical box titled "Uyarı". Returns whether
// the file was written.
bool ExportToExcel(RecordSet &records, const QString &path, const QStringList &headings, Prompt &prompt,
                   const SpreadsheetExport::WaitBox &wait = {});
// The same, the rows opened by `rows` where the write runs.
bool ExportToExcel(const SpreadsheetExport::OpenRows &rows, const QString &path, const QStringList &headings,
                   Prompt &prompt, const SpreadsheetExport::WaitBox &wait = {});

// The same file, then the wait box closes, the completion box is shown and the
// file is opened in the desktop's spreadsheet viewer (none of it when stopped). Returns false when any
// step failed (its box has been shown), including opening the written file;
// `written` tells whether the file itself was written.
bool ExportToExcelAndShow(RecordSet &records, const QString &path, const QStringList &headings, Prompt &prompt,
                          Shell &shell, const SpreadsheetExport::WaitBox &wait = {}, bool *written = nullptr);
bool ExportToExcelAndShow(const SpreadsheetExport::OpenRows &rows, const QString &path, const QStringList &headings,
                          Prompt &prompt, Shell &shell, const SpreadsheetExport::WaitBox &wait = {},
                          bool *written = nullptr);

// The save dialog of every spreadsheet export: the full path chosen (".xlsx"
// added when the name has no extension, the name cut to what the file system
// takes), or the empty text when cancelled.
// It asks before a file is replaced and before a new one is made; a "Hayır"
// shows the dialog again.
QString GetExcelFileToSave(Prompt &prompt);

#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class Prompt;
class RecordSet;
class Shell;

// Writing a record set into a new .xlsx workbook: one sheet per 65,535 rows
// named Sayfa1, Sayfa2, ..., the headings in line 1 of every sheet and the rows
// from line 2 down, text always stored as text (never as a formula).
namespace SpreadsheetExport {

// Rows of one sheet under its heading line.
constexpr int RowsPerSheet = 65535;

// The name of the sheet at a 1-based position: "Sayfa1", "Sayfa2", ...
QString sheetName(int position);
// Number of sheets for a row count: at least one, even for no rows.
int sheetCount(qint64 rows);

// Whether the workbook at path came out whole: every part inflates to its end
// with a matching checksum, every XML part ends with its root element's closing
// tag, and there are exactly rowsPerSheet.size() worksheets, sheet k holding
// rowsPerSheet[k-1] row elements. The writer does not always notice a temporary
// file that was written short, and zips what it got as if it were all.
bool isWhole(const QString &path, const std::vector<qint64> &rowsPerSheet);

// What the wait box shows while an export runs; any may be left empty.
struct WaitBox {
    std::function<void(const QString &)> setStep; // its step line
    std::function<void()> close;                  // ExportToExcelAndShow closes it once the file is saved
    // Percent and speed (frmBekle::startProgressTimer): on once the counters are
    // set, off again after the first sheet's rows and never back on, so later
    // sheets show only their step lines.
    std::function<void()> startProgressTimer;
    std::function<void()> stopProgressTimer;
    // The counters the wait box reads (AppState's ProgressDone and ProgressTotal).
    qint32 *progressDone = nullptr;
    qint32 *progressTotal = nullptr;
};

// Writes the workbook (the file at path must no longer exist). Advances the wait
// box's done counter per row, against its total set to the row count. On failure
// returns false with a description of what went wrong in *description and the
// text of the step that failed in *step. A file that does not come out whole
// (isWhole) is removed and reported as not written.
// Leaves the record set's page size at 65,535 and its cursor after its last row.
bool writeWorkbook(RecordSet &records, const QString &path, const QStringList &headings,
                   const WaitBox &wait, QString *description, QString *step = nullptr);

} // namespace SpreadsheetExport

// Writes the rows of records into a new workbook at path, replacing a file
// already there only once the new one is complete (a failed export leaves the
// old file as it was), headings[k] heading column k+1 (every element is written;
// record fields beyond the headings still get their columns). Shows nothing on
// success; a failure is shown in a critical box titled "Uyarı". Returns whether
// the file was written.
bool ExportToExcel(RecordSet &records, const QString &path, const QStringList &headings, Prompt &prompt,
                   const SpreadsheetExport::WaitBox &wait = {});

// The same file, then the wait box closes, the completion box is shown and the
// file is opened in the desktop's spreadsheet viewer. Returns false when any
// step failed (its box has been shown), including opening the written file;
// `written` tells whether the file itself was written.
bool ExportToExcelAndShow(RecordSet &records, const QString &path, const QStringList &headings, Prompt &prompt,
                          Shell &shell, const SpreadsheetExport::WaitBox &wait = {}, bool *written = nullptr);

// The save dialog of every spreadsheet export: the full path chosen (".xlsx"
// added when the name has no extension), or the empty text when cancelled.
// It asks before a file is replaced and before a new one is made; a "Hayır"
// shows the dialog again.
QString GetExcelFileToSave(Prompt &prompt);

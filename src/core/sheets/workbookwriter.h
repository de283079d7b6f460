#pragma once

#include "core/sheets/exportrows.h"

#include <QString>
#include <QStringList>

#include <functional>

class RecordSet;
namespace OffThread {
class Job;
}

// Writing rows into a new .xlsx workbook: one sheet per 65,535 rows named
// Sayfa1, Sayfa2, ..., the headings in line 1 of every sheet and the rows from
// line 2 down, text always stored as text (never as a formula).
namespace SpreadsheetExport {

// Rows of one sheet under its heading line.
constexpr int RowsPerSheet = 65535;

// The name of the sheet at a 1-based position: "Sayfa1", "Sayfa2", ...
QString sheetName(int position);
// Number of sheets for a row count: at least one, even for no rows.
int sheetCount(qint64 rows);

// The texts of the steps a failure box names.
QString stepWriting();   // writing rows (or making the file)
QString stepHeadings();  // the headings and the workbook's assembly
QString stepChecking();  // reading back what was written
// What a temporary file that cannot be made is said as.
QString temporaryFileFailed();

// The steps of an export, each reached once per export (the sheet steps once
// per sheet), in this order, up to the last one that changes the user's file.
// A stop is heard at every one of them, and within the long ones.
enum class Step {
    OpenRows,      // the rows opened where they are read (a sort may run first)
    SheetRows,     // a sheet's rows written ("Sayfa N kayıtları oluşturuluyor...")
    SheetSaved,    // a sheet's columns fitted ("Sayfa N kaydediliyor...")
    SheetNames,    // "Sayfa adları oluşturuluyor..."
    SheetHeadings, // "Sayfa başlık bilgileri ekleniyor..."
    Assembly,      // the sheets zipped into the workbook (seconds at a million rows)
    Check,         // the written workbook read back (isWhole)
    Replace,       // the new file put in the place of the old one
};

// What the wait box shows while an export runs; any may be left empty.
struct WaitBox {
    std::function<void(const QString &)> setStep; // its step line
    std::function<void()> close;                  // ExportToExcelAndShow closes it once the file is saved
    // Percent and speed (frmBekle::startProgressTimer): on once the counters are
    // set, off again after the first sheet's rows and never back on, so later
    // sheets show only their step lines.
    std::function<void()> startProgressTimer;
    std::function<void()> stopProgressTimer;
    // The counters the wait box reads (AppState's ProgressDone and ProgressTotal,
    // or counters of the caller's when the write runs on another thread: they
    // are then written as atomics).
    qint32 *progressDone = nullptr;
    qint32 *progressTotal = nullptr;
    // Runs the write (reading the rows included) on a runner
    // (OffThread::Runner), handing it the runner's job, and returns once it is
    // done; left empty, the write runs where it is called, with a job nothing
    // stops. setStep and the timer calls above are then made on the thread that
    // writes. The job's stop is the export's only stop ("Vazgeç", closing the
    // window, the program's end all come to it): the write ends within a few
    // hundred rows or a moment of its assembly, its file removed, the old one
    // kept, and nothing is shown.
    std::function<void(const std::function<void(OffThread::Job &)> &)> run;
    // Whether that runner's job was told to stop, asked where the export was
    // started once `run` returned (the runner's stopRequested()): asked again
    // just before the new file replaces the old one.
    std::function<bool()> stopped;
};

// Every export tells `watcher` of each step as it begins, on the thread that
// runs it (Step::Replace on the one that started the export), before the step
// looks at the stop: for a watcher that stops an export at a chosen step (a
// test does). One watcher for the process, none when empty; set while no
// export runs.
void watchSteps(std::function<void(Step)> watcher);
// What an export calls as a step begins.
void reachStep(Step step);

// Writes the workbook (the file at path must no longer exist), a row at a time
// as `rows` gives them. Advances the wait box's done counter per row, against
// its total set to the row count. On failure returns false with a description
// of what went wrong in *description and the text of the step that failed in
// *step; the descriptions name the file as `shownPath` (the path itself when
// empty). A file that does not come out whole (isWhole) is removed and
// reported as not written. Stopped by `job` (at any step up to the end of the
// check), it removes what it wrote and returns false with an empty description.
bool writeWorkbook(RowSource &rows, const QString &path, const QStringList &headings, const WaitBox &wait,
                   OffThread::Job &job, QString *description, QString *step = nullptr,
                   const QString &shownPath = {});
// The same for a record set's view, where it is called, with a job nothing
// stops. Leaves the record set's page size at 65,535 and its cursor after its
// last row.
bool writeWorkbook(RecordSet &records, const QString &path, const QStringList &headings,
                   const WaitBox &wait, QString *description, QString *step = nullptr);

// A record set exported is left as a caller that walked it page by page would
// find it: page size 65,535, cursor after its last row.
void leaveAtEnd(RecordSet &records);

} // namespace SpreadsheetExport

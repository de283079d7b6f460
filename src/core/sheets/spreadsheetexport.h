#pragma once

#include "core/db/recordset.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class Prompt;
class Shell;
namespace Db {
class SideStop;
}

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

// The longest file name the file systems take, in bytes of its UTF-8 form.
constexpr int MaxNameBytes = 255;

// `name` cut to at most maxBytes bytes of UTF-8, its extension (from the last
// dot on, when there is a base before it) kept whole and the base cut at a
// letter's edge (never inside a character a user sees as one).
QString fitFileName(const QString &name, int maxBytes = MaxNameBytes);

// Rows handed to the writer one at a time, read only as they are asked for:
// an export never holds more than the row it writes.
class RowSource
{
public:
    virtual ~RowSource() = default;
    virtual int fieldCount() const = 0;
    // How many rows there are to come in all, for the wait box's count.
    virtual qint64 rowCount() const = 0;
    // The next row into `row`; false at the end, or when reading failed (error()).
    virtual bool next(RecordSet::Row &row) = 0;
    // Why the rows ended early; empty at their true end.
    virtual QString error() const { return {}; }
};

// The view of a record set, in its order.
class RecordSetRows final : public RowSource
{
public:
    explicit RecordSetRows(const RecordSet &records) : m_records(records) {}
    int fieldCount() const override { return m_records.fieldCount(); }
    qint64 rowCount() const override { return m_records.recordCount(); }
    bool next(RecordSet::Row &row) override;

private:
    const RecordSet &m_records;
    int m_next = 0;
};

// The rows of a query as it steps through them (positioned before its first
// row, forward only); `adjust`, when given, turns each row's values into what
// the sheet shows.
class QueryRows final : public RowSource
{
public:
    QueryRows(QSqlQuery query, qint64 rows, std::function<void(RecordSet::Row &)> adjust = {});
    int fieldCount() const override { return m_fields; }
    qint64 rowCount() const override { return m_rows; }
    bool next(RecordSet::Row &row) override;
    QString error() const override { return m_error; }

private:
    QSqlQuery m_query;
    qint64 m_rows;
    int m_fields;
    std::function<void(RecordSet::Row &)> m_adjust;
    QString m_error;
};

// Opens the rows of an export where they are to be read (on the thread that
// writes); null with the reason in *why when they cannot be read.
using OpenRows = std::function<std::unique_ptr<RowSource>(QString *why)>;

// Rows read where the write runs, through a read-only connection of their own
// to the program's data at `databasePath` (Db::SideConnection, `stop` ends its
// statement): `countSql` gives their number, `selectSql` the rows, both with
// `binds`.
OpenRows sideRows(const QString &databasePath, const QString &purpose, std::shared_ptr<Db::SideStop> stop,
                  const QString &countSql, const QString &selectSql, const QVariantList &binds = {},
                  std::function<void(RecordSet::Row &)> adjust = {});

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
    // Runs the write (reading the rows included) and returns once it is done;
    // left empty, the write runs where it is called. setStep and the timer
    // calls above are then made on the thread that writes.
    std::function<void(const std::function<void()> &)> run;
    // Whether the user asked to stop: the write ends within a few hundred rows,
    // its file removed, and nothing is shown.
    std::function<bool()> stopped;
};

// Writes the workbook (the file at path must no longer exist), a row at a time
// as `rows` gives them. Advances the wait box's done counter per row, against
// its total set to the row count. On failure returns false with a description
// of what went wrong in *description and the text of the step that failed in
// *step; the descriptions name the file as `shownPath` (the path itself when
// empty). A file that does not come out whole (isWhole) is removed and
// reported as not written. Stopped by the wait box, it returns false with an
// empty description.
bool writeWorkbook(RowSource &rows, const QString &path, const QStringList &headings, const WaitBox &wait,
                   QString *description, QString *step = nullptr, const QString &shownPath = {});
// The same for a record set's view. Leaves the record set's page size at
// 65,535 and its cursor after its last row.
bool writeWorkbook(RecordSet &records, const QString &path, const QStringList &headings,
                   const WaitBox &wait, QString *description, QString *step = nullptr);

} // namespace SpreadsheetExport

// Writes the rows of records into a new workbook at path, replacing a file
// already there only once the new one is complete (a failed or stopped export
// leaves the old file as it was and no part of the new one), headings[k]
// heading column k+1 (every element is written; record fields beyond the
// headings still get their columns). Shows nothing on success or when the user
// stopped it; a failure is shown in a critical box titled "Uyarı". Returns
// whether the file was written.
bool ExportToExcel(RecordSet &records, const QString &path, const QStringList &headings, Prompt &prompt,
                   const SpreadsheetExport::WaitBox &wait = {});
// The same, the rows opened by `rows` where the write runs.
bool ExportToExcel(const SpreadsheetExport::OpenRows &rows, const QString &path, const QStringList &headings,
                   Prompt &prompt, const SpreadsheetExport::WaitBox &wait = {});

// The same file, then the wait box closes, the completion box is shown and the
// file is opened in the desktop's spreadsheet viewer. Returns false when any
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

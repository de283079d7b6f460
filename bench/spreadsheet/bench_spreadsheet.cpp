// Export of 100,000 rows x 23 columns to .xlsx and reading them back, with
// time and peak memory of each step. The export is set against a bare loop
// handing the same cells straight to libxlsxwriter (no fitting, escaping,
// progress or checking of the file); goal: at most 2x the bare loop.
//
//   bench_spreadsheet                 write to a temporary file, read it back
//   bench_spreadsheet --write FILE    only write FILE (kept)
//   bench_spreadsheet --read FILE     only read FILE (every sheet)
//   bench_spreadsheet --stop          how soon a stop ends an export over an
//                                     existing file, at each long step (rows,
//                                     the workbook's assembly, the check),
//                                     set against the step's own length
//   --rows N                          rows to write (default 100000)

#include "peakmemory.h"
#include "core/platform/prompt.h"
#include "core/db/recordset.h"
#include "core/sheets/spreadsheetexport.h"
#include "core/platform/offthread.h"
#include "core/sheets/spreadsheetreader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

using PeakMemory::peakMiB;
using PeakMemory::resetPeak;

namespace {

constexpr int columns = 23;

RecordSet makeRows(int rows)
{
    RecordSet records;
    for (int c = 0; c < columns; ++c)
        records.appendField(QStringLiteral("Alan%1").arg(c + 1));
    static const char *names[] = {"Ayşe", "Mehmet", "Çağrı", "İlknur", "Şükrü", "Gülşen", "Ömer", "Işıl"};
    static const char *cities[] = {"İstanbul", "Ankara", "İzmir", "Muğla", "Çanakkale", "Şanlıurfa"};
    for (int r = 0; r < rows; ++r) {
        RecordSet::Row row;
        row.reserve(columns);
        row << QStringLiteral("53%1").arg(r, 8, 10, QLatin1Char('0'));
        row << QString::fromUtf8(names[r % 8]) << QStringLiteral("Yılmaz%1").arg(r % 97);
        row << QStringLiteral("Atatürk Cad. No:%1 Kat:%2").arg(r % 300).arg(r % 9);
        row << QString::fromUtf8(cities[r % 6]);
        row << QStringLiteral("0212%1").arg(r % 10000000, 7, 10, QLatin1Char('0')) << QString();
        row << QStringLiteral("kisi%1@ornek.com.tr").arg(r);
        row << QStringLiteral("%1%2%3").arg(r % 28 + 1, 2, 10, QLatin1Char('0')).arg(r % 12 + 1, 2, 10, QLatin1Char('0')).arg(1950 + r % 50);
        row << QString();
        for (int c = 10; c < 20; ++c)
            row << QStringLiteral("Değer %1-%2").arg(c).arg(r % 1000);
        row << qlonglong(r) << double(r) / 4.0 << QStringLiteral("=1+%1").arg(r % 10);
        records.appendRow(row);
    }
    return records;
}

// The same rows through libxlsxwriter alone; milliseconds, or -1 on failure.
double bareLoop(const RecordSet &records, const QStringList &headings, const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    QByteArray tmpdir = QFile::encodeName(QFileInfo(path).absolutePath());
    options.tmpdir = tmpdir.data();
    lxw_workbook *workbook = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    const int total = records.recordCount();
    lxw_worksheet *sheet = nullptr;
    for (int r = 0; r < total; ++r) {
        const int line = r % SpreadsheetExport::RowsPerSheet;
        if (line == 0) {
            sheet = workbook_add_worksheet(workbook, nullptr);
            for (int c = 0; c < headings.size(); ++c)
                worksheet_write_string(sheet, 0, lxw_col_t(c), headings.at(c).toUtf8().constData(), nullptr);
        }
        const RecordSet::Row &row = records.row(r);
        for (int c = 0; c < row.size(); ++c) {
            const QVariant &v = row.at(c);
            if (v.typeId() == QMetaType::QString) {
                const QString text = v.toString();
                if (!text.isEmpty())
                    worksheet_write_string(sheet, lxw_row_t(line + 1), lxw_col_t(c), text.toUtf8().constData(), nullptr);
            } else if (!v.isNull()) {
                worksheet_write_number(sheet, lxw_row_t(line + 1), lxw_col_t(c), v.toDouble(), nullptr);
            }
        }
    }
    if (workbook_close(workbook) != LXW_NO_ERROR)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

bool writeFile(const QString &path, int rows)
{
    RecordSet records = makeRows(rows);
    QStringList headings;
    for (int c = 0; c < columns; ++c)
        headings << records.field(c).name;

    const QString barePath = path + QStringLiteral(".bare.xlsx");
    const double bare = bareLoop(records, headings, barePath);
    QFile::remove(barePath);
    if (bare < 0) {
        std::fprintf(stderr, "bare loop failed\n");
        return false;
    }
    resetPeak();
    const double base = peakMiB();
    QElapsedTimer timer;
    timer.start();
    ScriptedPrompt prompt;
    qint32 done = 0;
    qint32 total = 0;
    SpreadsheetExport::WaitBox wait;
    wait.progressDone = &done;
    wait.progressTotal = &total;
    if (!ExportToExcel(records, path, headings, prompt, wait)) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(prompt.texts().join(QLatin1Char('\n'))));
        return false;
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    std::printf("export: %d rows x %d columns in %.3f s, file %.1f MB, peak memory %.1f MiB (%.1f MiB above the rows held)\n",
                rows, columns, ms / 1000.0, QFile(path).size() / 1e6, peakMiB(), peakMiB() - base);
    std::printf("export against the bare loop: bare %.0f ms, export %.0f ms, ratio %.2f (goal <= 2)\n", bare, ms,
                ms / bare);
    return done == rows;
}

// Reads every sheet twice: its rows as they are read (as the import takes
// them, and as openpyxl's read-only mode gives them), then as whole tables (as
// the send-from-file page takes them). The comparison goes by the first.
bool readFile(const QString &path)
{
    resetPeak();
    double base = peakMiB();
    QElapsedTimer timer;
    timer.start();
    SpreadsheetReader reader;
    if (!reader.open(path)) {
        std::fprintf(stderr, "read failed: %s\n", qPrintable(reader.errorText()));
        return false;
    }
    qint64 rows = 0;
    qint64 cells = 0;
    for (int s = 0; s < reader.sheetNames().size(); ++s) {
        int last = 0;
        const bool read = reader.readRows(s, [&](int line, QStringList &row) {
            if (line == 0)
                return true; // the heading line, as a table keeps it apart
            rows += line - last; // lines without a value count as rows, as in a table
            last = line;
            for (const QString &cell : std::as_const(row))
                cells += cell.isNull() ? 0 : 1;
            return true;
        });
        if (!read) {
            std::fprintf(stderr, "read failed: %s\n", qPrintable(reader.errorText()));
            return false;
        }
    }
    const qint64 streamedMs = timer.elapsed();
    std::printf("read, rows as they come: %lld rows, %lld filled cells in %d sheet(s) in %.3f s, peak memory %.1f MiB "
                "(%.1f MiB above start)\n",
                rows, cells, int(reader.sheetNames().size()), streamedMs / 1000.0, peakMiB(), peakMiB() - base);

    resetPeak();
    base = peakMiB();
    timer.restart();
    rows = 0;
    cells = 0;
    for (int s = 0; s < reader.sheetNames().size(); ++s) {
        SpreadsheetReader::Table table;
        if (!reader.readSheet(s, &table)) {
            std::fprintf(stderr, "read failed: %s\n", qPrintable(reader.errorText()));
            return false;
        }
        rows += table.rows.size();
        for (const QStringList &row : std::as_const(table.rows))
            for (const QString &cell : row)
                cells += cell.isNull() ? 0 : 1;
    }
    const qint64 ms = timer.elapsed();
    std::printf("read, whole tables: %lld rows, %lld filled cells in %d sheet(s) in %.3f s, peak memory %.1f MiB "
                "(%.1f MiB above start)\n",
                rows, cells, int(reader.sheetNames().size()), ms / 1000.0, peakMiB(), peakMiB() - base);
    std::printf("read seconds: %.3f\n", streamedMs / 1000.0);
    return true;
}

// One export over an existing file on a runner, as the program's wait box runs
// it, `measured` timed from its beginning to the next step's. With `stopAfterMs`
// >= 0 the runner is told to stop that long into the step, and what is timed is
// how soon the call came back once told. Whether the old file was kept (stopped)
// or replaced (not stopped) as it should be.
bool exportOnce(const RecordSet &source, const QStringList &headings, const QString &path,
                SpreadsheetExport::Step measured, int stopAfterMs, double *ms)
{
    using Step = SpreadsheetExport::Step;
    RecordSet records = source;
    {
        QFile old(path);
        if (!old.open(QIODevice::WriteOnly) || old.write("eski") != 4)
            return false;
    }
    const Step next = measured == Step::SheetRows ? Step::SheetSaved
                      : measured == Step::Assembly ? Step::Check
                                                   : Step::Replace;
    OffThread::Runner runner;
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> began = -1;
    std::atomic<qint64> ended = -1;
    qint64 told = -1;
    SpreadsheetExport::watchSteps([&](Step s) {
        if (s == measured && began < 0) {
            began = clock.nsecsElapsed();
            if (stopAfterMs >= 0)
                QMetaObject::invokeMethod(&runner, [&] {
                    QTimer::singleShot(stopAfterMs, &runner, [&] {
                        told = clock.nsecsElapsed();
                        runner.requestStop();
                    });
                });
        }
        if (s == next && ended < 0)
            ended = clock.nsecsElapsed();
    });
    SpreadsheetExport::WaitBox wait;
    wait.run = [&runner](const OffThread::Runner::Work &work) {
        runner.start(work);
        runner.wait();
    };
    wait.stopped = [&runner] { return runner.stopRequested(); };
    ScriptedPrompt prompt;
    const bool written = ExportToExcel(records, path, headings, prompt, wait);
    const qint64 back = clock.nsecsElapsed();
    SpreadsheetExport::watchSteps({});
    QFile kept(path);
    const bool oldKept = kept.open(QIODevice::ReadOnly) && kept.readAll() == "eski";
    if (stopAfterMs < 0) {
        *ms = (ended - began) / 1e6;
        return written && !oldKept;
    }
    *ms = told < 0 ? -1.0 : (back - told) / 1e6;
    return !written && oldKept && told >= 0;
}

bool stopTimings(int rows)
{
    using Step = SpreadsheetExport::Step;
    RecordSet records = makeRows(rows);
    QStringList headings;
    for (int c = 0; c < columns; ++c)
        headings << records.field(c).name;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.xlsx"));
    bool ok = true;
    const struct {
        Step step;
        const char *name;
    } steps[] = {{Step::SheetRows, "the first sheet's rows"},
                 {Step::Assembly, "the workbook's assembly (\"Sayfa adları oluşturuluyor...\")"},
                 {Step::Check, "the check of the written zip"}};
    std::printf("a stop during an export of %d rows x %d columns over an existing file:\n", rows, columns);
    for (const auto &s : steps) {
        double stepMs = 0;
        double backMs = 0;
        if (!exportOnce(records, headings, path, s.step, -1, &stepMs)) {
            std::fprintf(stderr, "the unstopped export failed\n");
            return false;
        }
        const int after = std::max(1, int(stepMs / 3));
        const bool kept = exportOnce(records, headings, path, s.step, after, &backMs);
        std::printf("  %s: %.0f ms unstopped; stopped %d ms into it, the call back %.1f ms after the stop, "
                    "old file %s\n",
                    s.name, stepMs, after, backMs, kept ? "kept" : "LOST");
        ok = ok && kept;
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int rows = 100000;
    if (const qsizetype i = args.indexOf(QStringLiteral("--rows")); i > 0 && i + 1 < args.size())
        rows = args.at(i + 1).toInt();
    if (const qsizetype i = args.indexOf(QStringLiteral("--write")); i > 0 && i + 1 < args.size())
        return writeFile(args.at(i + 1), rows) ? 0 : 1;
    if (const qsizetype i = args.indexOf(QStringLiteral("--read")); i > 0 && i + 1 < args.size())
        return readFile(args.at(i + 1)) ? 0 : 1;
    if (args.contains(QStringLiteral("--stop")))
        return stopTimings(rows) ? 0 : 1;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.xlsx"));
    return writeFile(path, rows) && readFile(path) ? 0 : 1;
}

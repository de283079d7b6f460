#include "core/sheets/workbookwriter.h"

#include "core/db/recordset.h"
#include "core/platform/offthread.h"
#include "core/sheets/workbookcheck.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QTime>

#include <xlsxwriter.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace {

QString notWritten(const QString &path)
{
    return QStringLiteral("\"%1\" dosyası yazılamadı. Diskte yer kalmamış olabilir.").arg(QDir::toNativeSeparators(path));
}

// Excel refuses longer cell texts.
constexpr int maxCellText = 32767;
constexpr double maxColumnWidth = 255.0;
// The wait box repaints from the event loop; letting it run every row would
// cost more than the writing itself.
constexpr int rowsPerYield = 256;

// Only the GUI thread's loop is turned: a write on a thread of its own leaves
// the window to the loop that waits for it.
void yieldToEventLoop()
{
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        QCoreApplication::processEvents();
}

// One of the wait box's counters, set as an atomic: the box reads it on the
// GUI thread while a write on another thread advances it.
class Counter
{
public:
    explicit Counter(qint32 *value) : m_value(value) {}
    void set(qint64 v)
    {
        if (m_value)
            std::atomic_ref<qint32>(*m_value).store(qint32(std::clamp<qint64>(v, 0, std::numeric_limits<qint32>::max())),
                                                    std::memory_order_relaxed);
    }

private:
    qint32 *m_value;
};

void showStep(const SpreadsheetExport::WaitBox &wait, const QString &text)
{
    if (wait.setStep)
        wait.setStep(text);
    yieldToEventLoop();
}

QString describe(lxw_error error, const QString &path)
{
    const QString file = QDir::toNativeSeparators(path);
    switch (error) {
    case LXW_ERROR_CREATING_XLSX_FILE:
        return QStringLiteral("\"%1\" dosyası oluşturulamadı. Klasör bulunamadı ya da yazma izniniz yok.").arg(file);
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return QStringLiteral("Geçici dosya oluşturulamadı. Geçici klasörde yer kalmamış ya da yazma izniniz olmayabilir.");
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("Bellek yetersiz.");
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
        return notWritten(path);
    default:
        return QStringLiteral("Veri aktarımı sırasında hata oluştu (%1).").arg(QString::fromUtf8(lxw_strerror(error)));
    }
}

// A workbook abandoned half-way is freed without writing anything. Freeing it
// leaves each sheet's temporary file open, and the disk space its rows took
// taken, until the program ends: those are closed first.
struct WorkbookFree {
    void operator()(lxw_workbook *wb) const
    {
        lxw_worksheet *sheet = nullptr;
        LXW_FOREACH_WORKSHEET(sheet, wb)
        {
            if (sheet->optimize_tmpfile) {
                std::fclose(sheet->optimize_tmpfile);
                sheet->optimize_tmpfile = nullptr;
            }
        }
        lxw_workbook_free(wb);
    }
};
using WorkbookPtr = std::unique_ptr<lxw_workbook, WorkbookFree>;

lxw_datetime toLxw(const QDate &d, const QTime &t)
{
    lxw_datetime out{};
    out.year = d.year();
    out.month = d.month();
    out.day = d.day();
    out.hour = t.hour();
    out.min = t.minute();
    out.sec = t.second() + t.msec() / 1000.0;
    return out;
}

// Writes one sheet: headings in line 1, its rows from line 2, widths fitted to
// what it holds. Cells of one line must be written before the next line
// (constant-memory mode streams the sheet to disk as it goes).
class SheetWriter
{
public:
    SheetWriter(lxw_worksheet *sheet, int columns, lxw_format *dateFormat, lxw_format *dateTimeFormat)
        : m_sheet(sheet), m_widths(std::size_t(std::max(columns, 0)), 0.0), m_date(dateFormat),
          m_dateTime(dateTimeFormat)
    {
    }

    lxw_error writeText(lxw_row_t row, lxw_col_t col, const QString &value)
    {
        QString text = value.size() > maxCellText ? value.left(maxCellText) : value;
        if (text.isEmpty())
            return LXW_NO_ERROR;
        fit(col, text.size());
        // The writer escapes control characters as _xHHHH_ but leaves a text
        // that already reads like such an escape alone, and spreadsheet
        // programs would decode it: its underscore is escaped in turn.
        if (text.contains(u"_x")) {
            static const QRegularExpression escapeLike(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
            text.replace(escapeLike, QStringLiteral("_x005F_\\1"));
        }
        noteLine(row);
        return worksheet_write_string(m_sheet, row, col, text.toUtf8().constData(), nullptr);
    }

    lxw_error writeValue(lxw_row_t row, lxw_col_t col, const QVariant &value)
    {
        if (value.isNull())
            return LXW_NO_ERROR;
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Double:
        case QMetaType::Float: {
            const double number = value.toDouble();
            if (!std::isfinite(number))
                return writeText(row, col, value.toString());
            fit(col, QString::number(number, 'g', 15).size());
            noteLine(row);
            return worksheet_write_number(m_sheet, row, col, number, nullptr);
        }
        case QMetaType::Bool:
            fit(col, 5);
            noteLine(row);
            return worksheet_write_boolean(m_sheet, row, col, value.toBool() ? 1 : 0, nullptr);
        case QMetaType::QDate: {
            const QDate d = value.toDate();
            if (!d.isValid())
                return LXW_NO_ERROR;
            lxw_datetime dt = toLxw(d, QTime(0, 0));
            fit(col, 10);
            noteLine(row);
            return worksheet_write_datetime(m_sheet, row, col, &dt, m_date);
        }
        case QMetaType::QDateTime: {
            const QDateTime moment = value.toDateTime();
            if (!moment.isValid())
                return LXW_NO_ERROR;
            lxw_datetime dt = toLxw(moment.date(), moment.time());
            fit(col, 19);
            noteLine(row);
            return worksheet_write_datetime(m_sheet, row, col, &dt, m_dateTime);
        }
        default:
            return writeText(row, col, value.toString());
        }
    }

    // Excel's own fitting gives a column about one character more than its widest text.
    lxw_error fitColumns()
    {
        for (std::size_t c = 0; c < m_widths.size(); ++c) {
            if (m_widths[c] <= 0)
                continue;
            const double width = std::min(m_widths[c] + 1.0, maxColumnWidth);
            if (lxw_error e = worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), width, nullptr))
                return e;
        }
        return LXW_NO_ERROR;
    }

    // Lines that got at least one cell: the writer makes a row element for
    // each of them and for no other.
    qint64 lines() const { return m_lines; }

private:
    void noteLine(lxw_row_t row)
    {
        if (m_lines == 0 || row != m_lastLine) {
            ++m_lines;
            m_lastLine = row;
        }
    }

    void fit(lxw_col_t col, qsizetype chars)
    {
        if (col < m_widths.size() && double(chars) > m_widths[col])
            m_widths[col] = double(chars);
    }

    lxw_worksheet *m_sheet;
    std::vector<double> m_widths;
    lxw_format *m_date;
    lxw_format *m_dateTime;
    qint64 m_lines = 0;
    lxw_row_t m_lastLine = 0;
};

// The sheets' rows wait in temporary files of their own until the workbook is
// assembled, which the library does in one call that takes seconds at a
// million rows and looks at nothing meanwhile. A stop during that call empties
// those files through descriptors of our own (the library's handles stay as
// they are): the library then finds nothing more to copy. The sheet it is
// zipping at that moment (seconds for 65,535 long rows) it reads from a file of
// its own, which we cannot reach; so the stop also turns the library's handle
// on the workbook into one whose every write fails (/dev/full): its next write
// fails, the call ends at once with an error, and what it made is removed
// after it. The workbook is a temporary beside the user's file, so nothing of
// the user's is touched.
class AssemblyStop
{
public:
    AssemblyStop(lxw_workbook *workbook, const QString &path, OffThread::Job &job)
        : m_job(job), m_workbook(QFile::encodeName(QFileInfo(path).canonicalFilePath()))
    {
        lxw_worksheet *sheet = nullptr;
        LXW_FOREACH_WORKSHEET(sheet, workbook)
        {
            if (!sheet->optimize_tmpfile)
                continue;
            // The line the library still holds goes to the file now, so that
            // nothing is written there once it may have been emptied.
            lxw_worksheet_write_single_row(sheet);
            std::fflush(sheet->optimize_tmpfile);
            const int own = ::dup(fileno(sheet->optimize_tmpfile));
            if (own >= 0)
                m_files.push_back(own);
        }
        m_job.setStopAction([this] {
            for (int file : m_files)
                (void)::ftruncate(file, 0);
            failWrites();
        });
    }
    ~AssemblyStop()
    {
        m_job.setStopAction({});
        for (int file : m_files)
            ::close(file);
    }
    AssemblyStop(const AssemblyStop &) = delete;
    AssemblyStop &operator=(const AssemblyStop &) = delete;

private:
    // Every descriptor of the process open for writing on the workbook (the
    // library's, once it has opened it) made to write to /dev/full.
    void failWrites() const
    {
        if (m_workbook.isEmpty())
            return;
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (full < 0)
            return;
        if (DIR *open = ::opendir("/proc/self/fd")) {
            const int listing = ::dirfd(open);
            while (const dirent *entry = ::readdir(open)) {
                bool number = false;
                const int fd = QByteArray(entry->d_name).toInt(&number);
                if (!number || fd == listing || fd == full)
                    continue;
                char target[4096];
                const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
                const ssize_t length = ::readlink(link.constData(), target, sizeof target);
                if (length <= 0 || QByteArray(target, length) != m_workbook)
                    continue;
                const int flags = ::fcntl(fd, F_GETFL);
                if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY)
                    ::dup3(full, fd, O_CLOEXEC);
            }
            ::closedir(open);
        }
        ::close(full);
    }

    OffThread::Job &m_job;
    std::vector<int> m_files;
    QByteArray m_workbook; // its canonical path
};

} // namespace

namespace SpreadsheetExport {

namespace {
std::function<void(Step)> stepWatcher;
} // namespace

void watchSteps(std::function<void(Step)> watcher)
{
    stepWatcher = std::move(watcher);
}

void reachStep(Step step)
{
    if (stepWatcher)
        stepWatcher(step);
}

QString sheetName(int position)
{
    return QStringLiteral("Sayfa") + QString::number(position);
}

int sheetCount(qint64 rows)
{
    return rows <= 0 ? 1 : int((rows + RowsPerSheet - 1) / RowsPerSheet);
}

QString stepWriting()
{
    return QStringLiteral(
        "Bilgisayarınızda, uygulmayı destekleyen Excel programı kurulu olmadığından veri aktarım işlemi yapılamıyor");
}

QString stepHeadings()
{
    return QStringLiteral("Başlık bilgileri oluşturulamadı");
}

QString stepChecking()
{
    return QStringLiteral("Excel dosyası okunamıyor. Dosya bozulmuş ya da silinmiş olabilir");
}

QString temporaryFileFailed()
{
    return describe(LXW_ERROR_CREATING_TMPFILE, {});
}

bool writeWorkbook(RowSource &rows, const QString &path, const QStringList &headings, const WaitBox &wait,
                   OffThread::Job &job, QString *description, QString *step, const QString &shownPath)
{
    const QString shown = shownPath.isEmpty() ? path : shownPath;
    auto setStep = [step](const QString &text) {
        if (step)
            *step = text;
    };
    auto fail = [&](lxw_error error) {
        if (description)
            *description = describe(error, shown);
        return false;
    };
    auto stopped = [&] {
        if (!job.stopped())
            return false;
        if (description)
            description->clear();
        return true;
    };
    // A step begun: its watcher told, then the stop looked at.
    auto reach = [&](Step s) {
        reachStep(s);
        return !stopped();
    };

    setStep(stepWriting());
    const qint64 total = rows.rowCount();
    Counter done(wait.progressDone);
    Counter(wait.progressTotal).set(total);
    done.set(0);
    if (wait.startProgressTimer)
        wait.startProgressTimer();

    const int fields = rows.fieldCount();
    const int columns = std::max<int>(fields, int(headings.size()));

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // one row in memory at a time, whatever the row count
    // The sheets go through temporary files (removed as soon as they are made,
    // so none is left behind) beside the workbook rather than in /tmp: the disk
    // they fill is the one the workbook is written to.
    QByteArray tmpdir = QFile::encodeName(QFileInfo(path).absolutePath());
    options.tmpdir = tmpdir.data();
    const QByteArray nativePath = QFile::encodeName(path);
    WorkbookPtr workbook(workbook_new_opt(nativePath.constData(), &options));
    if (!workbook)
        return fail(LXW_ERROR_MEMORY_MALLOC_FAILED);

    lxw_format *dateFormat = workbook_add_format(workbook.get());
    format_set_num_format(dateFormat, "dd.mm.yyyy");
    lxw_format *dateTimeFormat = workbook_add_format(workbook.get());
    format_set_num_format(dateTimeFormat, "dd.mm.yyyy hh:mm:ss");

    auto readFailed = [&] {
        if (stopped()) // the stop ended the statement the rows came from
            return false;
        if (description)
            *description = QStringLiteral("Kayıtlar okunamadı. %1").arg(rows.error());
        return false;
    };
    // One row read ahead: a sheet is only begun for rows that are there.
    RecordSet::Row row;
    bool more = rows.next(row);
    if (!more && !rows.error().isEmpty())
        return readFailed();

    // Sheets are added as the rows reach them; a sheet's rows go to its own
    // temporary file, in order, as they are written.
    std::vector<qint64> rowsPerSheet;
    qint64 written = 0;
    for (int k = 1; k == 1 || more; ++k) {
        lxw_worksheet *ws = workbook_add_worksheet(workbook.get(), sheetName(k).toUtf8().constData());
        if (!ws)
            return fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
        SheetWriter writer(ws, columns, dateFormat, dateTimeFormat);
        showStep(wait, QStringLiteral("Sayfa ") + QString::number(k) + QStringLiteral(" kayıtları oluşturuluyor..."));
        if (!reach(Step::SheetRows))
            return false;

        // The heading line has to reach the sheet before its rows do.
        setStep(stepHeadings());
        for (int c = 0; c < headings.size(); ++c) {
            if (lxw_error e = writer.writeText(0, lxw_col_t(c), headings.at(c)))
                return fail(e);
        }
        setStep(stepWriting());

        for (lxw_row_t line = 1; more && line <= lxw_row_t(RowsPerSheet); ++line) {
            for (int c = 0; c < fields; ++c) {
                if (lxw_error e = writer.writeValue(line, lxw_col_t(c), row.value(c)))
                    return fail(e);
            }
            done.set(++written);
            if (written % rowsPerYield == 0) {
                yieldToEventLoop();
                if (stopped())
                    return false;
            }
            more = rows.next(row);
        }
        if (!more && !rows.error().isEmpty())
            return readFailed();
        if (wait.stopProgressTimer)
            wait.stopProgressTimer();
        showStep(wait, QStringLiteral("Sayfa ") + QString::number(k) + QStringLiteral(" kaydediliyor..."));
        if (!reach(Step::SheetSaved))
            return false;
        if (lxw_error e = writer.fitColumns())
            return fail(e);
        rowsPerSheet.push_back(writer.lines());
    }

    showStep(wait, QStringLiteral("Sayfa adları oluşturuluyor..."));
    if (!reach(Step::SheetNames))
        return false;
    showStep(wait, QStringLiteral("Sayfa başlık bilgileri ekleniyor..."));
    if (!reach(Step::SheetHeadings))
        return false;
    setStep(stepHeadings());

    // The writer makes the file only when it closes the workbook, and on failing
    // to make it would drop the workbook with its temporary files still open.
    // A file that cannot be made is found out here, where they are closed.
    if (QFile file(path); !file.open(QIODevice::WriteOnly))
        return fail(LXW_ERROR_CREATING_XLSX_FILE);

    // The assembly looks at the stop only through what AssemblyStop does to
    // it; its watcher is told before it begins, the stop looked at after it.
    reachStep(Step::Assembly);
    lxw_error saved = LXW_NO_ERROR;
    {
        const AssemblyStop hearStop(workbook.get(), path, job);
        saved = workbook_close(workbook.release());
    }
    if (stopped() || saved != LXW_NO_ERROR) {
        // A half-written file is worse than none.
        QFile::remove(path);
        return stopped() ? false : fail(saved);
    }
    setStep(stepChecking());
    if (!reach(Step::Check)) {
        QFile::remove(path);
        return false;
    }
    if (!isWhole(path, rowsPerSheet, [&job] { return job.stopped(); })) {
        QFile::remove(path);
        if (!stopped() && description)
            *description = notWritten(shown);
        return false;
    }
    if (stopped()) {
        QFile::remove(path);
        return false;
    }
    return true;
}

bool writeWorkbook(RecordSet &records, const QString &path, const QStringList &headings, const WaitBox &wait,
                   QString *description, QString *step)
{
    RecordSetRows rows(records);
    OffThread::Job job;
    const bool ok = writeWorkbook(rows, path, headings, wait, job, description, step);
    leaveAtEnd(records);
    return ok;
}

void leaveAtEnd(RecordSet &records)
{
    records.setPageSize(RowsPerSheet);
    records.setPosition(records.recordCount());
}

} // namespace SpreadsheetExport

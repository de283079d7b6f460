#include "core/sheets/spreadsheetexport.h"

#include "core/platform/prompt.h"
#include "core/db/recordset.h"
#include "core/text/sharedprocs.h"
#include "core/platform/shell.h"
#include "core/sheets/zipreader.h"
#include "core/db/dberror.h"
#include "core/db/sideconnection.h"
#include "core/db/sqlutil.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QByteArrayView>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>
#include <QTemporaryFile>
#include <QTextBoundaryFinder>
#include <QThread>
#include <QTime>

#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

const QString textDeleteFailed = QStringLiteral("Mevcut Excel dosyası silinemiyor");
const QString textWriteFailed = QStringLiteral(
    "Bilgisayarınızda, uygulmayı destekleyen Excel programı kurulu olmadığından veri aktarım işlemi yapılamıyor");
const QString textHeadingsFailed = QStringLiteral("Başlık bilgileri oluşturulamadı");
const QString textReadFailed = QStringLiteral("Excel dosyası okunamıyor. Dosya bozulmuş ya da silinmiş olabilir");
const QString textShowFailed = QStringLiteral("Oluşturulan Excel dosyası görüntülenemiyor");
const QString textDone = QStringLiteral("Excel Dosyasına Veri Aktarımı Tamamlanmıştır");
const QString titleDone = QStringLiteral("Kestrum Yöneticisi");
const QString titleWarning = QStringLiteral("Uyarı");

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

// Reads one zip entry to its end in blocks, counting row elements and keeping
// what the root element is called and how the text ends.
class PartScan
{
public:
    bool run(ZipReader &zip)
    {
        if (!zip.openEntry())
            return false;
        // The carry holds the last bytes of a block, where a row tag may start
        // without its next character having come yet.
        QByteArray buffer(qsizetype(carry + block), Qt::Uninitialized);
        qsizetype kept = 0;
        for (;;) {
            const qint64 n = zip.read(buffer.data() + kept, block);
            if (n < 0) {
                zip.closeEntry();
                return false;
            }
            if (n == 0)
                break;
            const QByteArrayView data(buffer.constData(), kept + qsizetype(n));
            if (m_root.isNull())
                m_root = rootName(data);
            countRows(data);
            keepTail(data.sliced(kept));
            kept = std::min<qsizetype>(carry, data.size());
            std::memmove(buffer.data(), data.data() + data.size() - kept, size_t(kept));
        }
        return zip.closeEntry();
    }

    qint64 rows() const { return m_rows; }

    // Whether the text, once trailing white space is left aside, ends with the
    // closing tag of the element it began with.
    bool closed() const
    {
        if (m_root.isEmpty())
            return false;
        const QByteArray end = "</" + m_root + '>';
        return QByteArrayView(m_tail).trimmed().endsWith(end);
    }

private:
    static constexpr qsizetype block = 256 * 1024;
    static constexpr qsizetype carry = 4; // "<row" less one character, and one more
    static constexpr qsizetype tailSize = 256;

    // The name of the first element, past the declaration and any comment or
    // processing instruction; empty when there is none in the first block.
    static QByteArray rootName(QByteArrayView data)
    {
        qsizetype at = 0;
        for (;;) {
            at = data.indexOf('<', at);
            if (at < 0 || at + 1 >= data.size())
                return QByteArray("");
            const char next = data.at(at + 1);
            if (next != '?' && next != '!')
                break;
            at = data.indexOf('>', at);
            if (at < 0)
                return QByteArray("");
        }
        qsizetype end = at + 1;
        while (end < data.size() && !QChar::isSpace(uchar(data.at(end))) && data.at(end) != '>' && data.at(end) != '/')
            ++end;
        return data.sliced(at + 1, end - at - 1).toByteArray();
    }

    // A row element starts "<row " or "<row>"; its tag is only counted once the
    // character after it has been read, so no tag is counted twice or missed
    // across a block's edge.
    void countRows(QByteArrayView data)
    {
        const qsizetype limit = data.size() - 4;
        for (qsizetype at = data.indexOf("<row"); at >= 0 && at < limit; at = data.indexOf("<row", at + 4)) {
            const char next = data.at(at + 4);
            if (next == ' ' || next == '>')
                ++m_rows;
        }
    }

    void keepTail(QByteArrayView fresh)
    {
        if (fresh.size() >= tailSize) {
            m_tail = fresh.last(tailSize).toByteArray();
            return;
        }
        m_tail.append(fresh.data(), fresh.size());
        if (m_tail.size() > tailSize)
            m_tail = m_tail.right(tailSize);
    }

    QByteArray m_root;
    QByteArray m_tail;
    qint64 m_rows = 0;
};

// A record set exported is left as a caller that walked it page by page would find it.
void leaveAtEnd(RecordSet &records)
{
    records.setPageSize(SpreadsheetExport::RowsPerSheet);
    records.setPosition(records.recordCount());
}

} // namespace

namespace SpreadsheetExport {

QString sheetName(int position)
{
    return QStringLiteral("Sayfa") + QString::number(position);
}

int sheetCount(qint64 rows)
{
    return rows <= 0 ? 1 : int((rows + RowsPerSheet - 1) / RowsPerSheet);
}

bool isWhole(const QString &path, const std::vector<qint64> &rowsPerSheet)
{
    ZipReader zip(path);
    if (!zip.isOpen())
        return false;
    static const QRegularExpression sheetPart(QStringLiteral("^xl/worksheets/sheet([1-9][0-9]*)\\.xml$"));
    std::vector<bool> seen(rowsPerSheet.size(), false);
    for (bool more = zip.first(); more; more = zip.next()) {
        const QString name = zip.name();
        PartScan scan;
        if (!scan.run(zip))
            return false;
        if ((name.endsWith(u".xml") || name.endsWith(u".rels")) && !scan.closed())
            return false;
        const QRegularExpressionMatch sheet = sheetPart.match(name);
        if (!sheet.hasMatch())
            continue;
        const std::size_t index = sheet.captured(1).toULongLong() - 1;
        if (index >= seen.size() || seen[index] || scan.rows() != rowsPerSheet[index])
            return false;
        seen[index] = true;
    }
    if (zip.failed())
        return false;
    return std::all_of(seen.begin(), seen.end(), [](bool s) { return s; });
}

QString fitFileName(const QString &name, int maxBytes)
{
    if (name.toUtf8().size() <= maxBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    // An "extension" that leaves no room for a base is cut as part of the name.
    const bool keepExtension = dot > 0 && name.mid(dot).toUtf8().size() < maxBytes;
    const QString extension = keepExtension ? name.mid(dot) : QString();
    const QString base = keepExtension ? name.left(dot) : name;
    const qsizetype room = maxBytes - extension.toUtf8().size();
    // Cut at grapheme edges, so no emoji or accented letter is left in halves.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, base);
    graphemes.toEnd();
    qsizetype cut = base.size();
    while (cut > 0 && QStringView(base).first(cut).toUtf8().size() > room)
        cut = std::max<qsizetype>(graphemes.toPreviousBoundary(), 0);
    return base.first(cut) + extension;
}

bool RecordSetRows::next(RecordSet::Row &row)
{
    if (m_next >= m_records.recordCount())
        return false;
    row = m_records.row(m_next++);
    return true;
}

QueryRows::QueryRows(QSqlQuery query, qint64 rows, std::function<void(RecordSet::Row &)> adjust)
    : m_query(std::move(query)), m_rows(rows), m_fields(m_query.record().count()), m_adjust(std::move(adjust))
{
}

bool QueryRows::next(RecordSet::Row &row)
{
    if (!m_query.next()) {
        if (m_query.lastError().isValid())
            m_error = DbError::text(m_query);
        return false;
    }
    row.resize(m_fields);
    for (int c = 0; c < m_fields; ++c)
        row[c] = m_query.value(c);
    if (m_adjust)
        m_adjust(row);
    return true;
}

namespace {
// A query's rows with the connection they are read through, closed after them.
class SideQueryRows final : public RowSource
{
public:
    SideQueryRows(std::unique_ptr<Db::SideConnection> side, std::unique_ptr<QueryRows> rows)
        : m_side(std::move(side)), m_rows(std::move(rows))
    {
    }
    int fieldCount() const override { return m_rows->fieldCount(); }
    qint64 rowCount() const override { return m_rows->rowCount(); }
    bool next(RecordSet::Row &row) override { return m_rows->next(row); }
    QString error() const override { return m_rows->error(); }

private:
    std::unique_ptr<Db::SideConnection> m_side;
    std::unique_ptr<QueryRows> m_rows;
};
} // namespace

OpenRows sideRows(const QString &databasePath, const QString &purpose, std::shared_ptr<Db::SideStop> stop,
                  const QString &countSql, const QString &selectSql, const QVariantList &binds,
                  std::function<void(RecordSet::Row &)> adjust)
{
    return [=](QString *why) -> std::unique_ptr<RowSource> {
        auto side = std::make_unique<Db::SideConnection>(databasePath, purpose, stop);
        if (!side->isOpen()) {
            *why = side->error();
            return nullptr;
        }
        const auto count = Sql::scalar(side->db(), countSql, binds, why);
        if (!count)
            return nullptr;
        auto query = Sql::select(side->db(), selectSql, binds, why);
        if (!query)
            return nullptr;
        auto rows = std::make_unique<QueryRows>(std::move(*query), count->toLongLong(), adjust);
        return std::make_unique<SideQueryRows>(std::move(side), std::move(rows));
    };
}

bool writeWorkbook(RowSource &rows, const QString &path, const QStringList &headings, const WaitBox &wait,
                   QString *description, QString *step, const QString &shownPath)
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
        if (!wait.stopped || !wait.stopped())
            return false;
        if (description)
            description->clear();
        return true;
    };

    setStep(textWriteFailed);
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

        // The heading line has to reach the sheet before its rows do.
        setStep(textHeadingsFailed);
        for (int c = 0; c < headings.size(); ++c) {
            if (lxw_error e = writer.writeText(0, lxw_col_t(c), headings.at(c)))
                return fail(e);
        }
        setStep(textWriteFailed);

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
        if (lxw_error e = writer.fitColumns())
            return fail(e);
        rowsPerSheet.push_back(writer.lines());
    }
    if (stopped())
        return false;

    showStep(wait, QStringLiteral("Sayfa adları oluşturuluyor..."));
    showStep(wait, QStringLiteral("Sayfa başlık bilgileri ekleniyor..."));
    setStep(textHeadingsFailed);

    // The writer makes the file only when it closes the workbook, and on failing
    // to make it would drop the workbook with its temporary files still open.
    // A file that cannot be made is found out here, where they are closed.
    if (QFile file(path); !file.open(QIODevice::WriteOnly))
        return fail(LXW_ERROR_CREATING_XLSX_FILE);

    const lxw_error saved = workbook_close(workbook.release());
    if (saved != LXW_NO_ERROR) {
        // A half-written file is worse than none.
        QFile::remove(path);
        return fail(saved);
    }
    setStep(textReadFailed);
    if (!isWhole(path, rowsPerSheet)) {
        QFile::remove(path);
        if (description)
            *description = notWritten(shown);
        return false;
    }
    return true;
}

bool writeWorkbook(RecordSet &records, const QString &path, const QStringList &headings, const WaitBox &wait,
                   QString *description, QString *step)
{
    RecordSetRows rows(records);
    const bool ok = writeWorkbook(rows, path, headings, wait, description, step);
    leaveAtEnd(records);
    return ok;
}

} // namespace SpreadsheetExport

namespace {

void showFailure(Prompt &prompt, const QString &description, const QString &step)
{
    prompt.message(description + QLatin1Char('\n') + step, titleWarning, Prompt::Icon::Critical);
}

void showCannotReplace(Prompt &prompt, const QString &path)
{
    showFailure(prompt,
                QStringLiteral("\"%1\" dosyası silinemedi. Dosya başka bir program tarafından "
                               "kullanılıyor ya da silme izniniz yok.")
                    .arg(QDir::toNativeSeparators(path)),
                textDeleteFailed);
}

// What a temporary name adds to the file's own: "." before it, ".XXXXXX.part" after.
constexpr int partNameExtra = 1 + 12;

// Writes the workbook into a new file beside `path` and only then puts it in
// the place of the old one, so a failed export never costs the file it was to
// replace. A folder where no file can be made beside an existing one is
// reported before any work is done, as a file that cannot be replaced.
// The path with its file name cut to what the file system takes.
QString fittedPath(const QString &path)
{
    const QFileInfo file(path);
    const QString name = SpreadsheetExport::fitFileName(file.fileName());
    return name == file.fileName() ? path : file.dir().filePath(name);
}

// `path` is the file as asked for; the file written is `*written` (its name
// cut to what the file system takes).
bool writeReplacing(const SpreadsheetExport::OpenRows &open, const QString &asked, const QStringList &headings,
                    const SpreadsheetExport::WaitBox &wait, Prompt &prompt, QString *writtenPath = nullptr)
{
    const QString path = fittedPath(asked);
    if (writtenPath)
        *writtenPath = path;
    const QFileInfo target(path);
    // The temporary name is the file's own with more around it: cut to what
    // the file system takes, or the file could never be made.
    const QString partBase = target.absolutePath() + QStringLiteral("/.")
                             + SpreadsheetExport::fitFileName(target.fileName(),
                                                              SpreadsheetExport::MaxNameBytes - partNameExtra);
    QString part;
    {
        QTemporaryFile probe(partBase + QStringLiteral(".XXXXXX.part"));
        probe.setAutoRemove(false);
        const bool opened = probe.open();
        if (opened && !probe.fileName().isEmpty()) {
            part = probe.fileName();
        } else if (opened) {
            // Said open with no name to it: nothing can be written there.
            showFailure(prompt, describe(LXW_ERROR_CREATING_TMPFILE, path), textWriteFailed);
            return false;
        } else if (FileExists(path)) {
            showCannotReplace(prompt, path);
            return false;
        } else {
            // Nothing to keep; the writer reports why the file cannot be made.
            part = partBase + QStringLiteral(".part");
        }
    }
    QString description;
    QString step;
    bool written = false;
    const auto work = [&] {
        std::unique_ptr<SpreadsheetExport::RowSource> rows = open(&description);
        if (!rows) {
            step = textWriteFailed;
            if (description.isEmpty())
                description = QStringLiteral("Kayıtlar okunamadı.");
            return;
        }
        written = SpreadsheetExport::writeWorkbook(*rows, part, headings, wait, &description, &step, path);
        if (!written)
            QFile::remove(part);
    };
    if (wait.run)
        wait.run(work);
    else
        work();
    if (!written) {
        QFile::remove(part);
        if (!(wait.stopped && wait.stopped()))
            showFailure(prompt, description, step);
        return false;
    }
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(part).toStdString(), QFile::encodeName(path).toStdString(),
                            error); // replaces the old file at once
    if (error) {
        QFile::remove(part);
        showCannotReplace(prompt, path);
        return false;
    }
    return true;
}

SpreadsheetExport::OpenRows rowsOf(RecordSet &records)
{
    return [&records](QString *) { return std::make_unique<SpreadsheetExport::RecordSetRows>(records); };
}

} // namespace

bool ExportToExcel(const SpreadsheetExport::OpenRows &rows, const QString &path, const QStringList &headings,
                   Prompt &prompt, const SpreadsheetExport::WaitBox &wait)
{
    return writeReplacing(rows, path, headings, wait, prompt);
}

bool ExportToExcel(RecordSet &records, const QString &path, const QStringList &headings, Prompt &prompt,
                   const SpreadsheetExport::WaitBox &wait)
{
    const bool ok = ExportToExcel(rowsOf(records), path, headings, prompt, wait);
    leaveAtEnd(records);
    return ok;
}

bool ExportToExcelAndShow(RecordSet &records, const QString &path, const QStringList &headings, Prompt &prompt,
                          Shell &shell, const SpreadsheetExport::WaitBox &wait, bool *written)
{
    const bool ok = ExportToExcelAndShow(rowsOf(records), path, headings, prompt, shell, wait, written);
    leaveAtEnd(records);
    return ok;
}

bool ExportToExcelAndShow(const SpreadsheetExport::OpenRows &rows, const QString &path, const QStringList &headings,
                          Prompt &prompt, Shell &shell, const SpreadsheetExport::WaitBox &wait, bool *written)
{
    if (written)
        *written = false;
    QString file;
    if (!writeReplacing(rows, path, headings, wait, prompt, &file))
        return false;
    if (written)
        *written = true;
    if (wait.close)
        wait.close();
    prompt.message(textDone, titleDone, Prompt::Icon::Information);
    if (!shell.openFile(file)) {
        showFailure(prompt,
                    QStringLiteral("\"%1\" dosyasını açacak bir program bulunamadı.").arg(QDir::toNativeSeparators(file)),
                    textShowFailed);
        return false;
    }
    return true;
}

QString GetExcelFileToSave(Prompt &prompt)
{
    const QString title = QStringLiteral("Save As");
    for (;;) {
        QString path = prompt.saveFileName(title, QDir::rootPath(), QStringLiteral("Microsoft Excel Dosyaları (*.xlsx)"));
        if (path.isEmpty())
            return {};
        const bool extensionAdded = QFileInfo(path).suffix().isEmpty();
        if (extensionAdded)
            path += QStringLiteral(".xlsx");
        // The extension may take a name past what the file system takes.
        path = fittedPath(path);
        const QString shown = QDir::toNativeSeparators(path);
        if (QFileInfo::exists(path)) {
            // The dialog asked about the name as typed; the file it would
            // overwrite got its extension only now.
            if (extensionAdded
                && prompt.message(shown + QStringLiteral(" zaten var.\nDeğiştirmek istiyor musunuz?"), title,
                                  Prompt::Icon::Warning, Prompt::Buttons::YesNo)
                       != Prompt::Answer::Yes)
                continue;
        } else if (prompt.message(shown + QStringLiteral("\nBu dosya yok.\nDosya oluşturulsun mu?"), title,
                                  Prompt::Icon::Question, Prompt::Buttons::YesNo)
                   != Prompt::Answer::Yes) {
            continue;
        }
        return path;
    }
}

#include "import/spreadsheetimport.h"

#include "core/appstate.h"
#include "core/platform/chosenfile.h"
#include "core/platform/offthread.h"
#include "import/importruns.h"

#include <QFile>

#include <algorithm>
#include <limits>

namespace {
// The columns of a sheet an import writes to a contact; those past them are read by no one.
constexpr int importedColumns = 20;
} // namespace

QString SpreadsheetImport::noDataText()
{
    return QStringLiteral("Excel dosyasında aktarılacak veri bulunamadı");
}

QString SpreadsheetImport::textSeparator(const QString &path)
{
    QFile file;
    if (!ChosenFile::open(file, path))
        return QStringLiteral(";");
    const QByteArray head = file.readLine(1 << 20);
    for (char c : head) {
        if (c == ';' || c == '\t' || c == ',')
            return QString(QLatin1Char(c));
        if (c == '\n' || c == '\r')
            break;
    }
    return QStringLiteral(";");
}

bool SpreadsheetImport::open(const QString &path)
{
    return open(path, SpreadsheetReader::Options());
}

bool SpreadsheetImport::open(const QString &path, const SpreadsheetReader::Options &options)
{
    m_path = path;
    m_sheets.clear();
    SpreadsheetReader::Options reading = options;
    if (reading.usedColumns <= 0)
        reading.usedColumns = importedColumns;
    m_reader = std::make_unique<SpreadsheetReader>(reading);
    // A pipe or a device would hold the reading up until something is written
    // to it: only a regular file is read.
    m_refusal = ChosenFile::refusalOfExisting(path);
    if (!m_refusal.isEmpty())
        return false;
    SpreadsheetReader::TextOptions text;
    text.separator = textSeparator(path);
    text.csvQuotes = true;
    return m_reader->open(path, text);
}

QString SpreadsheetImport::refusalText(const QString &cause, const QString &sheet)
{
    QString text = cause.isEmpty() ? noDataText() : cause + QLatin1Char('\n') + noDataText();
    if (!sheet.isEmpty())
        text += QLatin1Char('\n') + sheet;
    return text;
}

QString SpreadsheetImport::failureText(const QString &sheet) const
{
    return refusalText(m_reader->errorText(), sheet);
}

bool SpreadsheetImport::checkSheets(const QStringList &sheets, QString *message,
                                    const std::function<void(const QString &)> &status)
{
    m_sheets.clear();
    // The sheets together first: a workbook too large is refused before any is read.
    QList<int> indexes;
    for (const QString &name : sheets)
        indexes.append(int(m_reader->sheetNames().indexOf(name)));
    int crossing = -1;
    if (!m_reader->fitTogether(indexes, &crossing)) {
        *message = failureText(m_reader->sheetNames().value(crossing));
        return false;
    }
    for (const QString &name : sheets) {
        if (status)
            status(name + QStringLiteral(" sayfasına bakılıyor...Lütfen Bekleyiniz."));
        Sheet sheet;
        sheet.name = name;
        sheet.index = int(m_reader->sheetNames().indexOf(name));
        const bool read = m_reader->format() != SpreadsheetReader::Format::None && sheet.index >= 0
                          && m_reader->surveySheet(sheet.index, &sheet.shape);
        if (!read || !sheet.shape.hasData) {
            *message = read                ? noDataText() + QLatin1Char('\n') + name
                       : sheet.index < 0 ? refusalText(SpreadsheetErrors::noSheet(name), name)
                                         : failureText(name);
            m_sheets.clear();
            return false;
        }
        m_sheets.append(sheet);
    }
    return true;
}

bool SpreadsheetImport::run(QSqlDatabase db, qint64 groupId, AppState *state, const Hooks &hooks, QString *message,
                            const ContactImporter::Options &tuning)
{
    ImportRunRecord record(db, m_path);
    ContactImporter::Options options = tuning;
    options.yield = hooks.yield;
    options.stopped = hooks.stopped;
    options.progress = state;
    m_stopped = false;
    options.beforeCommit = record.rowsNote();
    ContactImporter importer(db, ImportProfile::spreadsheet(), options);
    if (!importer.start(groupId)) {
        *message = importer.message();
        return false;
    }
    // What each sheet wrote, for a run that ends early after rows were committed.
    QList<ImportRuns::Part> parts;
    QString skippedLines; // the undecodable lines of the sheets read
    for (const Sheet &sheet : std::as_const(m_sheets)) {
        // The first line is the heading line; the rows below it are contacts.
        const int rows = int(std::min<qint64>(sheet.shape.lines - 1, std::numeric_limits<int>::max()));
        if (state) {
            state->ProgressTotal = rows;
            state->ProgressDone = 0;
        }
        if (hooks.sheetStarted)
            hooks.sheetStarted(rows);
        if (hooks.status)
            hooks.status(sheet.name + QStringLiteral(" verileri Alınıyor...Lütfen Bekleyiniz."));
        if (hooks.yield)
            hooks.yield();
        importer.setPresentColumns(std::min(sheet.shape.columns, importedColumns));
        importer.setRowNamePrefix(m_sheets.size() > 1 ? sheet.name + QLatin1Char(' ') : QString());
        const int writtenBefore = importer.writtenRows();
        // A workbook leaves out lines without a value: they are rows all the same.
        int next = 1;
        bool written = true;
        const QStringList empty;
        // Lines of a text file that are no text in its encoding are passed
        // over, never written (an existing contact keeps its values), and named.
        const std::vector<int> &undecoded = m_reader->undecodedLines();
        const bool read = m_reader->readRows(sheet.index, [&](int line, QStringList &row) {
            if (line == 0)
                return true;
            for (; next < line; ++next)
                if (!std::binary_search(undecoded.begin(), undecoded.end(), next)
                    && !(written = importer.importRow(empty, next + 1)))
                    return false;
            next = line + 1;
            return written = importer.importRow(row, line + 1);
        });
        // A stop heard while the file was read ends the run as one heard between rows.
        if (!read && written && m_reader->failure() == SpreadsheetReader::Failure::Stopped)
            written = importer.stop();
        if (!written) {
            *message = importer.message();
            m_stopped = importer.wasStopped();
            // Stopped by the program's end, no box is seen: the next start says what went in.
            if (m_stopped && OffThread::ending())
                record.leaveUnsettled();
            return false;
        }
        if (!importer.finish()) {
            *message = importer.message();
            return false;
        }
        parts.append({sheet.name, importer.writtenRows() - writtenBefore});
        const QString skipped = SpreadsheetErrors::undecodedLines(undecoded);
        if (!skipped.isEmpty())
            skippedLines += QStringLiteral("\r\n") + skipped;
        // Damage found past the first look: what was written stays, as at any early
        // end, and the box says what it is; "no data" only when nothing was.
        if (!read) {
            m_tally = importer.tally();
            *message = importer.writtenRows() == 0
                           ? failureText(sheet.name)
                           : ImportRuns::endedEarlyText(
                                 parts,
                                 QStringLiteral("%1 sayfası %2. satırdan itibaren okunamadı.").arg(sheet.name).arg(next + 1),
                                 m_reader->errorText(), ImportTallyLines(m_tally, importer.profile()) + skippedLines);
            return false;
        }
        if (hooks.sheetFinished)
            hooks.sheetFinished();
    }
    m_tally = importer.tally();
    *message = ImportSummary(m_tally, importer.profile()) + skippedLines;
    return true;
}

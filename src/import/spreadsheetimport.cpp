#include "import/spreadsheetimport.h"

#include "core/appstate.h"
#include "import/importruns.h"

#include <QFile>

QString SpreadsheetImport::noDataText()
{
    return QStringLiteral("Excel dosyasında aktarılacak veri bulunamadı");
}

QString SpreadsheetImport::textSeparator(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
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
    m_path = path;
    m_sheets.clear();
    SpreadsheetReader::TextOptions text;
    text.separator = textSeparator(path);
    text.csvQuotes = true;
    return m_reader.open(path, text);
}

bool SpreadsheetImport::readSheets(const QStringList &sheets, QString *message)
{
    m_sheets.clear();
    for (const QString &name : sheets) {
        Sheet sheet;
        sheet.name = name;
        const bool read = m_reader.format() != SpreadsheetReader::Format::None && m_reader.readSheet(name, &sheet.table);
        sheet.firstRow = m_reader.format() == SpreadsheetReader::Format::Text ? 1 : 0;
        if (!read || sheet.table.rows.size() <= sheet.firstRow) {
            QString text = noDataText() + QLatin1Char('\n') + name;
            if (!read && !m_reader.errorText().isEmpty())
                text += QLatin1Char('\n') + m_reader.errorText();
            *message = text;
            m_sheets.clear();
            return false;
        }
        m_sheets.append(std::move(sheet));
    }
    return true;
}

bool SpreadsheetImport::run(QSqlDatabase db, qint64 groupId, AppState *state, const Hooks &hooks, QString *message,
                            const ContactImporter::Options &tuning)
{
    ImportRunRecord record(db, m_path);
    ContactImporter::Options options = tuning;
    options.yield = hooks.yield;
    options.progress = state;
    options.beforeCommit = record.rowsNote();
    ContactImporter importer(db, ImportProfile::spreadsheet(), options);
    if (!importer.start(groupId)) {
        *message = importer.message();
        return false;
    }
    for (Sheet &sheet : m_sheets) {
        const int rows = int(sheet.table.rows.size()) - sheet.firstRow;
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
        importer.setPresentColumns(std::min(sheet.table.columnCount, 20));
        for (qsizetype r = sheet.firstRow; r < sheet.table.rows.size(); ++r) {
            if (!importer.importRow(sheet.table.rows.at(r))) {
                *message = importer.message();
                return false;
            }
        }
        if (!importer.finish()) {
            *message = importer.message();
            return false;
        }
        if (hooks.sheetFinished)
            hooks.sheetFinished();
        sheet.table = {}; // written: its rows are no longer needed
    }
    m_tally = importer.tally();
    *message = ImportSummary(m_tally, importer.profile());
    return true;
}

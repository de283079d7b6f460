#include "core/sheets/sendfile.h"

#include "core/platform/chosenfile.h"
#include "core/platform/prompt.h"

#include <QFileInfo>

#include <algorithm>

namespace {
SpreadsheetReader::Options readerOptions(const SpreadsheetReader::TextOptions &text,
                                         const std::function<bool()> &stopped = {})
{
    // A workbook's columns past those the page reads may hold anything, a
    // damaged number as well: only the read ones can refuse the file.
    SpreadsheetReader::Options options;
    options.usedColumns = std::max(0, text.maxColumns);
    options.stopped = stopped;
    return options;
}

// The import's grammar: a quoted cell holds separators and line breaks
// (Excel's and LibreOffice's Alt+Enter) whatever ends the file's lines.
// A file without a separator is one number a line, nothing to quote.
SpreadsheetReader::TextOptions textLines(const SpreadsheetReader::TextOptions &text)
{
    SpreadsheetReader::TextOptions lines = text;
    lines.csvQuotes = !text.separator.isEmpty();
    return lines;
}
// A workbook's first sheet, whole; false when the file is no workbook or
// cannot be read (reader.failure() says why).
bool readFirstSheet(SpreadsheetReader &reader, const QString &path, SpreadsheetReader::Table *table)
{
    return reader.open(path) && reader.format() != SpreadsheetReader::Format::Text && !reader.sheetNames().isEmpty()
           && reader.readSheet(0, table);
}
} // namespace

SendFileTable::Outcome SendFileTable::stream(const QString &path, bool workbook,
                                             const SpreadsheetReader::TextOptions &text, const Stream &to,
                                             std::vector<int> *undecodedLines)
{
    SpreadsheetReader reader(readerOptions(text, to.stopped));
    if (workbook) {
        // A workbook's sheet is bounded by its format and read as the table it
        // is; a stop is heard while it inflates.
        SpreadsheetReader::Table table;
        const bool read = readFirstSheet(reader, path, &table);
        if (reader.failure() == SpreadsheetReader::Failure::Stopped)
            return Outcome::Read;
        if (!read || table.rows.isEmpty())
            return Outcome::NothingFound;
        if (to.lines)
            to.lines(table.rows.size());
        for (QStringList &row : table.rows) {
            if (!to.row(row))
                break;
        }
        return Outcome::Read;
    }
    qint64 lines = 0;
    bool any = false;
    const bool read = reader.openText(path, textLines(text)) && reader.surveyTextLines(&lines)
                      && (!to.lines || (to.lines(lines), true))
                      && (to.utf8Row && reader.readsUtf8Straight()
                              ? reader.readUtf8Rows([&](int, const std::vector<QByteArrayView> &cells) {
                                    any = true;
                                    return to.utf8Row(cells);
                                })
                              : reader.readRows(0, [&](int, QStringList &row) {
                                    any = true;
                                    return to.row(row);
                                }));
    *undecodedLines = reader.undecodedLines();
    if (reader.failure() == SpreadsheetReader::Failure::Stopped)
        return Outcome::Read;
    if (!read)
        return Outcome::CannotOpen;
    // A file of undecodable lines only has lines all the same: named to the user.
    return any || !undecodedLines->empty() ? Outcome::Read : Outcome::EmptyTextFile;
}

SendFileTable SendFileTable::read(const QString &path, bool workbook, const SpreadsheetReader::TextOptions &text)
{
    SendFileTable r;
    SpreadsheetReader reader(readerOptions(text));
    if (workbook) {
        if (!readFirstSheet(reader, path, &r.table) || r.table.rows.isEmpty())
            r.outcome = Outcome::NothingFound;
        return r;
    }
    const bool read = reader.openText(path, textLines(text)) && reader.readSheet(0, &r.table);
    r.undecodedLines = reader.undecodedLines();
    if (!read)
        r.outcome = Outcome::CannotOpen;
    else if (r.table.rows.isEmpty())
        r.outcome = Outcome::EmptyTextFile;
    return r;
}

QString chooseSendFile(Prompt &prompt, bool workbook)
{
    const QString filter = workbook ? QStringLiteral("Excel Dosyası (*.xlsx *.xls)")
                                    : QStringLiteral("Text Dosyası (*.txt *.csv)");
    const QString path = prompt.openFileName(QString(), QString(), filter);
    if (path.isEmpty())
        return {};
    // A pipe, device or folder is named as what it is; a path that names
    // nothing keeps the page's own words.
    if (const QString refusal = ChosenFile::refusalOfExisting(path); !refusal.isEmpty()) {
        prompt.message(refusal, QStringLiteral("Uyarı"), Prompt::Icon::Critical);
        return {};
    }
    if (!QFileInfo(path).isFile()) {
        prompt.message(QStringLiteral("Bir Hata Oluştu. Lütfen Tekrar Deneyiniz.."), QStringLiteral("Uyarı"),
                       Prompt::Icon::Critical);
        return {};
    }
    return path;
}

void reportUndecodedLines(Prompt &prompt, const std::vector<int> &lines)
{
    if (!lines.empty())
        prompt.message(SpreadsheetErrors::undecodedLines(lines), QStringLiteral("Uyarı"), Prompt::Icon::Warning);
}

void reportSendFileFailure(Prompt &prompt, SendFileTable::Outcome outcome)
{
    const QString title = QStringLiteral("Uyarı");
    switch (outcome) {
    case SendFileTable::Outcome::NothingFound:
        prompt.message(QStringLiteral("Gönderilecek mesaj bulunamadı."), title, Prompt::Icon::Information);
        break;
    case SendFileTable::Outcome::CannotOpen:
        prompt.message(QStringLiteral("Tanımlanamayan Hata Oluştu\r\nLütfen Bilgisayarınızı Tekrar Başlatıp Tekrar "
                                      "Deneyiniz"),
                       title, Prompt::Icon::Critical);
        break;
    case SendFileTable::Outcome::EmptyTextFile:
        prompt.message(QStringLiteral("Text Dosyasında Tanımlı Bir Alan Bulunamadı"), title, Prompt::Icon::Information);
        break;
    case SendFileTable::Outcome::Read:
        break;
    }
}

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QFile;

// Reads the sheets of a workbook (.xlsx, .xls) or the lines of a text file
// (.csv, .txt) as text, for the pages that send to or import from a file.
//
// A workbook sheet's first line is its heading line; the rows below it are the
// data. A text file has no heading line: every line is a row, cut into cells at
// a separator. Cells come as text: numbers in their plain digits (a decimal
// comma for fractions), dates as dd.MM.yyyy (with HH:mm:ss when they hold a
// time); an empty cell is a null QString, so callers can tell it from text.
//
// Every failure (missing, unreadable, corrupt or password-protected file, an
// unknown sheet) leaves a Turkish description in errorText(); nothing throws.
class SpreadsheetReader
{
public:
    enum class Format { None, Xlsx, Xls, Text };

    struct Table {
        QStringList header;      // the heading line (empty for a text file)
        QList<QStringList> rows; // the data rows, each padded with nulls to columnCount
        int columnCount = 0;
    };

    // How a text file's lines are cut: at every separator, but into no more than
    // maxColumns cells (the last cell keeps further separators); an empty
    // separator keeps the whole line as one cell.
    struct TextOptions {
        QString separator;
        int maxColumns = 0; // 0: no limit
    };

    SpreadsheetReader();
    ~SpreadsheetReader();
    SpreadsheetReader(const SpreadsheetReader &) = delete;
    SpreadsheetReader &operator=(const SpreadsheetReader &) = delete;

    // Opens a workbook by its content; a file that is no workbook is read as a
    // text file when its name ends in .csv or .txt.
    bool open(const QString &path, const TextOptions &text);
    bool open(const QString &path);
    // Opens any file as text, whatever its name (the caller was told it is one).
    bool openText(const QString &path, const TextOptions &text);
    void close();

    Format format() const { return m_format; }
    QString path() const { return m_path; }
    QString errorText() const { return m_error; }

    // Sheets in workbook order; a text file has one, named after the file.
    QStringList sheetNames() const { return m_sheetNames; }
    bool readSheet(const QString &name, Table *table);
    bool readSheet(int index, Table *table);

private:
    struct Xlsx;
    bool fail(const QString &text);
    bool start(const QString &path, const TextOptions &text, QFile &file);
    bool openXlsx();
    bool openXls();
    bool readXlsxSheet(int index, Table *table);
    bool readXlsSheet(int index, Table *table);
    bool readTextFile(Table *table);

    Format m_format = Format::None;
    QString m_path;
    QString m_error;
    QStringList m_sheetNames;
    TextOptions m_text;
    std::unique_ptr<Xlsx> m_xlsx;
    const void *m_xls = nullptr;
};

// Turkish descriptions shared by the reader and its callers.
namespace SpreadsheetErrors {
QString missing(const QString &path);
QString unreadable(const QString &path);
QString corrupt(const QString &path);
QString passwordProtected(const QString &path);
QString noSheet(const QString &name);
} // namespace SpreadsheetErrors

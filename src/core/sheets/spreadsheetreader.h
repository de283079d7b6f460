#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QFile;
class XlsxBook;
namespace TextSheet {
struct Decoding;
}

// Reads the sheets of a workbook (.xlsx, .xls) or the lines of a text file
// (.csv, .txt) as text, for the pages that send to or import from a file.
//
// A workbook sheet's first line is its heading line; the rows below it are the
// data. A text file has no heading line: every line is a row, cut into cells at
// a separator. Cells come as text: numbers in their plain digits (a decimal
// comma for fractions), dates as dd.MM.yyyy (with HH:mm:ss when they hold a
// time); an empty cell is a null QString, so callers can tell it from text.
//
// Reading is bounded: a part of a workbook that inflates beyond the limit, or
// a table whose rows and columns would cost far more than the cells it holds,
// is refused with its description instead of filling memory. A .xls file is
// read by the helper program xlsread, so that damage that makes the .xls
// library crash or hang is reported as a damaged file.
//
// Every failure (missing, unreadable, corrupt, oversized or password-protected
// file, an unknown sheet) leaves a Turkish description in errorText(); nothing
// throws.
class SpreadsheetReader
{
public:
    enum class Format { None, Xlsx, Xls, Text };

    // Why a file could not be read; errorText() says it in words. NotANumber:
    // a number cell holds a NaN or an infinity, a damaged cell; the rows
    // before its line are handed on, and badNumber() tells where it lies.
    enum class Failure { None, Missing, Unreadable, Corrupt, PasswordProtected, TooLarge, TooSpread, NoHelper,
                         NotANumber, Stopped };

    // A cell's 0-based line and column.
    struct CellPlace {
        int line = -1;
        int column = -1;
    };

    struct Table {
        QStringList header;      // the heading line, padded with nulls to columnCount (empty for a text file)
        // The data rows, each as long as its last cell holding a value (an empty
        // row is an empty list): row.value(c) is null for a cell without one.
        QList<QStringList> rows;
        int columnCount = 0;     // the widest row (for a text file, its empty cells counted)
    };

    // How a text file's lines are cut: at every separator, but into no more than
    // maxColumns cells (the last cell keeps further separators); an empty
    // separator keeps the whole line as one cell.
    struct TextOptions {
        QString separator;
        int maxColumns = 0; // 0: no limit
        // A cell that begins with a double quote runs to its closing quote, as
        // CSV writes it: separators and line breaks inside are text, "" is one ".
        // A quote whose cell goes on after its closing quote, or that never
        // closes, is a letter of the cell (TextSheet).
        bool csvQuotes = false;
    };

    // One line of a sheet as it is read: its 0-based line number (a
    // workbook's heading line is line 0) and its cells, ending at the last
    // holding a value (row.value(c) is null for an empty cell). The sink may
    // take the cells; false stops the reading.
    using RowSink = std::function<bool(int line, QStringList &row)>;
    // A row as the UTF-8 bytes of its cells, valid while the sink runs.
    using Utf8RowSink = std::function<bool(int line, const std::vector<QByteArrayView> &cells)>;

    // What a first look at a sheet tells before its rows are taken.
    struct SheetShape {
        qint64 lines = 0;     // up to the last line holding a value (a text file: every line)
        int columns = 0;      // the widest line
        bool hasData = false; // a line below the first holds a value (a text file: has a second line)
    };

    struct Options {
        // The most bytes one inflated part of a .xlsx, a text file or the .xls
        // helper's answer may have.
        qint64 maxPartBytes = qint64(512) << 20;
        // The most bytes the sheets of a workbook that one run reads may
        // inflate to together, and the most cells a text file may have (its
        // empty cells counted): Excel's longest sheet, a little wider than
        // the twenty columns of an import.
        qint64 maxWorkbookBytes = qint64(2) << 30;
        qint64 maxTextCells = qint64(1048576) * 32;
        // The most memory the tables of a workbook may keep together (its sheet
        // names, shared strings and cell styles), a text counted as held in a list.
        qint64 maxTableBytes = qint64(256) << 20;
        // A table may hold rows plus row cells up to this many, or up to
        // spreadFactor times the cells holding values if that is more.
        qint64 minTableSlots = 1'000'000;
        int spreadFactor = 16;
        // Threads for a large .xlsx sheet (0: one per processor) and the least
        // row data worth a thread of its own.
        int workers = 0;
        qsizetype minSliceBytes = 2 * 1024 * 1024;
        // The bytes a text file is read in at a time. What it reads never
        // depends on where a block ends; a test gives a few bytes to put the
        // edges inside a line break, a character or a quoted cell.
        qsizetype textBlockBytes = 4 << 20;
        // The .xls helper: empty for xlsread beside the running program. It is
        // stopped, and the file counted as damaged, after xlsTimeoutMs.
        QString xlsHelper;
        int xlsTimeoutMs = 120'000;
        // The columns the caller uses (0: all). A NaN or an infinity in a
        // number cell past them is no reason to stop: that cell is left empty.
        int usedColumns = 0;
        // Called every few tens of milliseconds while the .xls helper reads or
        // a .xlsx part inflates, so that a window stays drawn; empty: the
        // caller waits without a break.
        std::function<void()> yield;
        // Asked as often as yield (from the reading thread) while a workbook
        // inflates, the .xls helper answers or a text file is cut: true ends the
        // read with Failure::Stopped. Empty: the read runs to its end.
        std::function<bool()> stopped;
    };

    SpreadsheetReader();
    explicit SpreadsheetReader(const Options &options);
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
    Failure failure() const { return m_failure; }

    // Sheets in workbook order; a text file has one, named after the file.
    QStringList sheetNames() const { return m_sheetNames; }
    bool readSheet(const QString &name, Table *table);
    bool readSheet(int index, Table *table);

    // Rows streamed, for sheets too large to hold: surveySheet() takes a first
    // look at a sheet (the sheets surveyed since open() count together against
    // the workbook's bound), readRows() hands its lines on in order as they
    // are read; lines without a value in a workbook are left out.
    bool surveySheet(int index, SheetShape *shape);
    // A text file's survey for a reader that takes its rows one by one and
    // needs only about how many lines it has (for a progress and room): from
    // its bytes alone where they settle the reading (TextSheet::glance), so
    // the lines are cut once; *lines may then count a quoted cell's line
    // breaks too. Else surveySheet().
    bool surveyTextLines(qint64 *lines);
    // Whether the listed sheets of a workbook fit its bound together, by the
    // sizes they declare (a zip entry gives no more than it declares); cheap,
    // for before any of them is looked at. *crossing: the sheet at which they
    // pass it.
    bool fitTogether(const QList<int> &indexes, int *crossing);
    bool readRows(int index, const RowSink &sink);
    // After surveyTextLines() found the bytes settle it (a clean UTF-8 text
    // file): true, and readUtf8Rows() hands on the rows readRows() would,
    // as their cells' UTF-8 bytes, with no text decoded.
    bool readsUtf8Straight() const { return m_textSettled; }
    bool readUtf8Rows(const Utf8RowSink &sink);

    // The 0-based lines of the text file last surveyed or read that are no
    // text in the encoding its byte order mark gives (a damaged byte; a file
    // without a mark has none, every byte being a letter in the Turkish code
    // page): readRows()
    // passes them over, readSheet() leaves them empty. The caller names them.
    const std::vector<int> &undecodedLines() const { return m_undecodedLines; }

    // Where the last read met a number that is none (Failure::NotANumber).
    CellPlace badNumber() const { return m_badNumber; }

    // In how many slices the last .xlsx sheet was read (1: in one piece).
    int lastSliceCount() const { return m_lastSlices; }

    // The helper program used for .xls files under these options.
    static QString xlsHelperPath(const Options &options);

private:
    bool fail(Failure failure);
    // fail() for a failure met reading sheet index, at place for NotANumber.
    bool failIn(Failure failure, int index, CellPlace place);
    bool checkIndex(int index);
    bool start(const QString &path, const TextOptions &text, QFile &file);

    Options m_options;
    Format m_format = Format::None;
    Failure m_failure = Failure::None;
    QString m_path;
    QString m_error;
    QStringList m_sheetNames;
    TextOptions m_text;
    std::unique_ptr<XlsxBook> m_xlsx;
    int m_lastSlices = 0;
    // What the survey of a text file found of its encoding.
    std::unique_ptr<TextSheet::Decoding> m_textDecoding;
    bool m_textSurveyed = false;
    bool m_textSettled = false; // by its bytes alone (surveyTextLines)
    std::vector<int> m_undecodedLines;
    int m_failedSheet = -1;
    CellPlace m_badNumber;
};

// Turkish descriptions shared by the reader and its callers.
namespace SpreadsheetErrors {
QString missing(const QString &path);
QString unreadable(const QString &path);
QString corrupt(const QString &path);
QString passwordProtected(const QString &path);
QString tooLarge(const QString &path);
QString tooSpread(const QString &path);
QString noHelper(const QString &path, const QString &helper);
QString noSheet(const QString &name);
// The read was stopped by the user.
QString stopped(const QString &path);
// A number cell holding a NaN or an infinity, named by its sheet, row and cell.
QString notANumber(const QString &path, const QString &sheet, SpreadsheetReader::CellPlace cell);
// The undecodable lines of a text file (0-based), named by their 1-based
// numbers; the empty text when there is none.
QString undecodedLines(const std::vector<int> &lines);
} // namespace SpreadsheetErrors

#pragma once

#include "core/sheets/spreadsheetreader.h"
#include "import/contactimport.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct AppState;

// Contacts from the sheets of a workbook (.xlsx, .xls) or a text file (.csv,
// .txt): every sheet's first line is its heading line, the rows below it are
// contacts with their twenty values by position (columns after the twentieth
// are ignored). A text file is one sheet, cut at the first of ";", tab and ","
// that its heading line holds; double-quoted cells are read as CSV quotes them.
class SpreadsheetImport
{
public:
    // What the wizard shows while the run goes on.
    struct Hooks {
        std::function<void(const QString &)> status;     // the top label
        std::function<void(int rows)> sheetStarted;      // the rows of the sheet now read
        std::function<void()> sheetFinished;             // its last row is written
        std::function<void()> yield;                     // lets the window update
        std::function<bool()> stopped;                   // true: the user stopped the run (ContactImporter::Options)
    };

    // Opens the file for listing or reading its sheets; options for tests and
    // the benchmark (the bounds, the .xls helper).
    bool open(const QString &path);
    bool open(const QString &path, const SpreadsheetReader::Options &options);
    QStringList sheetNames() const { return m_reader->sheetNames(); }
    QString errorText() const { return m_refusal.isEmpty() ? m_reader->errorText() : m_refusal; }

    // Looks at every listed sheet before anything is written: a sheet without
    // data rows, one that cannot be read, or sheets too large together stop
    // the run with its message. Cheap: no sheet is held. status (when given)
    // is told which sheet is looked at.
    bool checkSheets(const QStringList &sheets, QString *message,
                     const std::function<void(const QString &)> &status = {});
    // Writes the rows of the checked sheets, sheet after sheet and as they are
    // read, into one run of the row rule: memory does not grow with the file.
    // Returns false with the failure message; true with the summary text.
    bool run(QSqlDatabase db, qint64 groupId, AppState *state, const Hooks &hooks, QString *message,
             const ContactImporter::Options &tuning = {});

    const ImportTally &tally() const { return m_tally; }
    // The last run ended because Hooks::stopped said so; its message says what went in.
    bool stopped() const { return m_stopped; }

    static QString noDataText();
    // The box for a file or sheet that cannot be read: the cause first (the
    // reader's description naming the file), then that nothing is imported
    // and the sheet, when one is named.
    static QString refusalText(const QString &cause, const QString &sheet = {});
    // The separator of a text file: the first of ";", tab and "," on its first line.
    static QString textSeparator(const QString &path);

private:
    struct Sheet {
        QString name;
        int index = 0;
        SpreadsheetReader::SheetShape shape;
    };
    QString failureText(const QString &sheet) const;
    std::unique_ptr<SpreadsheetReader> m_reader = std::make_unique<SpreadsheetReader>();
    QString m_path;
    QString m_refusal; // the path names no regular file
    QList<Sheet> m_sheets;
    ImportTally m_tally;
    bool m_stopped = false;
};

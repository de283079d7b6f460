#pragma once

#include "core/db/nativestatement.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <optional>
#include <vector>

struct AppState;

// What one import run met, shown by its summary box.
struct ImportTally {
    int NoNumber = 0;     // rows without a number value
    int Duplicates = 0;   // rows whose number was stored already (updated)
    int BadNumbers = 0;   // rows skipped for want of a valid number
    int BadDates = 0;     // written rows whose birthday or anniversary is no ddmmyyyy date
    int NotDateCells = 0;  // written values of a date column (DGun, EvYil, a "Tarih" field) that are no date
    int NotDateRowCount = 0; // the source rows that hold them
    QStringList NotDateRows; // the first of those rows (NamedRowsAtMost), in order
    static constexpr int NamedRowsAtMost = 20;
    QString DuplicateList; // ";" and the number for every duplicate row
};

// The number of a row's first value: a ten-character text, or "00" when the
// value gives none (null or empty values count in NoNumber).
QString ImportGsmNo(const QString &value, ImportTally &tally);
// Whether a number from ImportGsmNo may be stored: "5" and nine more digits.
bool isValidImportNumber(const QString &number);
// A contact date as an import stores it: a value plainly a date (ContactDate::read)
// becomes ddmmyyyy; anything else stays as it came.
QString importDateText(const QString &value);
// Whether a stored birthday or anniversary is fine: empty or a real ddmmyyyy date.
bool isImportDateOk(const QString &stored);
// A typed value of an outside source as a row value: Null gives the empty text,
// whole numbers come as plain digits (5321234567 from a bigint or a double), a
// date or a timestamp as ddmmyyyy, anything else in its plain text form.
QString importValueText(const QVariant &value);

// Where the callers of the row rule differ.
struct ImportProfile {
    QString duplicateLine; // summary line for Duplicates
    QString dateLine;      // summary line for BadDates

    static ImportProfile spreadsheet();
    static ImportProfile outsideTable();
};

// The line of a last box for `cells` values of date columns that are no date, in
// `rowCount` rows of which `named` are the first (at most ImportTally::NamedRowsAtMost).
QString NotDateLine(int cells, const QStringList &named, int rowCount);

// "Yükleme Tamamlandı" and the lines the tally calls for, CR LF between them.
QString ImportSummary(const ImportTally &tally, const ImportProfile &profile);
// The lines the tally calls for alone, each after a CR LF.
QString ImportTallyLines(const ImportTally &tally, const ImportProfile &profile);

// The contact row rule: each source row (twenty values: the number, Ad, Soyad,
// Adres, Sehir, Telefon, Fax, EMail, DGun, EvYil, cf01..cf10) becomes a new
// contact or updates every contact with its number, and joins the chosen group.
//
// Rows are written in short transactions (a row's statements always in one), so
// that another program writing the file waits a moment at most; a failing
// statement rolls back the open transaction and ends the run with a message
// that says how many rows went in. Rows committed are complete, so importing
// the same source again completes the work without duplicates.
class ContactImporter
{
public:
    struct Options {
        int maxRowsPerTransaction = 20000;
        int maxMsPerTransaction = 200;
        // Called between transactions (never inside one), at most every maxMsPerTransaction.
        std::function<void()> yield;
        AppState *progress = nullptr; // ProgressDone goes up by one per row
        // Called inside each transaction just before it commits, with the contacts
        // the run has written (added or updated) once it does (ImportRunRecord);
        // false fails the run.
        std::function<bool(int rows, QString *error)> beforeCommit;
        // Asked before each row: true ends the run there. The rows written so
        // far are committed whole (each with its memberships), nothing of the
        // rest is written, and message() says how many went in (stoppedText()).
        std::function<bool()> stopped;
    };

    ContactImporter(QSqlDatabase db, ImportProfile profile, Options options);
    ~ContactImporter();
    ContactImporter(const ContactImporter &) = delete;
    ContactImporter &operator=(const ContactImporter &) = delete;

    // Starts a run; groupId 0 writes no memberships. A group that no longer
    // exists ends it before anything is written (message()).
    bool start(qint64 groupId);
    // How many of the twenty values the source has: an update writes only those columns.
    void setPresentColumns(int count);
    // Which of the twenty values the source gives (the number, at 0, always counts):
    // an update writes only those columns and leaves the others as they are.
    void setWrittenValues(const std::array<bool, 20> &given);
    // One row; false when the run has ended on a failure or was stopped (message()).
    // `sourceRow` is the row's number where the summary lists values of a date
    // column that are no date (0: its place among the rows of the run, from 1),
    // after the prefix last set (a sheet's name where a workbook gives several).
    bool importRow(const QStringList &values, int sourceRow = 0);
    void setRowNamePrefix(const QString &prefix) { m_rowPrefix = prefix; }
    // Commits the last rows; false on a failure (message()).
    bool finish();
    // Ends the run as stopped (the source's reading was stopped between two
    // rows): the rows so far go in whole. Always false, as importRow() is then.
    bool stop();

    const ImportTally &tally() const { return m_tally; }
    const ImportProfile &profile() const { return m_profile; }
    QString message() const { return m_message; }
    int committedRows() const { return m_committedRows; }
    // Contacts added or updated by the rows committed so far.
    int writtenRows() const { return m_committedWritten; }
    // The run ended because Options::stopped said so.
    bool wasStopped() const { return m_stopped; }

    static QString groupGoneText();
    // The box of a run the user stopped, with the contacts it wrote.
    static QString stoppedText(int rows);

private:
    bool fail(const QString &error);
    bool commit();
    bool flushMembers();
    bool prepare(Sql::NativeStatement &statement, const QString &sql);

    QSqlDatabase m_db;
    ImportProfile m_profile;
    Options m_options;
    ImportTally m_tally;
    qint64 m_groupId = 0;
    std::array<bool, 20> m_given = allGiven();
    std::array<bool, 20> m_dateValue{}; // DGun, EvYil and the custom fields of type "Tarih"
    int m_rowsSeen = 0;
    QString m_rowPrefix;
    static std::array<bool, 20> allGiven();
    bool m_prepared = false;
    bool m_inTransaction = false;
    bool m_failed = false;
    bool m_stopped = false;
    int m_rowsInTransaction = 0;
    int m_committedRows = 0;
    int m_writtenInTransaction = 0;
    int m_committedWritten = 0;
    QString m_message;
    QElapsedTimer m_sinceCommit;
    // Prepared on the connection itself: a run writes hundreds of thousands of rows.
    Sql::NativeStatement m_find, m_insert, m_update, m_member, m_members;
    static constexpr size_t memberBatch = 64; // memberships one statement writes
    std::vector<qint64> m_pendingMembers;
};

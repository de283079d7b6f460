#pragma once

#include "import/oldmdbreader.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

struct AppState;

// Brings the older program version's phone book into data.mdb: contacts whose
// number is not stored yet, groups whose name (Turkish-folded) is not there
// yet, and the old memberships translated to the current ids.
//
// The old file (TelDef, Grup and, when readable, KisiGrup) is read by the
// helper program mdbread: a first look checks its shape and counts its
// contacts before anything is written (a file the helper cannot read is no
// old-version file), then its rows go in as the helper hands them on, in short
// transactions, nothing of the file held. An answer that ends early after rows
// were written leaves them, and the box says what was written. A second run
// over the same file adds nothing.
class OldVersionImport
{
public:
    enum class Outcome {
        NoFile,      // no path given
        NotOldFile,  // not an Access file, or without the older version's tables
        NoRecords,   // its TelDef has no row
        WriteFailed, // data.mdb refused a write; what was committed before stays
        ReadCut,     // the file could not be read to its end after rows were written: they stay
        Stopped,     // the user (or the program's end) stopped it: the rows committed stay
        Completed,
    };

    struct Counts {
        int added = 0;       // contacts inserted
        int found = 0;       // contacts whose number was stored already
        int skipped = 0;     // contacts without a valid mobile number
        int groupsAdded = 0;
        int memberships = 0; // memberships written (pairs already there not counted)
        // Birthdays and anniversaries written that are no date (kept as they came),
        // and the contacts' rows in the old file (1-based) that hold them.
        int notDates = 0;
        int notDateRowCount = 0;
        QStringList notDateRows; // the first ImportTally::NamedRowsAtMost of them
        // ReadCut: the table whose rows stopped, the first of its rows not read
        // (1-based), and the reader's reason.
        QString cutTable;
        qint64 cutRow = 0;
        QString cutReason;
    };

    struct Hooks {
        AppState *progress = nullptr;                  // ProgressTotal, ProgressDone
        std::function<void(const QString &)> phase;    // the wizard's top label
        std::function<void(int total)> contactsStarted; // the row loop starts
        std::function<void()> contactsFinished;        // ProgressDone reached ProgressTotal
        std::function<void()> yield;                   // between transactions, and while the file is read
        std::function<bool()> stopped;                 // true: stop, keeping the rows written whole
    };

    explicit OldVersionImport(QSqlDatabase db, OldMdbReader::Options reading = {})
        : m_db(std::move(db)), m_reading(std::move(reading))
    {
    }

    Outcome run(const QString &path) { return run(path, Hooks()); }
    Outcome run(const QString &path, const Hooks &hooks);

    const Counts &counts() const { return m_counts; }
    // What went wrong, for the log (never shown in place of the fixed texts).
    QString detail() const { return m_detail; }

    // The box a run ends with: its text and whether it carries the information icon.
    static QString messageFor(Outcome outcome, const Counts &counts);
    static bool informationIcon(Outcome outcome) { return outcome != Outcome::NoRecords; }

    static QString openingText();
    static QString contactsText();
    static QString groupsText();
    static QString membershipsText();

private:
    QSqlDatabase m_db;
    OldMdbReader::Options m_reading;
    Counts m_counts;
    QString m_detail;
};

#pragma once

#include <QString>

#include <functional>

// Backup and restore of data.mdb while Pellora may be using it.
//
// A backup is a consistent snapshot (VACUUM INTO, which reads inside one
// transaction while both programs go on writing) written to a temporary file in
// the chosen folder (.data.mdb.XXXXXX.part) and renamed over data.mdb there. The
// folder is noted beside data.mdb while the backup runs: what a kill left there is
// removed at the next start (and at the next backup into that folder).
//
// A restore never touches the live file until everything that can be checked
// was checked:
//
//   chosen file --copy--> data.mdb.restore (staged beside the live file)
//        staged: size bound, SQLite header, size = page count x page size,
//                integrity_check, every original table and column, nothing but
//                our tables and indexes (no view, no trigger), later tables
//                created, WAL journal
//   status before kept in data.mdb.restore-status (undone at the next start)
//   pellorastatus = "0" --> wait (bounded) until Pellora's lock is free, and hold it
//   live file: checkpoint, copied to data.mdb.bak (the safety copy)
//   rename(staged, live)                       <- the only step that changes it
//
// Any failure before the rename removes the staged file, puts the status back
// and starts Pellora again.
namespace DatabaseBackup {

// Writes `folder`/data.mdb, replacing one that is there. The folder must not be
// the data folder itself. Touches no connection of the GUI thread: the page
// runs it off the GUI thread (a data.mdb of a million contacts takes seconds).
bool backupTo(const QString &folder, QString *error);

// Why `path` cannot be restored, or the empty text when it can. Opens the file
// for writing: it creates the tables that later versions added and switches the
// journal to WAL, so it is meant for the staged copy.
QString checkRestoreCandidate(const QString &path);

// What Pellora may take, beyond one request time-out, to end once asked to.
inline constexpr int PelloraStopMarginMs = 5000;

struct RestoreOptions {
    int lockWaitMs = 5000;              // how long Pellora may take to end
    std::function<void()> startPellora; // after a failure, once the status is back
    // Runs a step that touches no connection of the caller's thread and returns
    // when it is done: the copies, the candidate's check and the wait for
    // Pellora's end, which take seconds for a large file. The page runs them off
    // the GUI thread; unset, they run where restoreFrom is called.
    std::function<void(const std::function<void()> &)> runLongStep;
};

// Restores from `source`; the empty text when the live file was replaced, else
// what failed (the live file untouched).
QString restoreFrom(const QString &source, const RestoreOptions &options);

// At the start: removes the temporary files a backup cut short left in its folder.
void recoverInterruptedBackup();

// At the start, before Pellora: removes what a restore cut short left beside the
// live file and puts pellorastatus back as it was before that restore began.
void recoverInterruptedRestore();

// Where the replaced live file is kept.
QString safetyCopyPath();

} // namespace DatabaseBackup

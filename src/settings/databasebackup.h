#pragma once

#include "core/platform/offthread.h"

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
// and starts Pellora again. So does a stop (the user's, or the program's end):
// every step up to the rename looks at it between blocks of its copies, its
// check's statement is interrupted, its wait for Pellora ends; the rename
// itself is never stopped half way.
namespace DatabaseBackup {

// Writes `folder`/data.mdb, replacing one that is there. The folder must not be
// the data folder itself. Touches no connection of the GUI thread: the page
// runs it off the GUI thread (a data.mdb of a million contacts takes seconds).
bool backupTo(const QString &folder, QString *error);

// Why `path` cannot be restored, or the empty text when it can. Opens the file
// for writing: it creates the tables that later versions added and switches the
// journal to WAL, so it is meant for the staged copy. Its statements end as
// soon as `job` is stopped (what it says is then no verdict: the caller looks
// at the stop).
QString checkRestoreCandidate(const QString &path, OffThread::Job *job = nullptr);

// What Pellora may take, beyond one request time-out, to end once asked to.
inline constexpr int PelloraStopMarginMs = 5000;

// One long step of a restore: it reports its progress through the job (the
// KiB of the restore's two copies done so far) and ends soon once the job is
// stopped.
using LongStep = std::function<void(OffThread::Job &job)>;

struct RestoreOptions {
    int lockWaitMs = 5000;              // how long Pellora may take to end
    std::function<void()> startPellora; // after a failure or a stop, once the status is back
    // Runs a step that touches no connection of the caller's thread and returns
    // when it is done, true unless it was stopped: the copies, the candidate's
    // check and the wait for Pellora's end, which take seconds for a large
    // file. `step` says what it does, `totalKib` is the restore's whole
    // progress. The page runs them off the GUI thread under a wait the user
    // may stop; unset, they run where restoreFrom is called and nothing stops them.
    std::function<bool(const QString &step, qint64 totalKib, const LongStep &work)> runLongStep;
};

// The question asked before a restore of `source` begins (Evet / Hayır). When
// the backup is older than what Pellora's sent journal beside data.mdb in
// `dataFolder` remembers, it says so first, naming the days whose greetings,
// replies and reminders may go again; `older` tells which it is. Reads the
// chosen file read-only (seconds on a slow share: meant off the GUI thread).
QString restoreQuestion(const QString &source, const QString &dataFolder, bool *older = nullptr);

// What a restore stopped before the rename says: the live file was kept.
QString stoppedText();

// Restores from `source`; the empty text when the live file was replaced, else
// what failed (the live file untouched). `*stopped` (when given) tells a
// restore that a stop ended before the rename.
QString restoreFrom(const QString &source, const RestoreOptions &options, bool *stopped = nullptr);

// At the start: removes the temporary files a backup cut short left in its folder.
void recoverInterruptedBackup();

// At the start, before Pellora: removes what a restore cut short left beside the
// live file and puts pellorastatus back as it was before that restore began.
void recoverInterruptedRestore();

// Where the replaced live file is kept.
QString safetyCopyPath();

} // namespace DatabaseBackup

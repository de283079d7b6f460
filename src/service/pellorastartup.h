#pragma once

#include <QString>
#include <QStringList>

class ProcessLock;

// The start-up steps of the service, up to where its timers take over.
namespace PelloraStartup {

enum class Outcome {
    StopRequested,  // "/Uninstall": the status row now asks a running copy to stop
    AlreadyRunning, // another copy holds the lock: nothing was touched
    Running,        // lock held, status row "1", log-on entry in place: start the timers
    Waiting,        // the same, but data.mdb is locked by another program: the status
                    // row is written as soon as it frees (the service waits it out)
    Failed,         // the database could not be opened or the status row not written
    LockFailed,     // the single-instance lock could not be made: nothing was touched
};

// True when "/Uninstall" occurs anywhere in the command line (exact case).
bool isUninstall(const QStringList &arguments);

// `arguments` without the program's own name; `lock` is the single-instance lock,
// held on return when the outcome is Running; `programPath` and `dataFolder` (the
// folder the program resolved at start) go into the log-on entry.
// On Failed and LockFailed, `error` says what went wrong. `warning` gets what the
// start could not do but runs without (the log-on entry not written, and why).
Outcome run(const QStringList &arguments, ProcessLock &lock, const QString &programPath, const QString &dataFolder,
            QString *error = nullptr, QString *warning = nullptr);

} // namespace PelloraStartup

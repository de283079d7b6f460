#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The lock by which each program keeps to one running copy per data folder.
//
// A lock is a process, not a file: it is an flock(2) on the lock file, taken
// before anything is written into it and held by the running copy for its whole
// run. The system lets it go when the process ends, however it ends (a kill at
// any moment of its start, a crash, a power cut), so a file that no living
// process holds, whatever it says (nothing, garbage, a pid long gone), is taken
// over by the next start, and two starts at once never both have it: only one
// of them gets the flock. The file names its holder as QLockFile writes it
// (pid, program, host), for a person and for QLockFile readers.
namespace InstanceLock {

enum class Attempt {
    Taken,         // this process holds the lock now
    HeldElsewhere, // another living copy holds it
    Failed,        // the lock could not be made at all (folder missing, read-only or full,
                   // no permission, a folder in its place)
};

} // namespace InstanceLock

class ProcessLock
{
public:
    explicit ProcessLock(QString path);
    ~ProcessLock();
    ProcessLock(const ProcessLock &) = delete;
    ProcessLock &operator=(const ProcessLock &) = delete;

    // Tries the lock once. On Failed, `error` says in the program's words what went
    // wrong and why, as the system gave it.
    InstanceLock::Attempt take(QString *error = nullptr);
    // Tries for up to `waitMs` milliseconds (0: once); true when this process holds it.
    bool tryLock(int waitMs = 0);
    // Removes the file and lets the lock go.
    void unlock();

    bool isLocked() const { return m_fd >= 0; }
    QString fileName() const { return m_path; }
    // After a take: what was found in the place of the lock when no living
    // process held it (a copy that ended without letting it go), in the
    // program's words, to be said once; empty when there was nothing to take over.
    QString takenOver() const { return m_takenOver; }

private:
    // One try of take(): the lock's file opened (found or made), then held.
    enum class Step {
        Done,   // decided: the result is set
        Again,  // the place changed meanwhile: tried again
        Go,     // a file is open: on to holding it
        Exists, // (makeFile) one is there already: opened as found
    };
    struct Found; // what was found in the lock's place and taken over
    struct Opened
    {
        int fd = -1;
        bool made = false;
        bool named = false; // made already naming this process (written before it was linked into place)
    };
    Step openFile(Opened *opened, Found &found, InstanceLock::Attempt *result, QString *error);
    // A new lock file, whole (its holder written) before its name appears.
    Step makeFile(Opened *opened, InstanceLock::Attempt *result, QString *error);
    // A folder without locks: the file is the lock.
    Step withoutLocks(const Opened &opened, Found &found, InstanceLock::Attempt *result, QString *error);
    // Removes the lock file left behind that said `seen`, only while it still says
    // so under its name (under the takeover guard): never another start's fresh
    // one. false when it was not removed (another took it over, or is doing so).
    std::optional<bool> removeLeftBehind(const QByteArray &seen, QString *error);
    Step hold(const Opened &opened, Found &found, InstanceLock::Attempt *result, QString *error);
    InstanceLock::Attempt failed(const QString &reason, QString *error) const;

    QString m_path;
    int m_fd = -1;
    QString m_takenOver;
};

namespace InstanceLock {
inline Attempt take(ProcessLock &lock, QString *error = nullptr)
{
    return lock.take(error);
}
} // namespace InstanceLock

#pragma once

#include <QLockFile>
#include <QString>

// The lock file by which each program keeps to one running copy per data folder.
namespace InstanceLock {

enum class Attempt {
    Taken,         // this process holds the lock now
    HeldElsewhere, // another living copy holds it
    Failed,        // the lock could not be made at all (folder missing, read-only or full,
                   // no permission, a folder in its place)
};
// Tries the lock once. On Failed, `error` says in the program's words what went wrong
// and why, as the system gave it.
Attempt take(QLockFile &lock, QString *error = nullptr);

} // namespace InstanceLock

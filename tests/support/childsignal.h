#pragma once

#include <QProcess>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

// Sends a signal to a child program the test started. A child that has already
// ended has no pid any more (QProcess gives 0), and kill(0, …) would signal the
// whole process group instead: the test runner and every test running beside
// it. What kill(2) returns: 0 when the signal went, -1 (ESRCH) for a child gone.
inline int signalChild(const QProcess &child, int signalNumber)
{
    const qint64 pid = child.processId();
    if (pid <= 0) {
        errno = ESRCH;
        return -1;
    }
    return ::kill(pid_t(pid), signalNumber);
}

#include "core/platform/liveprocess.h"

#include <QFile>
#include <QList>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <limits>
#include <unistd.h>

namespace LiveProcess {

namespace {

QByteArray smallFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(4096);
}

QString linkOf(const char *path)
{
    char target[256];
    const ssize_t n = ::readlink(path, target, sizeof target - 1);
    return n > 0 ? QString::fromLatin1(target, n) : QString();
}

QString bootId()
{
    return QString::fromLatin1(smallFile(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed());
}

// Whether `pid` can name a process at all: a wider number (a damaged record)
// would name another pid once cut to the system's width (4294967297 is pid 1).
bool isPid(qint64 pid)
{
    return pid > 0 && pid <= std::numeric_limits<pid_t>::max();
}

enum class Seen { None, Dead, Running };

// What /proc/<which>/stat says: "pid (name) state ppid ...". The name may hold
// blanks and brackets, so the fields are counted from the last ')'; the start is
// field 22.
Seen look(const QString &which, QString *start)
{
    const QByteArray stat = smallFile(QStringLiteral("/proc/%1/stat").arg(which));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return Seen::None;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    constexpr qsizetype State = 0, Start = 22 - 3;
    if (fields.size() <= Start)
        return Seen::None;
    // Killed, its parent not having taken its end yet: it runs no more.
    if (fields.at(State) == "Z" || fields.at(State) == "X" || fields.at(State) == "x")
        return Seen::Dead;
    *start = QString::fromLatin1(fields.at(Start));
    return Seen::Running;
}

// Whether /proc counts pids as this process does (a /proc of another pid
// namespace, as `unshare --pid` without its own /proc leaves it, names others).
bool procIsOurs()
{
    return linkOf("/proc/self") == QString::number(qint64(::getpid()));
}

} // namespace

Identity self()
{
    Identity me;
    me.pid = qint64(::getpid());
    // /proc/self is this process whichever namespace /proc counts in.
    look(QStringLiteral("self"), &me.start);
    me.boot = bootId();
    me.pidSpace = linkOf("/proc/self/ns/pid");
    me.host = QSysInfo::machineHostName();
    return me;
}

Identity now(qint64 pid)
{
    Identity it;
    if (!isPid(pid) || !procIsOurs() || look(QString::number(pid), &it.start) != Seen::Running)
        return {};
    it.pid = pid;
    it.boot = bootId();
    it.pidSpace = linkOf("/proc/self/ns/pid");
    it.host = QSysInfo::machineHostName();
    return it;
}

State stateOf(const Identity &recorded)
{
    if (!isPid(recorded.pid))
        return State::Gone;
    const Identity me = self();
    if (!recorded.host.isEmpty() && recorded.host != me.host)
        return State::Unknown; // another machine's process
    // Every process of an earlier boot has ended.
    if (!recorded.boot.isEmpty() && !me.boot.isEmpty() && recorded.boot != me.boot)
        return State::Gone;
    // Its pid counts in another namespace: here it names another process, or none.
    if (!recorded.pidSpace.isEmpty() && recorded.pidSpace != me.pidSpace)
        return State::Unknown;
    QString start;
    const Seen seen = procIsOurs() ? look(QString::number(recorded.pid), &start) : Seen::None;
    if (seen == Seen::Dead)
        return State::Gone;
    if (seen == Seen::None) {
        // Not in /proc: gone, unless the system says a process has the pid (a /proc
        // of another namespace, or one that hides other users' processes).
        const bool exists = ::kill(pid_t(recorded.pid), 0) == 0 || errno == EPERM;
        return exists ? State::Unknown : State::Gone;
    }
    // The pid now names another process when it started at another moment.
    if (!recorded.start.isEmpty() && recorded.start != start)
        return State::Gone;
    return State::Running;
}

} // namespace LiveProcess

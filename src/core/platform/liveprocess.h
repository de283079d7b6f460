#pragma once

#include <QByteArray>
#include <QString>

// Whether a process a record names still runs: one rule for every record that
// names one (a lock file where the folder keeps no locks, the guard of a lock's
// takeover, Pellora's hold).
//
// A pid alone does not name a process: the system gives it again to another one
// sooner or later, it counts in its own pid namespace (Pellora in a container or
// under `unshare --pid` is pid 1 there, and pid 1 here is another process), and
// on another machine it names nothing here. So a record names the process by
// what it is: its pid, its start (field 22 of /proc/<pid>/stat, in clock ticks
// since boot), the boot it started in, the pid namespace its pid counts in and
// the machine. The pid and start in one boot never name two processes.
//
// What cannot be told from here (another machine, another pid namespace, a
// /proc that counts another namespace's pids, a process /proc hides) may live:
// a lock is never taken from it. A record of an earlier version that names a pid
// alone is taken as the process of that pid, whichever it is now.
namespace LiveProcess {

struct Identity
{
    qint64 pid = 0;
    QString start;    // its start in clock ticks since boot; empty: not recorded
    QString boot;     // the boot's id; empty where the system gives none
    QString pidSpace; // the pid namespace its pid counts in ("pid:[4026531836]"); empty: not recorded
    QString host;     // the machine's name; empty: not recorded (this one)
    bool isNull() const { return pid <= 0; }
    bool operator==(const Identity &) const = default;
};

// This process.
Identity self();
// The process `pid` is now, as this process counts pids: a null Identity when
// none runs there (a dead one waiting for its parent included) or /proc cannot
// show it.
Identity now(qint64 pid);

enum class State {
    Gone,    // it runs no more, or the record names none
    Running, // the very process runs
    Unknown, // it cannot be told from here; it may run
};
State stateOf(const Identity &recorded);
// What every holder of a record asks: may it still run?
inline bool mayLive(const Identity &recorded)
{
    return stateOf(recorded) != State::Gone;
}

} // namespace LiveProcess

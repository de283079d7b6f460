#pragma once

#include "core/db/nativestatement.h"

#include <QMutex>
#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <memory>

struct sqlite3;

namespace Db {

// Stops what a side connection (below) runs, from another thread: the owner
// keeps one and hands it to the thread that reads.
class SideStop
{
public:
    // Ends the statement running on the connection at once with an
    // "interrupted" failure, and every later one at its first steps (a stop
    // between the opening and the first statement is not lost); a connection
    // still to be opened is not opened. The reading thread's
    // QThread::requestInterruption() ends a wait for a lock.
    void stop();

private:
    friend class SideConnection;
    std::atomic_bool m_stopped = false;
    QMutex m_lock;
    sqlite3 *m_handle = nullptr;
};

// A connection of its own to data.mdb at `path`, for work on a thread off the
// GUI thread: with the Turkish collation and functions, waiting for a lock
// another connection holds (ten seconds unless told otherwise). Read-only
// unless made for writing (nothing through a reading one can make or change
// the file; a writing one never makes a file that is missing). Made and used
// on one thread; removed when it goes.
class SideConnection
{
public:
    static constexpr int DefaultLockWaitMs = 10000;
    enum class Access { Read, Write };

    // `purpose` names the connection ("list-rest", "member-counts");
    // `lockWaitMs` is how long a statement waits for a lock another connection
    // holds (a stop ends the wait sooner).
    SideConnection(const QString &path, const QString &purpose, std::shared_ptr<SideStop> stop,
                   int lockWaitMs = DefaultLockWaitMs, Access access = Access::Read);
    ~SideConnection();
    SideConnection(const SideConnection &) = delete;
    SideConnection &operator=(const SideConnection &) = delete;

    // Open, and not stopped before it opened; else error() says why.
    bool isOpen() const { return m_open; }
    QString error() const { return m_error; }
    QSqlDatabase db() const { return m_db; }
    // The last statement failed because another connection held the file
    // locked (past the wait, or in a way no wait helps), not for a fault of
    // the file or the statement.
    bool lockedOut() const;

private:
    QString m_name;
    QSqlDatabase m_db;
    std::shared_ptr<SideStop> m_stop;
    bool m_open = false;
    QString m_error;
    Sql::LockWait m_lockWait;
};

} // namespace Db

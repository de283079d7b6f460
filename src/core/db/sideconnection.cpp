/*
 * Opens the per-thread SQLite connections used off the GUI thread, and lets another thread stop
 * them. The constructor opens a uniquely named Qt connection, adds the Turkish functions, and
 * hooks SQLite's lock wait and the SideStop flag into the native handle. Only then, under
 * SideStop's mutex, does it publish the handle, unless a stop came first. stop() and the
 * destructor use that same mutex, so an interrupt never reaches a handle that has already been
 * unpublished.
 */
#include "core/db/sideconnection.h"

#include "core/db/database.h"
#include "core/db/nativestatement.h"
#include "core/db/sqlutil.h"

#include <QSqlError>
#include <QThread>

#include <sqlite3.h>

namespace Db {

void SideStop::stop()
{
    // Holding the lock means the destructor cannot clear m_handle between reading it and
    // interrupting. The constructor reads m_stopped under the same lock, so a stop during opening
    // leaves the connection unopened.
    const QMutexLocker hold(&m_lock);
    m_stopped = true;
    Sql::interrupt(m_handle);
}

// The thread id in the name keeps connections made for the same purpose on different threads apart
// in Qt's connection registry.
SideConnection::SideConnection(const QString &path, const QString &purpose, std::shared_ptr<SideStop> stop,
                               int lockWaitMs, Access access)
    : m_name(QStringLiteral("%1-%2").arg(purpose).arg(quintptr(QThread::currentThreadId()))), m_stop(std::move(stop))
{
    m_lockWait.timeoutMs = lockWaitMs;
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    if (beingReplaced()) { // a restore is putting another file in its place
        m_error = busyText;
        return;
    }
    if (access == Access::Read) {
        m_db.setDatabaseName(path);
        m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    } else {
        m_db.setDatabaseName(existingFileUri(path));
        m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    }
    if (!m_db.open() || !registerTurkishFunctions(m_db)) {
        m_error = m_db.lastError().text();
        return;
    }
    // A writer syncs as the program's other connections do (WAL: a commit
    // stays whole; the last ones may go with a power cut, never the file).
    if (access == Access::Write && !Sql::exec(m_db, QStringLiteral("PRAGMA synchronous=NORMAL"), {}, &m_error))
        return;
    sqlite3 *handle = Sql::nativeHandle(m_db);
    Sql::waitForLocksUnlessInterrupted(handle, &m_lockWait);
    Sql::stopWhenSet(handle, &m_stop->m_stopped);
    const QMutexLocker hold(&m_stop->m_lock);
    // This is decided under the lock: a stop() that ran earlier leaves m_open false, and one that
    // runs later finds m_handle set and interrupts it.
    m_open = !m_stop->m_stopped.load(std::memory_order_relaxed);
    if (m_open)
        m_stop->m_handle = handle;
}

bool SideConnection::lockedOut() const
{
    if (m_lockWait.ranOut)
        return true;
    sqlite3 *handle = Sql::nativeHandle(m_db);
    // Masking with 0xff reduces an extended code to its primary one, so for example
    // SQLITE_BUSY_SNAPSHOT counts as SQLITE_BUSY.
    const int code = handle ? sqlite3_extended_errcode(handle) & 0xff : SQLITE_OK;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

SideConnection::~SideConnection()
{
    {
        const QMutexLocker hold(&m_stop->m_lock);
        // The handle is unpublished before close(), so a concurrent stop() cannot interrupt a
        // closed handle.
        m_stop->m_handle = nullptr;
    }
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

} // namespace Db

#include "core/db/sideconnection.h"

#include "core/db/database.h"
#include "core/db/nativestatement.h"

#include <QSqlError>
#include <QThread>

namespace Db {

void SideStop::stop()
{
    const QMutexLocker hold(&m_lock);
    m_stopped = true;
    Sql::interrupt(m_handle);
}

SideConnection::SideConnection(const QString &path, const QString &purpose, std::shared_ptr<SideStop> stop,
                               int lockWaitMs)
    : m_name(QStringLiteral("%1-%2").arg(purpose).arg(quintptr(QThread::currentThreadId()))), m_stop(std::move(stop))
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(path);
    m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!m_db.open() || !registerTurkishFunctions(m_db)) {
        m_error = m_db.lastError().text();
        return;
    }
    sqlite3 *handle = Sql::nativeHandle(m_db);
    Sql::waitForLocksUnlessInterrupted(handle, lockWaitMs);
    Sql::stopWhenSet(handle, &m_stop->m_stopped);
    const QMutexLocker hold(&m_stop->m_lock);
    m_open = !m_stop->m_stopped.load(std::memory_order_relaxed);
    if (m_open)
        m_stop->m_handle = handle;
}

SideConnection::~SideConnection()
{
    {
        const QMutexLocker hold(&m_stop->m_lock);
        m_stop->m_handle = nullptr;
    }
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

} // namespace Db

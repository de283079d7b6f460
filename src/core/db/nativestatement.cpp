/*
 * Works straight on the SQLite C API behind a Qt connection: nativeHandle() takes the sqlite3
 * pointer from the driver, the free functions install busy and progress handlers or interrupt a
 * running statement, and NativeStatement prepares once and then binds, steps and resets for each
 * run. Every run, whether it succeeds or fails, ends in a reset and cleared bindings, so the next
 * binds start from nothing. Text goes into per-parameter UTF-8 buffers that SQLite reads in place,
 * so a buffer stays untouched until its step has run.
 */
#include "core/db/nativestatement.h"

#include <QSqlDriver>
#include <QThread>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>

namespace Sql {

sqlite3 *nativeHandle(const QSqlDatabase &db)
{
    if (!db.isOpen())
        return nullptr;
    // The driver hands its connection as a QVariant holding a sqlite3*; the type-name check
    // refuses any other driver's handle before the cast.
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

void interrupt(sqlite3 *handle)
{
    if (handle)
        sqlite3_interrupt(handle);
}

namespace {
constexpr int busyPauseMs = 10;

// The time-out travels in the pointer itself as an integer. With a time-out of 100, calls with
// tries 0 to 9 sleep 10 ms each, and the call with tries 10 returns 0, so SQLite gives up busy
// after about 100 ms.
int busyUnlessInterrupted(void *timeoutMs, int tries)
{
    if (QThread::currentThread()->isInterruptionRequested()
        || qint64(tries) * busyPauseMs >= reinterpret_cast<quintptr>(timeoutMs))
        return 0;
    QThread::msleep(busyPauseMs);
    return 1;
}
} // namespace

namespace {
int busyTold(void *context, int tries)
{
    auto *wait = static_cast<LockWait *>(context);
    if (QThread::currentThread()->isInterruptionRequested())
        return 0;
    // ranOut is set only here, not when the thread is asked to end.
    if (qint64(tries) * busyPauseMs >= wait->timeoutMs) {
        wait->ranOut = true;
        return 0;
    }
    QThread::msleep(busyPauseMs);
    return 1;
}
} // namespace

void waitForLocksUnlessInterrupted(sqlite3 *handle, LockWait *wait)
{
    if (handle)
        sqlite3_busy_handler(handle, busyTold, wait);
}

void waitForLocksUnlessInterrupted(sqlite3 *handle, int timeoutMs)
{
    if (handle)
        sqlite3_busy_handler(handle, busyUnlessInterrupted, reinterpret_cast<void *>(quintptr(std::max(timeoutMs, 0))));
}

namespace {
// A nonzero return makes SQLite end the running statement as interrupted.
int stopIfSet(void *stopped)
{
    return static_cast<const std::atomic_bool *>(stopped)->load(std::memory_order_relaxed) ? 1 : 0;
}
} // namespace

void stopWhenSet(sqlite3 *handle, const std::atomic_bool *stopped)
{
    // Checked every 100 virtual machine steps; the flag is only read, and the cast only fits
    // SQLite's void* parameter.
    if (handle)
        sqlite3_progress_handler(handle, 100, stopIfSet, const_cast<std::atomic_bool *>(stopped));
}

NativeStatement::~NativeStatement()
{
    // Finalizing a null statement does nothing, so an unprepared object needs no check.
    sqlite3_finalize(m_stmt);
}

void NativeStatement::finalize()
{
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

bool NativeStatement::prepare(const QSqlDatabase &db, const QString &sql, QString *error)
{
    finalize();
    m_db = nativeHandle(db);
    if (!m_db) {
        if (error)
            *error = QStringLiteral("no open SQLite connection");
        return false;
    }
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr)
        != SQLITE_OK) {
        failed(error);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        return false;
    }
    // One buffer per parameter; bindText ignores an index outside them.
    m_texts.assign(size_t(sqlite3_bind_parameter_count(m_stmt)), QByteArray());
    return true;
}

void NativeStatement::bindText(int index, QStringView text)
{
    if (index < 0 || size_t(index) >= m_texts.size())
        return;
    QByteArray &buffer = m_texts[size_t(index)];
    // requiredSpace is an upper bound, so the length comes from where the encoder stopped.
    buffer.resize(m_utf8.requiredSpace(text.size()));
    char *end = m_utf8.appendToBuffer(buffer.data(), text);
    const int length = int(end - buffer.constData());
    // Never NULL: an empty or null text is stored as the empty text.
    sqlite3_bind_text(m_stmt, index + 1, length > 0 ? buffer.constData() : "", length, SQLITE_STATIC);
}

void NativeStatement::bindInt64(int index, qint64 value)
{
    sqlite3_bind_int64(m_stmt, index + 1, value);
}

bool NativeStatement::failed(QString *error)
{
    if (error)
        *error = QString::fromUtf8(sqlite3_errmsg(m_db));
    // After a failed prepare there is no statement to reset.
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    return false;
}

bool NativeStatement::exec(QString *error)
{
    int rc;
    while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        return failed(error);
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    return true;
}

bool NativeStatement::queryInt64(std::optional<qint64> *value, QString *error)
{
    const int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return failed(error);
    // A query over no rows and one returning NULL, such as max() of an empty table, both leave
    // *value empty.
    if (rc == SQLITE_ROW && sqlite3_column_type(m_stmt, 0) != SQLITE_NULL)
        *value = sqlite3_column_int64(m_stmt, 0);
    else
        value->reset();
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    return true;
}

qint64 NativeStatement::lastInsertId() const
{
    // Any insert on the connection counts, not only this statement's.
    return sqlite3_last_insert_rowid(m_db);
}

} // namespace Sql

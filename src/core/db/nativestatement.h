#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringEncoder>
#include <QStringView>

#include <atomic>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Sql {

// A statement prepared straight on the SQLite connection behind a QSqlDatabase.
// For writers that run one statement hundreds of thousands of times (imports),
// where QSqlQuery's cost per call (a QVariant per value, a copy of every bound
// list) outweighs SQLite's own work. Values are bound by position, from 0, and
// cleared after each run. Must be destroyed before its connection closes.
class NativeStatement
{
public:
    NativeStatement() = default;
    ~NativeStatement();
    NativeStatement(const NativeStatement &) = delete;
    NativeStatement &operator=(const NativeStatement &) = delete;

    // False with SQLite's text in *error when the connection is no open SQLite
    // connection or the statement does not compile.
    bool prepare(const QSqlDatabase &db, const QString &sql, QString *error);
    bool isPrepared() const { return m_stmt != nullptr; }
    // Frees the compiled statement; isPrepared() is false until the next prepare().
    void finalize();

    // A null QString binds the empty text, never NULL.
    void bindText(int index, QStringView text);
    void bindInt64(int index, qint64 value);

    // Runs a statement that returns no rows.
    bool exec(QString *error);
    // Runs a query for one value: the first column of its first row, or
    // std::nullopt in *value when no row came back or the value is NULL.
    bool queryInt64(std::optional<qint64> *value, QString *error);
    // The id SQLite gave the last row inserted on this connection.
    qint64 lastInsertId() const;

private:
    bool failed(QString *error);

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    // Each parameter's text in UTF-8, kept until the statement has run: SQLite
    // reads it in place instead of copying and converting every value.
    std::vector<QByteArray> m_texts;
    QStringEncoder m_utf8{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
};

// The SQLite connection behind db; nullptr for a closed or non-SQLite one.
sqlite3 *nativeHandle(const QSqlDatabase &db);
// Makes the statement running on `handle` (on any thread) stop soon with an
// "interrupted" failure; safe to call while that thread runs it.
void interrupt(sqlite3 *handle);
// Has a statement on `handle` that finds the file locked by another connection
// try again for up to `timeoutMs` (as QSQLITE_BUSY_TIMEOUT does), and give up
// at once when the thread running it is asked to end (QThread::requestInterruption):
// interrupt() does not reach a statement that waits for a lock.
void waitForLocksUnlessInterrupted(sqlite3 *handle, int timeoutMs);
// The same, telling whether a wait ran out: `wait` (its time-out set) outlives
// the connection's use, and its `ranOut` turns true when a statement gave up
// waiting for a lock another connection held past the time-out (not when the
// thread was asked to end).
struct LockWait {
    int timeoutMs = 0;
    bool ranOut = false;
};
void waitForLocksUnlessInterrupted(sqlite3 *handle, LockWait *wait);
// Ends every statement on `handle` with an "interrupted" failure within its
// first few hundred steps once `*stopped` is true, however long before the
// statement began it turned true: interrupt() reaches only a statement already
// running. `stopped` outlives the connection's use.
void stopWhenSet(sqlite3 *handle, const std::atomic_bool *stopped);

} // namespace Sql

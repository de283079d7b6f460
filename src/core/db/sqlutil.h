#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class RecordSet;

// Running statements with bound values. Every value from outside goes through
// a "?" placeholder; identifiers that come from data pass quoteIdentifier after
// the caller checked them against the known list.
namespace Sql {

using Row = QVariantList;

// Executes one statement; false with the reason in *error on failure (DbError's
// words for SQLite, the driver's text for another database).
bool exec(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {}, QString *error = nullptr);
// The same on `q`, prepared only when `q` last ran another statement: a statement
// run for many rows is prepared once. Its result stays readable on `q`.
bool execPrepared(QSqlQuery &q, const QString &sql, const QVariantList &binds, QString *error = nullptr);
// Runs a query and leaves it positioned before the first row (forward only).
std::optional<QSqlQuery> select(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {},
                                QString *error = nullptr);
// Every row of a query, read by position.
std::optional<QList<Row>> rows(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {},
                               QString *error = nullptr);
// The first column of the first row; an invalid QVariant when no row came back.
std::optional<QVariant> scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {},
                               QString *error = nullptr);
// Every row into an in-memory record set (field names from the query);
// `going` as RecordSet::fromQuery takes it.
std::optional<RecordSet> recordSet(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {},
                                   QString *error = nullptr,
                                   const std::function<bool(qsizetype rows)> &going = {});
// The id SQLite gave the last inserted row on this connection.
qint64 lastInsertId(const QSqlDatabase &db);

QString quoteIdentifier(const QString &name);

// A change of several statements: BEGIN IMMEDIATE takes the write lock up front,
// so two programs writing at once wait for each other instead of failing midway.
// Rolled back unless commit() succeeded.
class Transaction
{
public:
    explicit Transaction(QSqlDatabase db) : m_db(std::move(db)) {}
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool begin(QString *error = nullptr);
    bool commit(QString *error = nullptr);
    void rollback();

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

} // namespace Sql

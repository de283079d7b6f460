#pragma once

#include "core/db/recordset.h"

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

namespace OffThread {
class Job;
}

// Where the rows of a spreadsheet export come from.
namespace SpreadsheetExport {

// Rows handed to the writer one at a time, read only as they are asked for:
// an export never holds more than the row it writes.
class RowSource
{
public:
    virtual ~RowSource() = default;
    virtual int fieldCount() const = 0;
    // How many rows there are to come in all, for the wait box's count.
    virtual qint64 rowCount() const = 0;
    // The next row into `row`; false at the end, or when reading failed (error()).
    virtual bool next(RecordSet::Row &row) = 0;
    // Why the rows ended early; empty at their true end.
    virtual QString error() const { return {}; }
};

// The view of a record set, in its order.
class RecordSetRows final : public RowSource
{
public:
    explicit RecordSetRows(const RecordSet &records) : m_records(records) {}
    int fieldCount() const override { return m_records.fieldCount(); }
    qint64 rowCount() const override { return m_records.recordCount(); }
    bool next(RecordSet::Row &row) override;

private:
    const RecordSet &m_records;
    int m_next = 0;
};

// The rows of a query as it steps through them (positioned before its first
// row, forward only); `adjust`, when given, turns each row's values into what
// the sheet shows.
class QueryRows final : public RowSource
{
public:
    QueryRows(QSqlQuery query, qint64 rows, std::function<void(RecordSet::Row &)> adjust = {});
    int fieldCount() const override { return m_fields; }
    qint64 rowCount() const override { return m_rows; }
    bool next(RecordSet::Row &row) override;
    QString error() const override { return m_error; }

private:
    QSqlQuery m_query;
    qint64 m_rows;
    int m_fields;
    std::function<void(RecordSet::Row &)> m_adjust;
    QString m_error;
};

// Opens the rows of an export where they are to be read (on the thread that
// writes, as `job` runs there): what reads them through a connection of its
// own opens it with job.sideStop(), so the job's stop ends its statement. Null
// with the reason in *why when they cannot be read.
using OpenRows = std::function<std::unique_ptr<RowSource>(OffThread::Job &job, QString *why)>;

// Rows read where the write runs, through a read-only connection of their own
// to the program's data at `databasePath` (Db::SideConnection, ended by the
// job's stop): `countSql` gives their number, `selectSql` the rows, both with
// `binds`.
OpenRows sideRows(const QString &databasePath, const QString &purpose, const QString &countSql,
                  const QString &selectSql, const QVariantList &binds = {},
                  std::function<void(RecordSet::Row &)> adjust = {});

} // namespace SpreadsheetExport

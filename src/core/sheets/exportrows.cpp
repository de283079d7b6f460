/*
 * Hands export rows to the writer one at a time, either from a record set in memory, stepped by an
 * index, or from a forward-only query whose values are copied into the caller's row and then
 * optionally adjusted. sideRows returns a closure that, run where the write runs, opens its own
 * connection, takes the row count, then opens the select and wraps the query together with that
 * connection. Any step that fails ends it with null.
 */
#include "core/sheets/exportrows.h"

#include "core/db/dberror.h"
#include "core/db/sideconnection.h"
#include "core/db/sqlutil.h"
#include "core/platform/offthread.h"

#include <QSqlError>
#include <QSqlRecord>

namespace SpreadsheetExport {

bool RecordSetRows::next(RecordSet::Row &row)
{
    // Past the last record m_next stays where it is, so every later call also returns false.
    if (m_next >= m_records.recordCount())
        return false;
    row = m_records.row(m_next++);
    return true;
}

QueryRows::QueryRows(QSqlQuery query, qint64 rows, std::function<void(RecordSet::Row &)> adjust)
    : m_query(std::move(query)), m_rows(rows), m_fields(m_query.record().count()), m_adjust(std::move(adjust))
{
}

bool QueryRows::next(RecordSet::Row &row)
{
    if (!m_query.next()) {
        // A query that simply ran out leaves no valid error, so error() stays empty at the true
        // end and holds text only after a failed step.
        if (m_query.lastError().isValid())
            m_error = DbError::text(m_query);
        return false;
    }
    row.resize(m_fields);
    for (int c = 0; c < m_fields; ++c)
        row[c] = m_query.value(c);
    if (m_adjust)
        m_adjust(row);
    return true;
}

namespace {
// A query's rows with the connection they are read through, closed after them.
class SideQueryRows final : public RowSource
{
public:
    SideQueryRows(std::unique_ptr<Db::SideConnection> side, std::unique_ptr<QueryRows> rows)
        : m_side(std::move(side)), m_rows(std::move(rows))
    {
    }
    int fieldCount() const override { return m_rows->fieldCount(); }
    qint64 rowCount() const override { return m_rows->rowCount(); }
    bool next(RecordSet::Row &row) override { return m_rows->next(row); }
    QString error() const override { return m_rows->error(); }

private:
    // Declared before m_rows, so it is destroyed after it: the query goes before its connection
    // closes.
    std::unique_ptr<Db::SideConnection> m_side;
    std::unique_ptr<QueryRows> m_rows;
};
} // namespace

OpenRows sideRows(const QString &databasePath, const QString &purpose, const QString &countSql,
                  const QString &selectSql, const QVariantList &binds, std::function<void(RecordSet::Row &)> adjust)
{
    return [=](OffThread::Job &job, QString *why) -> std::unique_ptr<RowSource> {
        auto side = std::make_unique<Db::SideConnection>(databasePath, purpose, job.sideStop());
        if (!side->isOpen()) {
            *why = side->error();
            return nullptr;
        }
        const auto count = Sql::scalar(side->db(), countSql, binds, why);
        if (!count)
            return nullptr;
        auto query = Sql::select(side->db(), selectSql, binds, why);
        if (!query)
            return nullptr;
        auto rows = std::make_unique<QueryRows>(std::move(*query), count->toLongLong(), adjust);
        return std::make_unique<SideQueryRows>(std::move(side), std::move(rows));
    };
}

} // namespace SpreadsheetExport

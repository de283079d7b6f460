/*
 * Runs SQL through QSqlQuery with positional binds, reporting failure as false or nullopt with
 * DbError's text. Every call goes through prepareAndRun. select feeds rows, scalar and recordSet,
 * and Transaction wraps BEGIN IMMEDIATE, COMMIT and ROLLBACK around exec.
 */
#include "core/db/sqlutil.h"
#include "core/db/dberror.h"

#include "core/db/recordset.h"

#include <QSqlError>
#include <QSqlRecord>

namespace Sql {

namespace {
bool prepareAndRun(QSqlQuery &q, const QString &sql, const QVariantList &binds, QString *error, bool reuse = false)
{
    bool ok = true;
    // A statement without binds runs directly with no prepare step, so it is re-parsed on every
    // call even when reuse is set.
    if (binds.isEmpty()) {
        // Forward-only must be set before execution; results can then be walked only with next(),
        // which spares the driver from caching rows.
        q.setForwardOnly(true);
        ok = q.exec(sql);
    } else {
        // With reuse, the same text on the same query skips prepare and only rebinds the values;
        // different text is prepared anew.
        if (!reuse || q.lastQuery() != sql) {
            q.setForwardOnly(true);
            ok = q.prepare(sql);
        }
        if (ok) {
            for (const QVariant &v : binds) {
                // A null QString is still text: store it as the empty text, as
                // the text columns expect, never as NULL.
                if (v.typeId() == QMetaType::QString && v.toString().isNull())
                    q.addBindValue(QString(QLatin1String("")));
                else
                    q.addBindValue(v);
            }
            ok = q.exec();
        }
    }
    // *error is written only on failure; on success the caller's text is left unchanged.
    if (!ok && error)
        *error = DbError::text(q);
    return ok;
}
} // namespace

bool execPrepared(QSqlQuery &q, const QString &sql, const QVariantList &binds, QString *error)
{
    return prepareAndRun(q, sql, binds, error, true);
}

bool exec(const QSqlDatabase &db, const QString &sql, const QVariantList &binds, QString *error)
{
    QSqlQuery q(db);
    return prepareAndRun(q, sql, binds, error);
}

std::optional<QSqlQuery> select(const QSqlDatabase &db, const QString &sql, const QVariantList &binds, QString *error)
{
    QSqlQuery q(db);
    if (!prepareAndRun(q, sql, binds, error))
        return std::nullopt;
    // The query is returned positioned before its first row, so the caller starts with next().
    return q;
}

std::optional<QList<Row>> rows(const QSqlDatabase &db, const QString &sql, const QVariantList &binds, QString *error)
{
    auto q = select(db, sql, binds, error);
    if (!q)
        return std::nullopt;
    QList<Row> out;
    // The column count is read once from the result's record and used for every row.
    const int n = q->record().count();
    while (q->next()) {
        Row r;
        r.reserve(n);
        for (int i = 0; i < n; ++i)
            r.append(q->value(i));
        out.append(std::move(r));
    }
    return out;
}

std::optional<QVariant> scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &binds, QString *error)
{
    auto q = select(db, sql, binds, error);
    if (!q)
        return std::nullopt;
    if (q->next())
        return q->value(0);
    // No row gives an invalid QVariant, which is distinct from nullopt, the failure case.
    return QVariant();
}

std::optional<RecordSet> recordSet(const QSqlDatabase &db, const QString &sql, const QVariantList &binds,
                                   QString *error, const std::function<bool(qsizetype)> &going)
{
    auto q = select(db, sql, binds, error);
    if (!q)
        return std::nullopt;
    return RecordSet::fromQuery(*q, going);
}

qint64 lastInsertId(const QSqlDatabase &db)
{
    auto v = scalar(db, QStringLiteral("SELECT last_insert_rowid()"));
    // A failed query yields 0.
    return v ? v->toLongLong() : 0;
}

QString quoteIdentifier(const QString &name)
{
    QString n = name;
    // Embedded quotes are doubled, e.g. a"b becomes "a""b".
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

Transaction::~Transaction()
{
    if (m_open)
        rollback();
}

bool Transaction::begin(QString *error)
{
    // m_open becomes true only if BEGIN succeeded, so a failed begin is never rolled back.
    m_open = exec(m_db, QStringLiteral("BEGIN IMMEDIATE"), {}, error);
    return m_open;
}

bool Transaction::commit(QString *error)
{
    if (!m_open)
        return false;
    // On a failed COMMIT m_open stays true, so the destructor still rolls back.
    if (!exec(m_db, QStringLiteral("COMMIT"), {}, error))
        return false;
    m_open = false;
    return true;
}

void Transaction::rollback()
{
    // A failing ROLLBACK is not reported; the transaction counts as closed either way.
    if (m_open)
        exec(m_db, QStringLiteral("ROLLBACK"));
    m_open = false;
}

} // namespace Sql

#include "ui/contactlistmodel.h"

#include "core/db/database.h"
#include "core/db/sqlutil.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

ContactListModel::ContactListModel(QString select, QString orderBy, QString qualifier, QString idColumn,
                                   QObject *parent)
    : QSqlQueryModel(parent), m_select(std::move(select)), m_defaultOrder(std::move(orderBy)),
      m_qualifier(std::move(qualifier)), m_idColumn(std::move(idColumn))
{
}

void ContactListModel::setBaseCondition(const QString &where, const QVariantList &binds)
{
    m_baseWhere = where;
    m_baseBinds = binds;
}

std::optional<QString> ContactListModel::whereClause(QVariantList *binds) const
{
    QStringList parts;
    if (!m_baseWhere.isEmpty()) {
        parts << QLatin1Char('(') + m_baseWhere + QLatin1Char(')');
        binds->append(m_baseBinds);
    }
    const auto filter = ContactFilter::sqlWhere(m_conditions, binds, m_qualifier);
    if (!filter)
        return std::nullopt;
    if (!filter->isEmpty())
        parts << *filter;
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QLatin1String(" AND "));
}

bool ContactListModel::run(QString *error)
{
    QSqlDatabase db = Db::listConnection(error);
    if (!db.isOpen())
        return false;
    QVariantList binds;
    const auto where = whereClause(&binds);
    if (!where) {
        if (error)
            *error = QStringLiteral("unknown column in the filter");
        return false;
    }
    QSqlQuery q(db);
    if (!q.prepare(m_select + *where + orderClause())) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    for (const QVariant &b : binds)
        q.addBindValue(b);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    setQuery(std::move(q));
    return true;
}

QString ContactListModel::orderClause() const
{
    if (m_sortColumn.isEmpty())
        return QStringLiteral(" ORDER BY ") + m_defaultOrder;
    QString col = Sql::quoteIdentifier(m_sortColumn);
    if (!m_qualifier.isEmpty())
        col = Sql::quoteIdentifier(m_qualifier) + QLatin1Char('.') + col;
    return QStringLiteral(" ORDER BY ") + col + QStringLiteral(" COLLATE TR ASC, ") + m_defaultOrder;
}

std::optional<QList<qint64>> ContactListModel::allIds(QString *error) const
{
    QSqlDatabase db = Db::listConnection(error);
    QVariantList binds;
    const auto where = whereClause(&binds);
    if (!db.isOpen() || !where)
        return std::nullopt;
    const QString id = m_qualifier.isEmpty() ? Sql::quoteIdentifier(m_idColumn)
                                             : Sql::quoteIdentifier(m_qualifier) + QLatin1Char('.') + Sql::quoteIdentifier(m_idColumn);
    QString select = m_select;
    const int from = select.indexOf(QLatin1String(" FROM "), 0, Qt::CaseInsensitive);
    if (from < 0)
        return std::nullopt;
    const auto rows = Sql::rows(db, QStringLiteral("SELECT ") + id + select.mid(from) + *where + orderClause(), binds, error);
    if (!rows)
        return std::nullopt;
    QList<qint64> ids;
    ids.reserve(rows->size());
    for (const Sql::Row &r : *rows)
        ids << r.value(0).toLongLong();
    return ids;
}

bool ContactListModel::reload(QString *error)
{
    m_conditions.clear();
    m_sortColumn.clear();
    return run(error);
}

bool ContactListModel::setConditions(const QList<ContactCondition> &conditions, QString *error)
{
    m_conditions = conditions;
    return run(error);
}

bool ContactListModel::sortByColumn(int column, QString *error)
{
    const QString name = record().fieldName(column);
    if (name.isEmpty())
        return false;
    m_sortColumn = name;
    return run(error);
}

int ContactListModel::countInSql(QString *error) const
{
    QSqlDatabase db = Db::listConnection(error);
    QVariantList binds;
    const auto where = whereClause(&binds);
    if (!db.isOpen() || !where)
        return -1;
    const auto n = Sql::scalar(db, QStringLiteral("SELECT count(*) FROM (") + m_select + *where + QLatin1Char(')'),
                               binds, error);
    return n ? n->toInt() : -1;
}

QVariant ContactListModel::value(int row, const QString &column) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return record(row).value(column);
}

qint64 ContactListModel::idAt(int row) const
{
    const QVariant v = value(row, m_idColumn);
    return v.isValid() ? v.toLongLong() : -1;
}

int ContactListModel::rowOfId(qint64 id)
{
    const int col = record().indexOf(m_idColumn);
    if (col < 0)
        return -1;
    for (int row = 0;; ++row) {
        if (row >= rowCount()) {
            if (!canFetchMore())
                return -1;
            fetchMore();
            if (row >= rowCount())
                return -1;
        }
        if (data(index(row, col)).toLongLong() == id)
            return row;
    }
}

void ContactListModel::fetchAllRows()
{
    while (canFetchMore())
        fetchMore();
}

void ContactListModel::clearFilterAndRequery()
{
    m_conditions.clear();
    run(nullptr);
}

bool ContactListModel::applyConditions(const QList<ContactCondition> &conditions, QString *error)
{
    return setConditions(conditions, error);
}

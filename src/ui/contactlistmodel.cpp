#include "ui/contactlistmodel.h"

#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/text/turkishtext.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace {
// Rows read by id at a time when the view reaches rows not read yet.
constexpr int rowBlock = 256;
} // namespace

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

std::optional<QString> ContactListModel::whereClause(QVariantList *binds,
                                                     const QList<ContactCondition> &conditions) const
{
    QStringList parts;
    if (!m_baseWhere.isEmpty()) {
        parts << QLatin1Char('(') + m_baseWhere + QLatin1Char(')');
        binds->append(m_baseBinds);
    }
    const auto filter = ContactFilter::sqlWhere(conditions, binds, m_qualifier);
    if (!filter)
        return std::nullopt;
    if (!filter->isEmpty())
        parts << *filter;
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QLatin1String(" AND "));
}

bool ContactListModel::run(QString *error)
{
    if (m_namesInMemory && namesHandle(m_conditions))
        return readNames(error);
    return runSql(error);
}

bool ContactListModel::runSql(QString *error)
{
    QSqlDatabase db = Db::listConnection(error);
    if (!db.isOpen())
        return false;
    QVariantList binds;
    const auto where = whereClause(&binds, m_conditions);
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
    beginResetModel();
    m_showingNames = false; // before setQuery, which fetches its first rows
    setQuery(std::move(q));
    endResetModel();
    return true;
}

bool ContactListModel::namesHandle(const QList<ContactCondition> &conditions) const
{
    for (const ContactCondition &c : conditions) {
        if (c.op != ContactCondition::Op::Prefix
            || (c.column != QLatin1String("Ad") && c.column != QLatin1String("Soyad")))
            return false;
    }
    return true;
}

bool ContactListModel::namesCurrent() const
{
    return !m_namesOrder.isEmpty() && m_namesOrder == orderClause();
}

bool ContactListModel::readNames(QString *error)
{
    QSqlDatabase db = Db::listConnection(error);
    if (!db.isOpen())
        return false;
    // The columns of the list without its rows: the rows come by id.
    QSqlQuery columns(db);
    if (!columns.exec(m_select + QStringLiteral(" LIMIT 0"))) {
        if (error)
            *error = columns.lastError().text();
        return false;
    }
    if (columns.record().indexOf(m_idColumn) < 0) {
        if (error)
            *error = QStringLiteral("the list has no id column");
        return false;
    }
    QVariantList binds;
    const auto where = whereClause(&binds, {});
    const auto select = selectOf(qualified(m_idColumn) + QStringLiteral(", ") + qualified(QStringLiteral("Ad"))
                                 + QStringLiteral(", ") + qualified(QStringLiteral("Soyad")));
    if (!where || !select)
        return false;
    const QString order = orderClause();
    auto q = Sql::select(db, *select + *where + order, binds, error);
    if (!q)
        return false;
    QList<NameRow> names;
    while (q->next()) {
        NameRow row;
        row.id = q->value(0).toLongLong();
        const QVariant firstName = q->value(1), surname = q->value(2);
        row.firstNameNull = firstName.isNull();
        row.surnameNull = surname.isNull();
        if (!row.firstNameNull)
            row.firstName = TurkishText::fold(firstName.toString());
        if (!row.surnameNull)
            row.surname = TurkishText::fold(surname.toString());
        names.append(std::move(row));
    }
    beginResetModel();
    m_showingNames = false;
    setQuery(std::move(columns));
    m_names = std::move(names);
    m_namesOrder = order;
    m_rowCache.clear();
    m_shown.clear();
    showNames();
    endResetModel();
    return true;
}

void ContactListModel::showNames()
{
    QList<NamePrefix> wanted;
    for (const ContactCondition &c : m_conditions)
        wanted.append({c.column == QLatin1String("Soyad"), TurkishText::fold(c.value)});
    const auto keeps = [&wanted](const NameRow &row) {
        for (const NamePrefix &p : wanted) {
            if (p.surname ? row.surnameNull || !row.surname.startsWith(p.folded)
                          : row.firstNameNull || !row.firstName.startsWith(p.folded))
                return false;
        }
        return true;
    };
    // Rows that pass longer prefixes are among those on show for shorter ones:
    // typing on narrows what is on show instead of the whole list.
    bool narrows = m_showingNames;
    for (const NamePrefix &before : std::as_const(m_shownBy)) {
        narrows = narrows && std::any_of(wanted.cbegin(), wanted.cend(), [&before](const NamePrefix &now) {
                      return now.surname == before.surname && now.folded.startsWith(before.folded);
                  });
    }
    QList<int> shown;
    if (narrows) {
        for (const int at : std::as_const(m_shown)) {
            if (keeps(m_names.at(at)))
                shown.append(at);
        }
    } else {
        for (int at = 0; at < m_names.size(); ++at) {
            if (keeps(m_names.at(at)))
                shown.append(at);
        }
    }
    beginResetModel();
    m_shown = std::move(shown);
    m_shownBy = std::move(wanted);
    m_showingNames = true;
    endResetModel();
}

const QVariantList *ContactListModel::rowValues(int row) const
{
    if (row < 0 || row >= m_shown.size())
        return nullptr;
    const qint64 id = m_names.at(m_shown.at(row)).id;
    if (const auto found = m_rowCache.constFind(id); found != m_rowCache.cend())
        return &*found;
    // The block of rows on show around this one, those not read yet, in one query.
    QVariantList binds;
    const auto where = whereClause(&binds, {});
    if (!where)
        return nullptr;
    QStringList marks;
    const int first = row - row % rowBlock;
    for (int r = first; r < std::min<int>(first + rowBlock, m_shown.size()); ++r) {
        const qint64 other = m_names.at(m_shown.at(r)).id;
        if (!m_rowCache.contains(other)) {
            marks << QStringLiteral("?");
            binds << other;
        }
    }
    const QString sql = m_select + *where + (where->isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND "))
                        + qualified(m_idColumn) + QStringLiteral(" IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    auto rows = Sql::rows(Db::listConnection(), sql, binds);
    const int idColumn = record().indexOf(m_idColumn); // the select's columns, read with the names
    if (!rows || idColumn < 0)
        return nullptr;
    for (Sql::Row &values : *rows) {
        const qint64 rowId = values.value(idColumn).toLongLong();
        m_rowCache.insert(rowId, std::move(values));
    }
    const auto found = m_rowCache.constFind(id);
    return found == m_rowCache.cend() ? nullptr : &*found;
}

QString ContactListModel::qualified(const QString &column) const
{
    const QString col = Sql::quoteIdentifier(column);
    return m_qualifier.isEmpty() ? col : Sql::quoteIdentifier(m_qualifier) + QLatin1Char('.') + col;
}

std::optional<QString> ContactListModel::selectOf(const QString &columns) const
{
    const int from = m_select.indexOf(QLatin1String(" FROM "), 0, Qt::CaseInsensitive);
    if (from < 0)
        return std::nullopt;
    return QStringLiteral("SELECT ") + columns + m_select.mid(from);
}

QString ContactListModel::orderClause() const
{
    if (m_sortColumn.isEmpty())
        return QStringLiteral(" ORDER BY ") + m_defaultOrder;
    return QStringLiteral(" ORDER BY ") + qualified(m_sortColumn) + QStringLiteral(" COLLATE TR ASC, ") + m_defaultOrder;
}

std::optional<QList<qint64>> ContactListModel::allIds(QString *error) const
{
    QSqlDatabase db = Db::listConnection(error);
    QVariantList binds;
    const auto where = whereClause(&binds, m_conditions);
    const auto select = selectOf(qualified(m_idColumn));
    if (!db.isOpen() || !where || !select)
        return std::nullopt;
    const auto rows = Sql::rows(db, *select + *where + orderClause(), binds, error);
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
    if (m_namesInMemory && namesHandle(conditions) && namesCurrent()) {
        showNames();
        return true;
    }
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
    const auto where = whereClause(&binds, m_conditions);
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
    if (m_showingNames)
        return row >= 0 && row < m_shown.size() ? m_names.at(m_shown.at(row)).id : -1;
    const QVariant v = value(row, m_idColumn);
    return v.isValid() ? v.toLongLong() : -1;
}

int ContactListModel::rowOfId(qint64 id)
{
    if (m_showingNames) {
        for (int row = 0; row < m_shown.size(); ++row) {
            if (m_names.at(m_shown.at(row)).id == id)
                return row;
        }
        return -1;
    }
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

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    if (!m_showingNames)
        return QSqlQueryModel::rowCount(parent);
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant ContactListModel::data(const QModelIndex &item, int role) const
{
    if (!m_showingNames)
        return QSqlQueryModel::data(item, role);
    if (!item.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const QVariantList *values = rowValues(item.row());
    return values && item.column() < values->size() ? values->at(item.column()) : QVariant();
}

bool ContactListModel::canFetchMore(const QModelIndex &parent) const
{
    return !m_showingNames && QSqlQueryModel::canFetchMore(parent);
}

void ContactListModel::fetchMore(const QModelIndex &parent)
{
    if (!m_showingNames)
        QSqlQueryModel::fetchMore(parent);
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

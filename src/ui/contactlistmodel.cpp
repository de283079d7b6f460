#include "ui/contactlistmodel.h"

#include "core/db/database.h"
#include "core/db/sideconnection.h"
#include "core/db/sqlutil.h"
#include "core/text/turkishtext.h"
#include "ui/busysign.h"
#include "ui/offthread.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {
// Rows read by id at a time when the view reaches rows not read yet.
constexpr int rowBlock = 256;
// Rows kept read at most: a view shows a few blocks, so memory stays flat
// while scrolling far.
constexpr int cachedRows = 64 * rowBlock;
} // namespace

ContactListModel::ContactListModel(QString select, QString orderBy, QString qualifier, QString idColumn,
                                   QObject *parent)
    : QAbstractTableModel(parent), m_select(std::move(select)), m_defaultOrder(std::move(orderBy)),
      m_qualifier(std::move(qualifier)), m_idColumn(std::move(idColumn))
{
}

ContactListModel::~ContactListModel()
{
    stopRest(false); // those listening may be going too: nothing is said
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
    return m_showingNames && !m_namesOrder.isEmpty() && m_namesOrder == orderClause();
}

bool ContactListModel::mayBeLong(const QSqlDatabase &db) const
{
    // The highest id of the list's table bounds its rows, found on the index at once.
    const int from = m_select.indexOf(QLatin1String(" FROM "), 0, Qt::CaseInsensitive);
    const QString table = m_select.mid(from + 6).section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    if (from < 0 || table.isEmpty())
        return false;
    const auto top = Sql::scalar(db, QStringLiteral("SELECT max(rowid) FROM ") + Sql::quoteIdentifier(table));
    return top && top->toLongLong() > ReadWholeUpTo;
}

void ContactListModel::clearRows()
{
    stopRest();
    beginResetModel();
    m_columns = QSqlRecord();
    m_showingNames = false;
    m_ids.clear();
    m_names.clear();
    m_namesOrder.clear();
    m_shown.clear();
    m_shownBy.clear();
    m_rowCache.clear();
    endResetModel();
}

bool ContactListModel::readKeys(QSqlQuery &q, bool names, Keys *out, const std::function<bool()> &stop)
{
    for (int n = 1; q.next(); ++n) {
        if (stop && n % 4096 == 0 && stop())
            return false;
        if (!names) {
            out->ids.append(q.value(0).toLongLong());
            continue;
        }
        out->names.append(q.value(0).toLongLong(), q.value(1), q.value(2));
    }
    return true;
}

void ContactListModel::NameRows::append(qint64 id, const QVariant &firstName, const QVariant &surname)
{
    m_ids.append(id);
    for (const QVariant *name : {&firstName, &surname}) {
        Span span;
        if (!name->isNull()) {
            const QString folded = TurkishText::fold(name->toString());
            span.at = quint32(m_text.size());
            span.size = qint32(folded.size());
            m_text.append(folded);
        }
        m_spans.append(span);
    }
}

bool ContactListModel::NameRows::startsWith(qsizetype at, bool surname, QStringView prefix) const
{
    const Span &span = m_spans.at(2 * at + (surname ? 1 : 0));
    return span.size >= prefix.size() && QStringView(m_text).mid(span.at, prefix.size()) == prefix;
}

bool ContactListModel::run(QString *error, bool namesForFilter)
{
    stopRest();
    const bool names = m_namesInMemory && namesHandle(m_conditions) && (namesForFilter || m_conditions.isEmpty());
    QSqlDatabase db = Db::listConnection(error);
    if (!db.isOpen()) {
        clearRows();
        return false;
    }
    // The count and the first rows of a long list cost a pass over it (its
    // order): past a moment, the wait cursor shows meanwhile.
    const StatementSign sign(db);
    // Each statement below is read to its end and gone when its scope ends.
    QSqlRecord columns;
    {
        const auto q = Sql::select(db, m_select + QStringLiteral(" LIMIT 0"), {}, error);
        if (!q) {
            clearRows();
            return false;
        }
        columns = q->record();
    }
    QVariantList binds;
    const auto where = whereClause(&binds, names ? QList<ContactCondition>{} : m_conditions);
    QString keyColumns = qualified(m_idColumn);
    if (names)
        keyColumns += QStringLiteral(", ") + qualified(QStringLiteral("Ad")) + QStringLiteral(", ")
                      + qualified(QStringLiteral("Soyad"));
    const auto select = selectOf(keyColumns);
    if (!where || !select) {
        if (error)
            *error = QStringLiteral("unknown column in the filter");
        clearRows();
        return false;
    }
    const QString order = orderClause();
    const QString keySql = *select + *where + order;
    // Names narrowed by a filter need the whole list before a row can be shown.
    // A filter in SQL costs a pass over the table however little is asked of
    // it (a count, the first rows): its list is read whole in that one pass.
    const bool counted = m_conditions.isEmpty();
    const QString countSql = QStringLiteral("SELECT count(*) FROM (") + *select + *where + QLatin1Char(')');
    int total = -1;
    Keys keys;
    const auto readFirst = [&](const QSqlDatabase &on, QString *why) {
        if (counted) {
            const auto n = Sql::scalar(on, countSql, binds, why);
            if (!n)
                return false;
            if (n->toInt() > ReadWholeUpTo)
                total = n->toInt();
        }
        auto q = Sql::select(on, total >= 0 ? keySql + QStringLiteral(" LIMIT %1").arg(FirstRows) : keySql, binds,
                             why);
        return q && readKeys(*q, names, &keys);
    };
    bool read = false;
    if (mayBeLong(db)) {
        // Counting a long list and finding its first rows in order cost a pass
        // over it: off the GUI thread, the window painting meanwhile.
        const QString path = Db::databasePath();
        QString why;
        RunOffThread([&] {
            const Db::SideConnection side(path, QStringLiteral("list-first"), std::make_shared<Db::SideStop>());
            if (side.isOpen())
                read = readFirst(side.db(), &why);
            else
                why = side.error();
        });
        if (!read && error)
            *error = why;
    } else {
        read = readFirst(db, error);
    }
    if (!read) {
        clearRows();
        return false;
    }
    if (total >= 0) // rows added since the count are counted by the rest
        total = std::max<int>(total, names ? keys.names.size() : keys.ids.size());
    beginResetModel();
    m_columns = columns;
    m_rowCache.clear();
    m_ids = std::move(keys.ids);
    m_names = std::move(keys.names);
    m_namesOrder = names && total < 0 ? order : QString();
    m_shown.clear();
    m_shownBy.clear();
    m_showingNames = names;
    m_partialTotal = total;
    m_restOrder = names && total >= 0 ? order : QString();
    if (names && total < 0) {
        narrowNames();
    } else if (names) { // the first rows of the whole list, no filter
        for (int at = 0; at < m_names.size(); ++at)
            m_shown.append(at);
    }
    // A list that holds what it shows reads its rest once a view reaches it.
    m_restDue = total >= 0 && m_restWhenReached && !names;
    if (m_restDue) {
        m_dueRead = {keySql, binds, names};
        m_dueOrder = order;
    }
    endResetModel();
    if (total >= 0 && !m_restDue)
        startRest({keySql, binds, names}, order);
    return true;
}

void ContactListModel::startRest(KeyRead read, QString order)
{
    const QString path = Db::databasePath();
    m_restReader.start([this, read = std::move(read), order = std::move(order), path](OffThread::Job &job) {
        Keys keys;
        QString error;
        bool ok = false;
        {
            // Read-only and its own: nothing here can make or change the file.
            const Db::SideConnection side(path, QStringLiteral("list-rest"), job.sideStop());
            if (side.isOpen()) {
                auto q = Sql::select(side.db(), read.sql, read.binds, &error);
                ok = q && readKeys(*q, read.names, &keys, [&job] { return job.stopped(); });
            } else {
                error = side.error();
            }
        }
        job.post([this, ok, keys = std::move(keys), order, error]() mutable {
            takeRest(ok, std::move(keys), order, error);
        });
    });
    emit readingChanged(true);
}

void ContactListModel::askForDueRest() const
{
    if (!m_restDue || m_dueAsked)
        return;
    m_dueAsked = true;
    // Asked from a paint: the read starts (and says so) once the paint is over.
    auto *self = const_cast<ContactListModel *>(this);
    QMetaObject::invokeMethod(
        self,
        [self] {
            if (!self->m_restDue || !self->m_dueAsked)
                return; // a newer read took its place
            self->m_restDue = false;
            self->m_dueAsked = false;
            self->startRest(std::exchange(self->m_dueRead, {}), std::exchange(self->m_dueOrder, {}));
        },
        Qt::QueuedConnection);
}

void ContactListModel::takeRest(bool ok, Keys keys, const QString &order, const QString &error)
{
    if (m_partialTotal < 0 || m_restDue)
        return; // a newer read took its place
    if (!ok) {
        clearRows();
        emit readingChanged(false);
        emit restFailed(error);
        return;
    }
    const bool names = m_showingNames;
    const qsizetype count = names ? keys.names.size() : keys.ids.size();
    // A name filter typed meanwhile showed some of the first rows: the whole
    // list is narrowed by it anew.
    const bool narrowed = narrowedWhileReading();
    // The first rows read still lead the list (nothing changed in between).
    bool firstSame = true;
    for (qsizetype r = 0; firstSame && r < std::min<qsizetype>(count, names ? m_names.size() : m_ids.size()); ++r)
        firstSame = (names ? keys.names.id(r) : keys.ids.at(r)) == (names ? m_names.id(r) : m_ids.at(r));
    // The same first rows and count: the rows on show stay, the rest fill in.
    const bool same = firstSame && count == m_partialTotal && !narrowed;
    // The list as it is once the rest is in, made beside the rows on show.
    QList<qint64> ids = std::move(keys.ids);
    NameRows rows = std::move(keys.names);
    QList<int> shown;
    QList<NamePrefix> shownBy;
    if (narrowed) {
        std::swap(rows, m_names);
        std::swap(shown, m_shown);
        std::swap(shownBy, m_shownBy);
        narrowNames(); // the whole list: nothing on show to narrow from
        std::swap(rows, m_names);
        std::swap(shown, m_shown);
        std::swap(shownBy, m_shownBy);
    } else if (names) {
        shown.reserve(rows.size());
        for (int at = 0; at < rows.size(); ++at)
            shown.append(at);
    }
    // Narrowed while reading: the rows on show lead the whole narrowed list in
    // the same order, so those of the rest come in after them and the row the
    // user is on (and those marked) stay where they are.
    const bool appended = narrowed && firstSame && !m_shown.isEmpty() && shown.size() >= m_shown.size()
                          && std::equal(m_shown.cbegin(), m_shown.cend(), shown.cbegin());
    const auto take = [&] {
        m_ids = std::move(ids);
        m_names = std::move(rows);
        m_namesOrder = names ? order : QString();
        m_shown = std::move(shown);
        m_shownBy = std::move(shownBy);
        m_restOrder.clear();
        m_partialTotal = -1;
    };
    if (same) {
        take();
        if (count > 0)
            emit dataChanged(index(0, 0), index(int(count) - 1, std::max(0, columnCount() - 1)));
    } else if (appended) {
        const int before = int(m_shown.size()), after = int(shown.size());
        if (after > before)
            beginInsertRows({}, before, after - 1);
        take();
        if (after > before)
            endInsertRows();
    } else {
        beginResetModel();
        take();
        m_rowCache.clear();
        endResetModel();
    }
    emit readingChanged(false);
}

void ContactListModel::stopRest(bool tell)
{
    const bool wasReading = reading();
    m_restReader.stop();
    m_partialTotal = -1;
    m_restOrder.clear();
    m_restDue = false;
    m_dueAsked = false;
    m_dueRead = {};
    m_dueOrder.clear();
    if (wasReading && tell)
        emit readingChanged(false);
}

bool ContactListModel::narrowedWhileReading() const
{
    return m_partialTotal >= 0 && m_showingNames && !m_shownBy.isEmpty();
}

int ContactListModel::rowsRead() const
{
    return int(m_showingNames ? m_shown.size() : m_ids.size());
}

bool ContactListModel::followChanges(int inSql, QString *error)
{
    if (reading() || m_columns.isEmpty())
        return false;
    if (inSql < 0)
        inSql = countInSql(error);
    if (inSql < 0 || inSql == rowCount())
        return false;
    run(error);
    return true;
}

QVariant ContactListModel::freshValue(int row, const QString &column)
{
    const qint64 id = idAt(row);
    if (id < 0)
        return {};
    m_rowCache.remove(id);
    // Read alone, so the block around it keeps what it holds.
    QVariantList binds;
    const auto where = whereClause(&binds, {});
    const int from = m_select.indexOf(QLatin1String(" FROM "), 0, Qt::CaseInsensitive);
    const int at = m_columns.indexOf(column);
    if (!where || from < 7 || at < 0)
        return {};
    const auto select = selectOf(m_select.mid(7, from - 7));
    if (!select)
        return {};
    binds << id;
    const QString sql = *select + *where + (where->isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND "))
                        + qualified(m_idColumn) + QStringLiteral(" = ?");
    const auto rows = Sql::rows(Db::listConnection(), sql, binds);
    if (!rows)
        return {};
    m_rowCache.insert(id, rows->isEmpty() ? QVariantList() : rows->first());
    return rows->isEmpty() ? QVariant() : rows->first().value(at);
}

void ContactListModel::narrowNames()
{
    QList<NamePrefix> wanted;
    for (const ContactCondition &c : m_conditions)
        wanted.append({c.column == QLatin1String("Soyad"), TurkishText::fold(c.value)});
    const auto keeps = [this, &wanted](qsizetype at) {
        return std::all_of(wanted.cbegin(), wanted.cend(),
                           [this, at](const NamePrefix &p) { return m_names.startsWith(at, p.surname, p.folded); });
    };
    // Rows that pass longer prefixes are among those on show for shorter ones:
    // typing on narrows what is on show instead of the whole list. A fresh
    // read has shown nothing yet and starts from the whole list.
    bool narrows = !m_shownBy.isEmpty() || !m_shown.isEmpty();
    for (const NamePrefix &before : std::as_const(m_shownBy)) {
        narrows = narrows && std::any_of(wanted.cbegin(), wanted.cend(), [&before](const NamePrefix &now) {
                      return now.surname == before.surname && now.folded.startsWith(before.folded);
                  });
    }
    QList<int> shown;
    if (narrows) {
        for (const int at : std::as_const(m_shown)) {
            if (keeps(at))
                shown.append(at);
        }
    } else {
        for (int at = 0; at < m_names.size(); ++at) {
            if (keeps(at))
                shown.append(at);
        }
    }
    m_shown = std::move(shown);
    m_shownBy = std::move(wanted);
}

const QVariantList *ContactListModel::rowValues(int row) const
{
    const qint64 id = idAt(row);
    if (id < 0) {
        // Not read yet: a view reached the rest of a list holding its first rows.
        if (row >= rowsRead() && row < rowCount())
            askForDueRest();
        return nullptr; // no such row, or not read yet
    }
    if (const auto found = m_rowCache.constFind(id); found != m_rowCache.cend())
        return &*found;
    // The block of rows on show around this one, those not read yet, in one
    // short statement: the row's id first, then the select's columns.
    QVariantList binds;
    const auto where = whereClause(&binds, {});
    const int from = m_select.indexOf(QLatin1String(" FROM "), 0, Qt::CaseInsensitive);
    if (!where || from < 7)
        return nullptr;
    const auto select = selectOf(qualified(m_idColumn) + QStringLiteral(", ") + m_select.mid(7, from - 7));
    if (!select)
        return nullptr;
    if (m_rowCache.size() >= cachedRows)
        m_rowCache.clear();
    QStringList marks;
    QList<qint64> asked;
    const int first = row - row % rowBlock;
    for (int r = first; r < std::min(first + rowBlock, rowsRead()); ++r) {
        const qint64 other = idAt(r);
        if (!m_rowCache.contains(other)) {
            marks << QStringLiteral("?");
            binds << other;
            asked << other;
        }
    }
    const QString sql = *select + *where + (where->isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND "))
                        + qualified(m_idColumn) + QStringLiteral(" IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    auto rows = Sql::rows(Db::listConnection(), sql, binds);
    if (!rows)
        return nullptr;
    for (Sql::Row &values : *rows) {
        const qint64 rowId = values.takeFirst().toLongLong();
        m_rowCache.insert(rowId, std::move(values));
    }
    // A row deleted since the list was read shows empty until the next read,
    // instead of being asked for again at every paint of each of its cells.
    for (const qint64 gone : std::as_const(asked)) {
        if (!m_rowCache.contains(gone))
            m_rowCache.insert(gone, QVariantList());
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
    const auto values = allValues(m_idColumn, error);
    if (!values)
        return std::nullopt;
    QList<qint64> ids;
    ids.reserve(values->size());
    for (const QVariant &v : *values)
        ids << v.toLongLong();
    return ids;
}

ContactSet ContactListModel::chosenRows(const QItemSelection &selection) const
{
    ContactSet set;
    const int rows = rowCount();
    const int lastColumn = columnCount() - 1;
    QList<std::pair<int, int>> spans; // first and last row of each range of whole rows
    for (const QItemSelectionRange &range : selection) {
        if (range.parent().isValid() || range.left() > 0 || range.right() < lastColumn)
            continue;
        const int top = std::max(range.top(), 0), bottom = std::min(range.bottom(), rows - 1);
        if (top <= bottom)
            spans.append({top, bottom});
    }
    std::sort(spans.begin(), spans.end());
    QList<std::pair<int, int>> merged;
    for (const auto &span : std::as_const(spans)) {
        if (!merged.isEmpty() && span.first <= merged.last().second + 1)
            merged.last().second = std::max(merged.last().second, span.second);
        else
            merged.append(span);
    }
    for (const auto &span : std::as_const(merged))
        set.count += span.second - span.first + 1;
    // A name filter answered from the first rows while the rest is read shows
    // some rows of its conditions only: those go by their ids.
    const bool partlyNarrowed = reading() && m_showingNames && !m_conditions.isEmpty();
    if (rows > 0 && merged.size() == 1 && merged.first() == std::pair{0, rows - 1} && !partlyNarrowed) {
        ContactSet whole = wholeList();
        if (!whole.idSql.isEmpty()) {
            whole.count = set.count;
            return whole;
        }
    }
    for (const auto &span : std::as_const(merged)) {
        for (int row = span.first; row <= span.second; ++row) {
            const qint64 id = idAt(row);
            if (id >= 0)
                set.ids.append(id);
        }
    }
    return set;
}

ContactSet ContactListModel::wholeList() const
{
    ContactSet set;
    QVariantList binds;
    const auto where = whereClause(&binds, m_conditions);
    const auto select = selectOf(qualified(m_idColumn) + QStringLiteral(" AS contact_id"));
    if (where && select) {
        set.idSql = *select + *where;
        set.binds = binds;
        set.count = rowCount();
    }
    return set;
}

std::optional<QVariantList> ContactListModel::allValues(const QString &column, QString *error) const
{
    const ColumnRead read = columnRead(column);
    if (!read) {
        if (error)
            *error = QStringLiteral("unknown column in the filter");
        return std::nullopt;
    }
    // A million rows in their order take seconds: read off the GUI thread, the
    // window painting meanwhile.
    std::optional<QVariantList> values;
    QString failure;
    OffThread::Runner runner;
    RunOffThread(runner, [&](OffThread::Job &job) { values = read(job, &failure); });
    if (!values && error)
        *error = failure;
    return values;
}

ContactListModel::ColumnRead ContactListModel::columnRead(const QString &column) const
{
    QVariantList binds;
    const auto where = whereClause(&binds, m_conditions);
    const auto select = selectOf(qualified(column));
    if (!where || !select)
        return {};
    const QString sql = *select + *where + orderClause();
    const QString path = Db::databasePath();
    return [sql, binds, path](OffThread::Job &job, QString *error) -> std::optional<QVariantList> {
        const Db::SideConnection side(path, QStringLiteral("list-column"), job.sideStop());
        if (!side.isOpen()) {
            *error = job.stopped() ? QString() : side.error();
            return std::nullopt;
        }
        auto q = Sql::select(side.db(), sql, binds, error);
        if (!q) {
            if (job.stopped())
                error->clear();
            return std::nullopt;
        }
        QVariantList read;
        while (q->next()) {
            read.append(q->value(0));
            job.setProgress(read.size());
            if (job.stopped())
                return std::nullopt;
        }
        if (q->lastError().isValid()) {
            *error = job.stopped() ? QString() : q->lastError().text();
            return std::nullopt;
        }
        return read;
    };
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
    // While the rest of the unfiltered names is read, a keystroke is answered
    // at once from the rows read so far; the rest, once in, is narrowed by the
    // filter then in force (takeRest).
    const bool restOfNames = reading() && m_showingNames && m_restOrder == orderClause();
    if (m_namesInMemory && namesHandle(conditions) && (namesCurrent() || restOfNames)) {
        beginResetModel();
        narrowNames();
        endResetModel();
        return true;
    }
    return run(error);
}

bool ContactListModel::sortByColumn(int column, QString *error)
{
    const QString name = m_columns.fieldName(column);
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
    const int at = m_columns.indexOf(column);
    if (at < 0)
        return {};
    const QVariantList *values = rowValues(row);
    return values ? values->value(at) : QVariant();
}

qint64 ContactListModel::idAt(int row) const
{
    if (row < 0 || row >= rowsRead())
        return -1; // past the rows read so far
    return m_showingNames ? m_names.id(m_shown.at(row)) : m_ids.at(row);
}

int ContactListModel::rowOfId(qint64 id) const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (idAt(row) == id)
            return row;
    }
    return -1;
}

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_partialTotal >= 0 && !narrowedWhileReading() ? m_partialTotal : rowsRead();
}

int ContactListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns.count();
}

QVariant ContactListModel::data(const QModelIndex &item, int role) const
{
    if (!item.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const QVariantList *values = rowValues(item.row());
    return values && item.column() < values->size() ? values->at(item.column()) : QVariant();
}

QVariant ContactListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.count())
        return m_columns.fieldName(section);
    return QAbstractTableModel::headerData(section, orientation, role);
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

bool ContactListModel::requeryWithConditions(const QList<ContactCondition> &conditions, QString *error)
{
    // A fresh read with the conditions in SQL, the sort kept: one pass over
    // the table, not the whole list's names read and sorted to narrow them.
    m_conditions = conditions;
    return run(error, false);
}

#include "reports/packagelist.h"

#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/text/sharedprocs.h"
#include "ui/contactlistmodel.h"

#include <QSqlRecord>

namespace {
// Newest first; of packages logged at one moment, the later logged first.
const QString Order = QStringLiteral("msgdate DESC, id DESC");
// The same order backwards.
const QString OldestFirst = QStringLiteral("msgdate ASC, id ASC");
} // namespace

PackageList::PackageList(QObject *parent)
    : QIdentityProxyModel(parent),
      m_log(new ContactListModel(QStringLiteral("SELECT id, msgid, msgtype, msgbody, msgdate FROM GidenMesaj"),
                                 Order, {}, QStringLiteral("id"), this))
{
    // The grid reads on only when the user scrolls past the first rows.
    m_log->readRestWhenReached(true);
    setSourceModel(m_log);
    connect(m_log, &ContactListModel::restFailed, this, &PackageList::restFailed);
}

PackageList::~PackageList() = default;

bool PackageList::reload(QString *error)
{
    // The highest id before the log is read: packages logged later (Pellora's
    // sends while the page is open) have higher ones (ids are never reused)
    // and take no place among the rows as read, wherever their moment puts them.
    const auto top = Sql::scalar(Db::listConnection(), QStringLiteral("SELECT max(id) FROM GidenMesaj"));
    m_topId = top && !top->isNull() ? top->toLongLong() : 0;
    const bool read = m_log->reload(error);
    m_dateColumn = fieldIndex(QStringLiteral("msgdate"));
    return read;
}

QVariant PackageList::valueAt(int row, const QString &column) const
{
    if (row < 0 || row >= m_log->rowCount())
        return {};
    if (row < m_log->rowsRead())
        return column == u"id" ? QVariant(m_log->idAt(row)) : m_log->value(row, column);
    // Past the rows read so far: the one row at its place in the log as read,
    // counted from its oldest end on the msgdate index (the id's test written
    // so that it does not pick the id's own index and sort the whole log).
    // The top is where the log changes while the page is open: a send in
    // flight when it was read and refused since, packages logged since.
    const auto value = Sql::scalar(Db::listConnection(),
                                   QStringLiteral("SELECT %1 FROM GidenMesaj WHERE +id <= ? ORDER BY ").arg(Sql::quoteIdentifier(column))
                                       + OldestFirst + QStringLiteral(" LIMIT 1 OFFSET ?"),
                                   {m_topId, m_log->rowCount() - 1 - row});
    return value ? *value : QVariant();
}

QString PackageList::msgId(int row) const
{
    return valueAt(row, QStringLiteral("msgid")).toString();
}

qint64 PackageList::idAt(int row) const
{
    const QVariant id = valueAt(row, QStringLiteral("id"));
    return id.isValid() && !id.isNull() ? id.toLongLong() : -1;
}

int PackageList::rowOfId(qint64 id) const
{
    return id < 0 ? -1 : m_log->rowOfId(id);
}

int PackageList::fieldIndex(const QString &name) const
{
    return m_log->record().indexOf(name);
}

QString PackageList::fieldName(int column) const
{
    return m_log->record().fieldName(column);
}

bool PackageList::reading() const
{
    return m_log->reading();
}

QVariant PackageList::data(const QModelIndex &item, int role) const
{
    const QVariant value = QIdentityProxyModel::data(item, role);
    if (role != Qt::DisplayRole || m_dateColumn < 0 || item.column() != m_dateColumn)
        return value;
    // The log keeps ISO moments; the grid shows them as users write them (a
    // text that is no moment as it stands).
    const QDateTime moment = parseDateTimeText(value.toString());
    return moment.isValid() ? QVariant(displayDateTime(moment)) : value;
}

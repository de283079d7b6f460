/*
 * Shows the inbound-message table to a view as a lazily read model. refresh sets the row count and
 * drops the cached blocks. data maps each row to a block of BlockSize rows, which block reads once
 * with LIMIT and OFFSET and keeps until the next refresh. rowOfId finds a message's position from
 * counts alone, and the static members serve export and reply lookup on their own connections.
 */
#include "automation/inboxmodel.h"

#include "automation/receivedmessages.h"
#include "core/db/database.h"
#include "core/db/recordset.h"
#include "core/db/sqlutil.h"
#include "core/text/sharedprocs.h"

namespace {
// rowOfId counts rows in this same order; the two must agree, or the row found for an id is not
// the row data shows there.
const QString ListQuery = QStringLiteral("SELECT id, msgdate, gsmno, msg FROM int_msgbox ORDER BY msgdate DESC, id DESC");
}

InboxModel::InboxModel(QObject *parent) : QAbstractTableModel(parent) {}

bool InboxModel::refresh(QString *error)
{
    QSqlDatabase db = Db::listConnection(error);
    const auto n = db.isOpen() ? Sql::scalar(db, QStringLiteral("SELECT count(*) FROM int_msgbox"), {}, error)
                               : std::nullopt;
    // A failed read leaves no rows of an earlier one on show.
    beginResetModel();
    m_rows = n ? n->toInt() : 0;
    // Dropping every block makes rows that moved since the last read come from the database again,
    // not from a stale cache.
    m_blocks.clear();
    endResetModel();
    return n.has_value();
}

const QList<QVariantList> *InboxModel::block(int number) const
{
    auto it = m_blocks.constFind(number);
    if (it != m_blocks.constEnd())
        return &it.value();
    // Block 3, for example, is rows 768 to 1023: LIMIT 256 OFFSET 768, with the offset widened to
    // qint64 before multiplying. A failed read is not cached, so the next call tries again.
    auto rows = Sql::rows(Db::listConnection(), ListQuery + QStringLiteral(" LIMIT ? OFFSET ?"),
                          {BlockSize, qint64(number) * BlockSize});
    if (!rows)
        return nullptr;
    if (m_blocks.size() > 64) // a view shows a few blocks; keep memory flat while scrolling far
        m_blocks.clear();
    return &m_blocks.insert(number, *rows).value();
}

int InboxModel::rowOfId(qint64 id) const
{
    QSqlDatabase db = Db::listConnection();
    const auto when = Sql::scalar(db, QStringLiteral("SELECT msgdate FROM int_msgbox WHERE id = ?"), {id});
    if (!when || !when->isValid())
        return -1;
    // Rows ahead of it: later moments, and later ids within its second.
    const auto later = Sql::scalar(db, QStringLiteral("SELECT count(*) FROM int_msgbox WHERE msgdate > ?"), {*when});
    const auto twins = Sql::scalar(db, QStringLiteral("SELECT count(*) FROM int_msgbox WHERE msgdate = ? AND id > ?"),
                                   {*when, id});
    if (!later || !twins)
        return -1;
    // With three messages at later moments and one of the same msgdate with a higher id, the
    // target sits at row 4. A row at or past the current count, such as one stored after the last
    // refresh, gives -1.
    const int row = later->toInt() + twins->toInt();
    return row < m_rows ? row : -1;
}

qint64 InboxModel::idAt(int row) const
{
    // Reads through data, so a row whose block cannot be read gives 0.
    return data(index(row, Id)).toLongLong();
}

QString InboxModel::msgAt(int row) const
{
    return data(index(row, Msg)).toString();
}

namespace {
const QString countQuery = QStringLiteral("SELECT COUNT(*) FROM int_msgbox");
}

// The query window's export of every message, under the same headings.
SpreadsheetExport::OpenRows InboxModel::exportRows()
{
    return ReceivedMessages::exportRows(Db::databasePath(), {});
}

QStringList InboxModel::exportHeadings()
{
    return ReceivedMessages::exportHeadings();
}

std::optional<qint64> InboxModel::exportCount(const QSqlDatabase &db, QString *error)
{
    const auto count = Sql::scalar(db, countQuery, {}, error);
    if (!count)
        return std::nullopt;
    return count->toLongLong();
}

std::optional<QString> InboxModel::reply(qint64 id, QString *error)
{
    if (!Db::OpenDatabase(error))
        return std::nullopt;
    const auto rows = Sql::rows(Db::DbConnection(),
                                QStringLiteral("SELECT id, returnmsg FROM int_return WHERE g_id = ? ORDER BY id LIMIT 1"),
                                {id}, error);
    if (!rows)
        return std::nullopt;
    // No reply row yields an empty text, kept apart from nullopt for a failed read.
    if (rows->isEmpty())
        return QString();
    const QString text = rows->first().at(1).toString();
    // A reply the gateway refused is on record, said as such. A file without the
    // service's records (it never ran) has no refusals.
    const auto refused = Sql::scalar(Db::DbConnection(),
                                     QStringLiteral("SELECT state FROM PelloraJournal WHERE kind = 'reply-refused' "
                                                    "AND ref = ? LIMIT 1"),
                                     {rows->first().at(0).toString()});
    // A failed or empty journal lookup leaves the reply as plain text.
    if (refused && refused->isValid())
        return QStringLiteral("[Gönderilemedi: %1]\n%2").arg(refused->toString(), text);
    return text;
}

int InboxModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int InboxModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant InboxModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const auto *rows = block(index.row() / BlockSize);
    const int at = index.row() % BlockSize;
    // A block shorter than expected, when rows were deleted after the count was taken, leaves its
    // tail rows empty.
    if (!rows || at >= rows->size())
        return {};
    const QVariant v = rows->at(at).value(index.column());
    // Only the display role reformats msgdate; the edit role keeps the stored text.
    if (index.column() == MsgDate && role == Qt::DisplayRole)
        return displayDateTime(parseDateTimeText(v.toString()));
    return v;
}

QVariant InboxModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const QStringList captions{QStringLiteral("id"), QStringLiteral("Tarih"), QStringLiteral("GsmNo"),
                                      QStringLiteral("Mesaj")};
    return captions.value(section);
}

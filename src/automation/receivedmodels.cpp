/*
 * Two read-only table models for the query window. ReceivedListModel keeps only the listed ids;
 * data() maps a row to a block of BlockSize ids, reads that block's records on first use and
 * caches them by block number, so scrolling reads the database one block at a time. setIds resets
 * the model and drops the cache. CountsModel shows a count list that setCounts hands over whole.
 */
#include "automation/receivedmodels.h"

#include "core/db/database.h"
#include "core/text/sharedprocs.h"

void ReceivedListModel::setIds(QList<qint64> ids)
{
    beginResetModel();
    m_ids = std::move(ids);
    // The cache is keyed by block number, so after a new id list it would hold the records of
    // other ids; it is dropped inside the reset.
    m_blocks.clear();
    endResetModel();
}

const QHash<qint64, QVariantList> *ReceivedListModel::block(int number) const
{
    auto it = m_blocks.constFind(number);
    if (it != m_blocks.constEnd())
        return &it.value();
    // Row 600, say, falls in block 2, which covers ids 512 to 767; mid clips the last block to the
    // ids that are left. A failed read caches nothing, so the block is read again on the next
    // request.
    const auto records = ReceivedMessages::records(Db::listConnection(), m_ids.mid(qsizetype(number) * BlockSize, BlockSize));
    if (!records)
        return nullptr;
    if (m_blocks.size() > 64) // a view shows a few blocks; keep memory flat while scrolling far
        m_blocks.clear();
    // data() uses the returned pointer at once; a later insert or clear can move or drop the
    // cached values.
    return &m_blocks.insert(number, *records).value();
}

int ReceivedListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

int ReceivedListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant ReceivedListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_ids.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const auto *rows = block(index.row() / BlockSize);
    if (!rows)
        return {};
    // A listed id whose record the read did not return shows as an empty cell.
    const auto it = rows->constFind(m_ids.at(index.row()));
    if (it == rows->constEnd())
        return {};
    const QVariant v = it->value(index.column());
    // The list shows msgdate as users read it; the file keeps the stored form.
    if (role == Qt::DisplayRole && index.column() == ReceivedMessages::MsgDate)
        return displayDateTime(parseDateTimeText(v.toString()));
    return v;
}

QVariant ReceivedListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const QStringList captions{QStringLiteral("id"), QStringLiteral("Tarih"), QStringLiteral("GsmNo"),
                                      QStringLiteral("Mesaj")};
    return captions.value(section);
}

void CountsModel::setCounts(QList<ReceivedMessages::Count> counts)
{
    beginResetModel();
    m_counts = std::move(counts);
    endResetModel();
}

int CountsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_counts.size());
}

int CountsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant CountsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_counts.size())
        return {};
    const ReceivedMessages::Count &c = m_counts.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return index.column() == 0 ? QString::number(c.adet) : c.msg;
    case Qt::ToolTipRole:
        return index.column() == 1 ? QVariant(c.msg) : QVariant();
    default:
        return {};
    }
}

QVariant CountsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const QStringList captions{QStringLiteral("Adet"), QStringLiteral("Mesaj")};
    return captions.value(section);
}

/*
 * Presents a page-state QStringList it does not own as a flat one-column table. Every change goes
 * through append, replaceAll, removeAt or clear, each wrapped in the matching begin/end
 * notifications, so attached views stay in step with the list. Editing the list directly while a
 * view is attached would bypass those notifications.
 */
#include "sms/selectionlistmodel.h"

SelectionListModel::SelectionListModel(QStringList *numbers, QObject *parent)
    : QAbstractTableModel(parent), m_numbers(numbers)
{
}

int SelectionListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a child level, which this flat table does not have.
    return parent.isValid() ? 0 : int(m_numbers->size());
}

int SelectionListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant SelectionListModel::data(const QModelIndex &index, int role) const
{
    // Rows past the list's end, and any role but display or edit, give an empty QVariant.
    if (!index.isValid() || index.row() >= m_numbers->size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return m_numbers->at(index.row());
}

QVariant SelectionListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section == 0 ? QVariant(QStringLiteral("GsmNo")) : QVariant();
    // Vertical headers number rows from 1: section 0 shows 1.
    return section + 1;
}

void SelectionListModel::append(const QString &number)
{
    const int row = int(m_numbers->size());
    beginInsertRows({}, row, row);
    m_numbers->append(number);
    endInsertRows();
}

void SelectionListModel::replaceAll(const QStringList &numbers)
{
    // Replacing the whole list is reported as a reset, not as row-by-row changes.
    beginResetModel();
    *m_numbers = numbers;
    endResetModel();
}

void SelectionListModel::removeAt(int row)
{
    // An out-of-range row is ignored, with no notification sent.
    if (row < 0 || row >= m_numbers->size())
        return;
    beginRemoveRows({}, row, row);
    m_numbers->removeAt(row);
    endRemoveRows();
}

void SelectionListModel::clear()
{
    replaceAll({});
}

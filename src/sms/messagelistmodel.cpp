/*
 * Shows a MessageList as two columns, number then text, reading each row from the list on demand;
 * reload() resets the views after the list changes.
 */
#include "sms/messagelistmodel.h"

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_list.size());
}

int MessageListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_list.size() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const MessageList::Row &r = m_list.at(index.row());
    // The tooltip gives the same full text as the cell.
    return index.column() == 0 ? r.GsmNo : r.Mesaj;
}

QVariant MessageListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Row headers count from 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    return section == 0 ? QStringLiteral("GsmNo") : QStringLiteral("Mesaj");
}

void MessageListModel::reload()
{
    // The list sends no change signals, so a full reset is the only update.
    beginResetModel();
    endResetModel();
}

#pragma once

#include "sms/messagelist.h"

#include <QAbstractTableModel>

// The result screen's grid over its MessageList: the columns GsmNo and Mesaj.
class MessageListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit MessageListModel(const MessageList &list, QObject *parent = nullptr) : QAbstractTableModel(parent), m_list(list) {}

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The list changed behind the model (filled, a row removed).
    void reload();

private:
    const MessageList &m_list;
};

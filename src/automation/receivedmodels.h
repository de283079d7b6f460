#pragma once

#include "automation/receivedmessages.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>

// The query window's message list: the ids of the listed messages, in list
// order, and the records on show, read from the lists' connection by id a block
// at a time. Eight bytes a message are kept, never its record.
class ReceivedListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int BlockSize = 256;

    using QAbstractTableModel::QAbstractTableModel;

    void setIds(QList<qint64> ids);
    const QList<qint64> &ids() const { return m_ids; }
    qint64 idAt(int row) const { return m_ids.value(row, -1); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const QHash<qint64, QVariantList> *block(int number) const;

    QList<qint64> m_ids;
    mutable QHash<int, QHash<qint64, QVariantList>> m_blocks;
};

// The counts per text as the database gave them: one entry per distinct text,
// "Adet" and "Mesaj", the text whole in its tool tip.
class CountsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setCounts(QList<ReceivedMessages::Count> counts);
    const QList<ReceivedMessages::Count> &counts() const { return m_counts; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<ReceivedMessages::Count> m_counts;
};

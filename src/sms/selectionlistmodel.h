#pragma once

#include <QAbstractTableModel>
#include <QStringList>

// The chosen numbers of a records page as a one-column table (GsmNo). The
// numbers live in a list the model does not own (the page state), so others may
// fill it before the page exists; the page changes it through the model.
class SelectionListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit SelectionListModel(QStringList *numbers, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const QStringList &numbers() const { return *m_numbers; }
    bool contains(const QString &number) const { return m_numbers->contains(number); }
    void append(const QString &number);
    void replaceAll(const QStringList &numbers);
    void removeAt(int row);
    void clear();

private:
    QStringList *m_numbers;
};

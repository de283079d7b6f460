#pragma once

#include <QIdentityProxyModel>
#include <QString>

class ContactListModel;

// The log of sent packages the package tab offers (GidenMesaj), newest first
// (a moment shared by several packages: the later logged first), each sending
// moment shown as users write it.
//
// A busy account logs a package per automatic reply, so the log can reach
// millions of rows: the list is read as the phone book's lists are, its first
// rows at once (on the msgdate index) and the rest only when the grid reaches
// them, off the GUI thread, a block of rows at a time while it shows them.
// Dates are put in their display form for the rows painted only.
class PackageList : public QIdentityProxyModel
{
    Q_OBJECT
public:
    explicit PackageList(QObject *parent = nullptr);
    ~PackageList() override;

    // Reads the log anew; false with the reason when it cannot be read (the
    // list is then empty).
    bool reload(QString *error = nullptr);
    // The package number of a row; empty when the row has none. A row the grid
    // has not read yet (End pressed on a long log) is read by its place in the
    // log as it was read, counted from its oldest row: packages logged since
    // and sends refused since (their rows go) do not move it.
    QString msgId(int row) const;
    // The log's id of a row, found as msgId finds it; -1 when none.
    qint64 idAt(int row) const;
    // The row of the package with log id `id` among the rows read; -1 when absent.
    int rowOfId(qint64 id) const;
    // The column of a field of the log (id, msgid, msgtype, msgbody, msgdate); -1 when absent.
    int fieldIndex(const QString &name) const;
    QString fieldName(int column) const;
    // The rest of a long log is being read.
    bool reading() const;

    QVariant data(const QModelIndex &item, int role = Qt::DisplayRole) const override;

signals:
    // The rest of a long log could not be read: the list is empty now.
    void restFailed(const QString &error);

private:
    // A column (id, msgid) of a row, read by its place when the grid has not read it.
    QVariant valueAt(int row, const QString &column) const;

    ContactListModel *m_log;
    int m_dateColumn = -1;
    // The highest id of the log when it was read (0: none).
    qint64 m_topId = 0;
};

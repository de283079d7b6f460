#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QVariant>

#include "core/sheets/spreadsheetexport.h"

#include <memory>
#include <optional>

// The inbound-message box, newest first (msgdate desc, id desc: stable within a
// second), read through the lists' own connection a block of rows at a time.
//
// A refresh counts the rows and forgets the blocks it read; only the rows a
// view shows are read again. So the six-second tick costs a count and one
// block, not the whole table, and finding the current message again is two
// counts on the msgdate index.
class InboxModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Id, MsgDate, GsmNo, Msg, ColumnCount };
    static constexpr int BlockSize = 256;

    explicit InboxModel(QObject *parent = nullptr);

    // Re-reads the row count; false (rows unchanged) when the table cannot be read.
    bool refresh(QString *error = nullptr);
    // The row of message `id` now; -1 when it is gone.
    int rowOfId(qint64 id) const;
    qint64 idAt(int row) const;
    QString msgAt(int row) const;

    // The export: every row in list order, msgdate as a date-and-time value,
    // read where the export runs through a read-only connection of its own;
    // its headings are the columns' names.
    static SpreadsheetExport::OpenRows exportRows();
    static QStringList exportHeadings();
    // How many rows that is.
    static std::optional<qint64> exportCount(const QSqlDatabase &db, QString *error = nullptr);
    // The reply sent to message `id`: the first int_return row by id, led by
    // "[Gönderilemedi: <why>]" when the gateway refused it; "" when none; nullopt
    // when it cannot be read.
    static std::optional<QString> reply(qint64 id, QString *error = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const QList<QVariantList> *block(int number) const;

    int m_rows = 0;
    mutable QHash<int, QList<QVariantList>> m_blocks;
};

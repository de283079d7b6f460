#pragma once

#include "core/db/recordset.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// The query window's message list (rs1): every received message, newest first,
// narrowed in memory by a day range and a text prefix. The counts per text are
// made from the rows the list shows, so list, counts and chart always agree.
class ReceivedMessages
{
public:
    enum Column { Id, MsgDate, GsmNo, Msg };
    struct Count {
        QString msg;
        int adet = 0;
        friend bool operator==(const Count &, const Count &) = default;
    };

    // Reads every row again; the filter is dropped.
    bool load(QString *error = nullptr);
    const RecordSet &rows() const { return m_rows; }
    RecordSet &rows() { return m_rows; }

    // Whole days [first 00:00:00, last + 1 00:00:00); a prefix that is not empty
    // keeps texts beginning with it, literally and ignoring case through tr_fold.
    void filter(const QDate &first, const QDate &last, const QString &prefix);
    void clearFilter();

    // One entry per distinct text among the listed rows, in Turkish text order.
    QList<Count> counts() const;

    // Deletes the messages in one transaction: all of them or none.
    static bool remove(const QList<qint64> &ids, QString *error = nullptr);
    static bool removeAll(QString *error = nullptr);

private:
    RecordSet m_rows;
};

#pragma once

#include "core/db/recordset.h"
#include "core/sheets/spreadsheetexport.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

// The query window's data: which received messages it lists (their ids, newest
// first) and how many messages there are per text, both counted by the
// database in one read so list, counts and chart always agree. What is read
// grows with the distinct texts and the ids, never with a row's whole record.
class ReceivedMessages
{
public:
    enum Column { Id, MsgDate, GsmNo, Msg };
    struct Count {
        QString msg;
        int adet = 0;
        friend bool operator==(const Count &, const Count &) = default;
    };

    // Every message up to a given id (`upTo` < 0: all), or those of whole days
    // [first 00:00:00, last + 1 00:00:00) whose text begins with `prefix`
    // (literally, ignoring case through tr_fold; empty: any text).
    struct Criteria {
        bool narrowed = false;
        QDate first;
        QDate last;
        QString prefix;
        qint64 upTo = -1;
    };

    struct Listing {
        QList<qint64> ids;   // list order: msgdate desc, id desc
        QList<Count> counts; // one per distinct text, in Turkish text order
        qint64 lastId = 0;   // the highest id read (0: none)
    };

    // The ids and the counts, read in one transaction on `db`.
    static std::optional<Listing> read(const QSqlDatabase &db, const Criteria &criteria, QString *error = nullptr);

    // The records of `ids` (at most a block's worth), keyed by id; a message
    // deleted meanwhile is missing.
    static std::optional<QHash<qint64, QVariantList>> records(const QSqlDatabase &db, const QList<qint64> &ids,
                                                              QString *error = nullptr);

    // The export: the listed rows whole, in list order, msgdate as a date and
    // time, read a row at a time where the export runs, through a read-only
    // connection of its own to data.mdb at `databasePath`; its headings are the
    // columns' names.
    static SpreadsheetExport::OpenRows exportRows(const QString &databasePath, const Criteria &criteria);
    static QStringList exportHeadings();

    // Deletes the messages on `db` in one transaction, all of them or none: the
    // ids put into a temporary table of the connection, then one statement (a
    // list of a million marked rows costs what the bare DELETE does).
    static bool remove(const QSqlDatabase &db, const QList<qint64> &ids, QString *error = nullptr);
    static bool removeAll(const QSqlDatabase &db, QString *error = nullptr);
};

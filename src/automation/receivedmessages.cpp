/*
 * Reads, exports and deletes rows of int_msgbox for the query window. whereOf turns Criteria into
 * a WHERE clause and its bound values, which read and exportRows both use, so both pick the same
 * messages. read takes ids in list order and per-text counts inside one transaction. records
 * fetches whole rows for a set of ids, and remove deletes a chosen set through a temporary table
 * inside a transaction.
 */
#include "automation/receivedmessages.h"

#include "core/db/database.h"
#include "core/db/nativestatement.h"
#include "core/db/sqlutil.h"
#include "core/text/sharedprocs.h"
#include "core/text/turkishtext.h"

#include <QSqlError>
#include <QTime>

#include <algorithm>

namespace {

const QString Fields = QStringLiteral("SELECT id, msgdate, gsmno, msg FROM int_msgbox");
const QString Order = QStringLiteral(" ORDER BY msgdate DESC, id DESC");

// The WHERE clause of `criteria` (empty for every message) and its values.
QString whereOf(const ReceivedMessages::Criteria &criteria, QVariantList *binds)
{
    QStringList parts;
    if (criteria.upTo >= 0) {
        parts << QStringLiteral("id <= ?");
        *binds << criteria.upTo;
    }
    if (criteria.narrowed) {
        // msgdate is stored as text in a fixed, sortable form: whole days compare as text.
        parts << QStringLiteral("msgdate >= ? AND msgdate < ?");
        *binds << DateTimeText(QDateTime(criteria.first, QTime(0, 0)))
               << DateTimeText(QDateTime(criteria.last.addDays(1), QTime(0, 0)));
        // The prefix is folded here and compared with tr_fold(msg) in SQL, so both sides are
        // matched after folding; the prefix applies only when narrowed.
        const QString folded = TurkishText::fold(criteria.prefix);
        if (!folded.isEmpty()) {
            // instr, not LIKE: "%" and "_" in the prefix are letters like any other.
            parts << QStringLiteral("instr(tr_fold(msg), ?) = 1");
            *binds << folded;
        }
    }
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

bool failed(const QSqlQuery &q, QString *error)
{
    // A step can stop on an error with next() just returning false, so each loop checks the
    // query's error afterwards.
    if (!q.lastError().isValid())
        return false;
    if (error)
        *error = q.lastError().text();
    return true;
}

} // namespace

std::optional<ReceivedMessages::Listing> ReceivedMessages::read(const QSqlDatabase &db, const Criteria &criteria,
                                                                 QString *error)
{
    QVariantList binds;
    const QString where = whereOf(criteria, &binds);
    // One snapshot for both statements: a message stored between them is in neither.
    if (!Sql::exec(db, QStringLiteral("BEGIN"), {}, error))
        return std::nullopt;
    // Ends the transaction on every return path, failed ones included; a failed COMMIT is not
    // reported.
    struct End {
        QSqlDatabase db;
        ~End() { Sql::exec(db, QStringLiteral("COMMIT")); }
    } end{db};

    Listing out;
    {
        auto q = Sql::select(db, QStringLiteral("SELECT id FROM int_msgbox") + where + Order, binds, error);
        if (!q)
            return std::nullopt;
        while (q->next()) {
            const qint64 id = q->value(0).toLongLong();
            out.ids.append(id);
            // lastId is the maximum, not the first id, because list order is by msgdate first and
            // a newer date can carry a lower id.
            out.lastId = std::max(out.lastId, id);
        }
        if (failed(*q, error))
            return std::nullopt;
    }
    {
        // The database groups; only one row per distinct text comes back.
        auto q = Sql::select(db, QStringLiteral("SELECT count(*), msg FROM int_msgbox") + where
                                     + QStringLiteral(" GROUP BY msg"),
                             binds, error);
        if (!q)
            return std::nullopt;
        while (q->next())
            out.counts.append({q->value(1).toString(), q->value(0).toInt()});
        if (failed(*q, error))
            return std::nullopt;
    }
    // Sorting here with Turkish comparison puts the counts in Turkish text order.
    std::sort(out.counts.begin(), out.counts.end(),
              [](const Count &a, const Count &b) { return TurkishText::compare(a.msg, b.msg) < 0; });
    return out;
}

std::optional<QHash<qint64, QVariantList>> ReceivedMessages::records(const QSqlDatabase &db, const QList<qint64> &ids,
                                                                     QString *error)
{
    QHash<qint64, QVariantList> out;
    if (ids.isEmpty())
        return out;
    QVariantList binds;
    for (qint64 id : ids)
        binds << id;
    // One mark per id: three ids give IN (?,?,?), bound in the same order.
    QStringList marks(ids.size(), QStringLiteral("?"));
    const auto rows = Sql::rows(db, Fields + QStringLiteral(" WHERE id IN (") + marks.join(u',') + u')', binds, error);
    if (!rows)
        return std::nullopt;
    for (const Sql::Row &row : *rows)
        out.insert(row.value(Id).toLongLong(), row);
    return out;
}

SpreadsheetExport::OpenRows ReceivedMessages::exportRows(const QString &databasePath, const Criteria &criteria)
{
    QVariantList binds;
    const QString where = whereOf(criteria, &binds);
    return SpreadsheetExport::sideRows(databasePath, QStringLiteral("query-window-export"),
                                       QStringLiteral("SELECT COUNT(*) FROM int_msgbox") + where, Fields + where + Order,
                                       binds, [](RecordSet::Row &row) {
                                           // Each exported row's msgdate text becomes a date-time
                                           // value before it is written.
                                           row[MsgDate] = parseDateTimeText(row.at(MsgDate).toString());
                                       });
}

QStringList ReceivedMessages::exportHeadings()
{
    return {QStringLiteral("id"), QStringLiteral("msgdate"), QStringLiteral("gsmno"), QStringLiteral("msg")};
}

bool ReceivedMessages::remove(const QSqlDatabase &db, const QList<qint64> &ids, QString *error)
{
    Sql::Transaction tx(db);
    // The temporary table belongs to this connection and is emptied first, so ids left from an
    // earlier call do not join this deletion.
    if (!tx.begin(error)
        || !Sql::exec(db, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS marked_messages (id INTEGER PRIMARY KEY)"), {},
                      error)
        || !Sql::exec(db, QStringLiteral("DELETE FROM temp.marked_messages"), {}, error))
        return false;
    {
        // Prepared once and rebound per id; OR IGNORE makes duplicate ids harmless.
        Sql::NativeStatement insert;
        if (!insert.prepare(db, QStringLiteral("INSERT OR IGNORE INTO temp.marked_messages (id) VALUES (?)"), error))
            return false;
        // Any failed insert returns before commit, so nothing is committed.
        for (const qint64 id : ids) {
            insert.bindInt64(0, id);
            if (!insert.exec(error))
                return false;
        }
    }
    return Sql::exec(db, QStringLiteral("DELETE FROM int_msgbox WHERE id IN (SELECT id FROM temp.marked_messages)"), {},
                     error)
           && Sql::exec(db, QStringLiteral("DELETE FROM temp.marked_messages"), {}, error) && tx.commit(error);
}

bool ReceivedMessages::removeAll(const QSqlDatabase &db, QString *error)
{
    // Deletes every row in one statement, with no transaction of its own and no temporary table.
    return Sql::exec(db, QStringLiteral("DELETE FROM int_msgbox"), {}, error);
}

#include "reports/rejectedcontacts.h"

#include "core/db/nativestatement.h"
#include "core/db/sqlutil.h"

namespace RejectedContacts {

std::optional<int> remove(const QSqlDatabase &db, const QStringList &numbers, QString *error)
{
    Sql::Transaction tx(db);
    if (!tx.begin(error))
        return std::nullopt;
    // The numbers in a temporary table of this connection, then two statements
    // over all of them: a report of a million rows rejects a few hundred thousand.
    if (!Sql::exec(db, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS rejected_numbers (number TEXT PRIMARY KEY)"), {},
                   error)
        || !Sql::exec(db, QStringLiteral("DELETE FROM temp.rejected_numbers"), {}, error))
        return std::nullopt;
    {
        Sql::NativeStatement insert;
        if (!insert.prepare(db, QStringLiteral("INSERT OR IGNORE INTO temp.rejected_numbers (number) VALUES (?)"), error))
            return std::nullopt;
        for (const QString &number : numbers) {
            insert.bindText(0, number);
            if (!insert.exec(error))
                return std::nullopt;
        }
    }
    // Memberships first, of every contact with one of the numbers, so none is
    // left pointing at a contact that is gone.
    const QString chosen = QStringLiteral("SELECT number FROM temp.rejected_numbers");
    if (!Sql::exec(db,
                   QStringLiteral("DELETE FROM KisiGrup WHERE kisiid IN (SELECT id FROM TelDef WHERE GsmNo IN (%1))")
                       .arg(chosen),
                   {}, error))
        return std::nullopt;
    auto q = Sql::select(db, QStringLiteral("DELETE FROM TelDef WHERE GsmNo IN (%1)").arg(chosen), {}, error);
    if (!q)
        return std::nullopt;
    const int removed = qMax(0, q->numRowsAffected());
    q.reset();
    if (!Sql::exec(db, QStringLiteral("DELETE FROM temp.rejected_numbers"), {}, error) || !tx.commit(error))
        return std::nullopt;
    return removed;
}

} // namespace RejectedContacts

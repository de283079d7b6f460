#include "reports/rejectedcontacts.h"

#include "core/db/sqlutil.h"

namespace RejectedContacts {

std::optional<int> remove(const QSqlDatabase &db, const QStringList &numbers, QString *error)
{
    Sql::Transaction tx(db);
    if (!tx.begin(error))
        return std::nullopt;
    int removed = 0;
    for (const QString &number : numbers) {
        // Memberships first, of every contact with the number, so none is left
        // pointing at a contact that is gone.
        if (!Sql::exec(db, QStringLiteral("DELETE FROM KisiGrup WHERE kisiid IN (SELECT id FROM TelDef WHERE GsmNo = ?)"),
                       {number}, error))
            return std::nullopt;
        auto q = Sql::select(db, QStringLiteral("DELETE FROM TelDef WHERE GsmNo = ?"), {number}, error);
        if (!q)
            return std::nullopt;
        removed += qMax(0, q->numRowsAffected());
    }
    if (!tx.commit(error))
        return std::nullopt;
    return removed;
}

} // namespace RejectedContacts

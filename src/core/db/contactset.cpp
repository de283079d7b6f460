/*
 * Gives a ContactSet as one statement returning contact ids on the writing connection. A set that
 * already carries its statement is handed back with its own values. Otherwise the ids go into the
 * connection's temporary table chosen_contacts, which is created when missing, emptied, and then
 * filled with one prepared insert per id.
 */
#include "core/db/contactset.h"

#include "core/db/nativestatement.h"
#include "core/db/sqlutil.h"

bool ContactSet::stage(const QSqlDatabase &db, QString *sql, QVariantList *binds, QString *error) const
{
    if (!idSql.isEmpty()) {
        *sql = idSql;
        *binds = this->binds;
        return true;
    }
    if (!Sql::exec(db, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS chosen_contacts (contact_id INTEGER PRIMARY KEY)"),
                   {}, error)
        || !Sql::exec(db, QStringLiteral("DELETE FROM temp.chosen_contacts"), {}, error))
        return false;
    Sql::NativeStatement insert;
    if (!insert.prepare(db, QStringLiteral("INSERT OR IGNORE INTO temp.chosen_contacts (contact_id) VALUES (?)"), error))
        return false;
    for (const qint64 id : ids) {
        insert.bindInt64(0, id);
        if (!insert.exec(error))
            return false;
    }
    *sql = QStringLiteral("SELECT contact_id FROM temp.chosen_contacts");
    // The temporary table's SELECT takes no values, so any binds left from before are cleared.
    binds->clear();
    return true;
}

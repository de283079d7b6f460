/*
 * Runs the SQL for the group tables, Grup and KisiGrup, on the connection it was built with.
 * create, rename and removeAllMembers are single statements. remove and removeAll wrap their two
 * deletes in one transaction. addMembers and removeMembers go through overSet, which stages the
 * set's contact ids and runs one statement in a transaction.
 */
#include "phonebook/groupstore.h"

#include "core/db/sqlutil.h"
#include "core/text/turkishtext.h"


namespace {
// `statement` over the set's contact ids (its %1, the group its first value),
// in one transaction.
bool overSet(const QSqlDatabase &db, qint64 group, const ContactSet &contacts, const QString &statement,
             QString *error)
{
    // The transaction begins before stage, so the staged ids and the statement share it.
    Sql::Transaction tx(db);
    QString ids;
    QVariantList idBinds;
    if (!tx.begin(error) || !contacts.stage(db, &ids, &idBinds, error))
        return false;
    // The group is bound first because its ? comes before the %1 id list in both statements.
    return Sql::exec(db, statement.arg(ids), QVariantList{group} + idBinds, error) && tx.commit(error);
}
} // namespace

std::optional<qint64> GroupStore::create(const QString &name, QString *error) const
{
    if (!Sql::exec(m_db, QStringLiteral("INSERT INTO Grup (Grup) VALUES (?)"), {name}, error))
        return std::nullopt;
    // The id of the row just inserted, read from the same connection.
    return Sql::lastInsertId(m_db);
}

bool GroupStore::rename(qint64 id, const QString &name, QString *error) const
{
    return Sql::exec(m_db, QStringLiteral("UPDATE Grup SET Grup = ? WHERE id = ?"), {name, id}, error);
}

std::optional<bool> GroupStore::nameTaken(const QString &name, qint64 exceptId, QString *error) const
{
    // Both sides are folded the same way, the column by tr_fold in SQL and the name by
    // TurkishText::fold; the default exceptId of -1 leaves out only a group with id -1.
    const auto n = Sql::scalar(m_db, QStringLiteral("SELECT count(*) FROM Grup WHERE tr_fold(Grup) = ? AND id <> ?"),
                               {TurkishText::fold(name), exceptId}, error);
    if (!n)
        return std::nullopt;
    return n->toInt() > 0;
}

bool GroupStore::remove(qint64 id, QString *error) const
{
    Sql::Transaction tx(m_db);
    // Memberships go first, then the group; a failure at any step stops the chain before commit.
    return tx.begin(error) && Sql::exec(m_db, QStringLiteral("DELETE FROM KisiGrup WHERE grupid = ?"), {id}, error)
           && Sql::exec(m_db, QStringLiteral("DELETE FROM Grup WHERE id = ?"), {id}, error) && tx.commit(error);
}

bool GroupStore::removeAll(QString *error) const
{
    Sql::Transaction tx(m_db);
    return tx.begin(error) && Sql::exec(m_db, QStringLiteral("DELETE FROM Grup"), {}, error)
           && Sql::exec(m_db, QStringLiteral("DELETE FROM KisiGrup"), {}, error) && tx.commit(error);
}

bool GroupStore::addMembers(qint64 group, const ContactSet &contacts, QString *error) const
{
    // Joined to the group's own row: a group another program deleted
    // meanwhile gets no memberships (rows no list would show or take away).
    return overSet(m_db, group, contacts,
                   QStringLiteral("INSERT OR IGNORE INTO KisiGrup (kisiid, grupid) SELECT chosen.contact_id, target.id "
                                  "FROM (SELECT id FROM Grup WHERE id = ?) AS target CROSS JOIN (%1) AS chosen"),
                   error);
}

bool GroupStore::removeMembers(qint64 group, const ContactSet &contacts, QString *error) const
{
    // Only the set's contacts are removed; other memberships of the group stay.
    return overSet(m_db, group, contacts, QStringLiteral("DELETE FROM KisiGrup WHERE grupid = ? AND kisiid IN (%1)"),
                   error);
}

bool GroupStore::removeAllMembers(qint64 group, QString *error) const
{
    return Sql::exec(m_db, QStringLiteral("DELETE FROM KisiGrup WHERE grupid = ?"), {group}, error);
}

/*
 * Keeps saved connections as rows of dbConnections and each row's password apart in a SecretStore,
 * under a key made from the row id by secretKey. save inserts the row first, because the key needs
 * the new id, and only then stores the password. remove deletes the row first and drops the
 * password only if that succeeded. Without a SecretStore, passwords are neither kept nor read
 * back.
 */
#include "core/db/savedconnections.h"

#include "core/db/sqlutil.h"
#include "core/platform/secretstore.h"

QString SavedConnections::secretKey(qint64 id)
{
    // Ids are never reused, so a key never reaches another row's connection.
    return QStringLiteral("dbConnections/%1").arg(id);
}

std::optional<QList<SavedConnections::Entry>> SavedConnections::list(QString *error) const
{
    const auto rows = Sql::rows(m_db,
                                QStringLiteral("SELECT id, Ack, CnnStr, TName FROM dbConnections "
                                               "ORDER BY Ack COLLATE TR, id"),
                                {}, error);
    if (!rows)
        return std::nullopt;
    QList<Entry> out;
    out.reserve(rows->size());
    for (const Sql::Row &r : *rows)
        out.append({r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toString(), r.value(3).toString()});
    return out;
}

std::optional<qint64> SavedConnections::save(const QString &ack, const QString &cnnStr, const QString &tname,
                                             const QString &password, QString *error)
{
    if (!Sql::exec(m_db, QStringLiteral("INSERT INTO dbConnections (Ack, CnnStr, TName) VALUES (?, ?, ?)"),
                   {ack, cnnStr, tname}, error))
        return std::nullopt;
    // The id of this insert names the password's key; an empty password stores nothing.
    const qint64 id = Sql::lastInsertId(m_db);
    if (m_secrets && !password.isEmpty() && !m_secrets->write(secretKey(id), password)) {
        // No place to keep it for later runs: this run still knows it, a later one asks.
        m_secrets->keepForSession(secretKey(id), password);
    }
    return id;
}

bool SavedConnections::remove(qint64 id, QString *error)
{
    if (!Sql::exec(m_db, QStringLiteral("DELETE FROM dbConnections WHERE id = ?"), {id}, error))
        return false;
    // Reached only after the row is gone; a failed delete keeps both the row and its password.
    if (m_secrets)
        m_secrets->remove(secretKey(id));
    return true;
}

QString SavedConnections::password(qint64 id) const
{
    return m_secrets ? m_secrets->read(secretKey(id)) : QString();
}

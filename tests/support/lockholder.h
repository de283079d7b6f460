#pragma once

#include "core/db/database.h"
#include "core/db/sqlutil.h"

#include <QSqlDatabase>
#include <QString>

// Another program writing data.mdb: a connection of its own that holds the
// write lock (one row written, not committed) until it is let go.
class LockHolder
{
public:
    LockHolder()
    {
        if (!Db::openConnection(name, Db::databasePath()))
            return;
        QSqlDatabase db = QSqlDatabase::database(name, false);
        m_holding = Sql::exec(db, QStringLiteral("BEGIN IMMEDIATE"))
                    && Sql::exec(db, QStringLiteral("INSERT INTO Grup (Grup) VALUES ('Başka program')"));
    }
    ~LockHolder()
    {
        release(false);
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;
    bool holding() const { return m_holding; }
    void release(bool commit)
    {
        if (m_holding)
            Sql::exec(QSqlDatabase::database(name, false), commit ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
        m_holding = false;
    }

private:
    const QString name = QStringLiteral("lock-holder");
    bool m_holding = false;
};

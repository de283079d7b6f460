/*
 * Points the process's data folder and database at a temporary folder while the object lives, and
 * puts the environment back afterwards.
 */
#include "standins/scratchdatabase.h"

#include "core/db/database.h"

#include <QDir>

ScratchDatabase::ScratchDatabase()
{
    m_oldHome = qgetenv("TEXTORIA_HOME");
    qputenv("TEXTORIA_HOME", m_dir.path().toLocal8Bit());
    Db::removeDbConnection();
    Db::setDatabasePath(path());
    m_ok = m_dir.isValid() && Db::OpenDatabase();
}

ScratchDatabase::~ScratchDatabase()
{
    Db::removeDbConnection();
    Db::setDatabasePath(QString());
    // A null saved value means TEXTORIA_HOME was unset before, so it is unset again rather than
    // set to empty.
    if (m_oldHome.isNull())
        qunsetenv("TEXTORIA_HOME");
    else
        qputenv("TEXTORIA_HOME", m_oldHome);
}

QString ScratchDatabase::path() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("data.mdb"));
}

QSqlDatabase ScratchDatabase::db() const
{
    return Db::DbConnection();
}

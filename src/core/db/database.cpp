#include "core/db/database.h"

#include "core/db/nativestatement.h"

#include "core/platform/datafolder.h"
#include "core/db/schema.h"
#include "core/db/sqlutil.h"
#include "core/text/turkishtext.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Db {

namespace {
const QString mainConnection = QStringLiteral("textoria");
const QString listsConnection = QStringLiteral("textoria-lists");
QString g_pathOverride;

int collateTr(void *, int len1, const void *s1, int len2, const void *s2)
{
    const QString a = QString::fromUtf8(static_cast<const char *>(s1), len1);
    const QString b = QString::fromUtf8(static_cast<const char *>(s2), len2);
    return TurkishText::compare(a, b);
}

void trFoldFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int len = sqlite3_value_bytes(argv[0]);
    const QByteArray folded = TurkishText::fold(QString::fromUtf8(text, len)).toUtf8();
    sqlite3_result_text(ctx, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// data.mdb holds the account's login: readable by its owner only. A file that
// an older version or a copy left open to others is tightened, with the WAL
// files beside it (SQLite gives new ones the mode of the database file), but
// only when this user owns it: another user's file is not ours to change.
void keepPrivate(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)
        || info.st_uid != ::geteuid() || (info.st_mode & 077) == 0)
        return;
    if (::chmod(QFile::encodeName(path).constData(), info.st_mode & 0700) != 0)
        qWarning("cannot make %s private: %s", qPrintable(path), std::strerror(errno));
}

void keepFilesPrivate(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm"})
        keepPrivate(path + QLatin1String(suffix));
}

// A new data.mdb is created readable by its owner only.
bool prepareFile(const QString &path, QString *error)
{
    if (QFileInfo::exists(path)) {
        keepFilesPrivate(path);
        return true;
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    f.close();
    if (!f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}
} // namespace

QString databasePath()
{
    return g_pathOverride.isEmpty() ? DataFolder::filePath(QStringLiteral("data.mdb")) : g_pathOverride;
}

void setDatabasePath(const QString &path)
{
    g_pathOverride = path;
}

bool registerTurkishFunctions(const QSqlDatabase &db)
{
    sqlite3 *h = Sql::nativeHandle(db);
    if (!h)
        return false;
    return sqlite3_create_collation(h, "TR", SQLITE_UTF8, nullptr, collateTr) == SQLITE_OK
           && sqlite3_create_function(h, "tr_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      trFoldFunction, nullptr, nullptr)
                  == SQLITE_OK;
}

bool openConnection(const QString &name, const QString &path, QString *error)
{
    if (!prepareFile(path, error))
        return false;
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    if (db.isOpen())
        db.close();
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    if (!registerTurkishFunctions(db)) {
        if (error)
            *error = QStringLiteral("cannot register the Turkish collation");
        db.close();
        return false;
    }
    if (!Sql::exec(db, QStringLiteral("PRAGMA journal_mode=WAL"), {}, error)
        || !Sql::exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"), {}, error)) {
        db.close();
        return false;
    }
    // Opening in WAL mode made the -wal and -shm files if they were missing.
    keepFilesPrivate(path);
    if (Schema::isEmpty(db) && !Schema::create(db, error)) {
        db.close();
        return false;
    }
    // A damaged file still opens (its reads fail where they fail); it only
    // goes without the indexes the upgrade adds.
    QString upgradeError;
    if (!Schema::upgrade(db, &upgradeError))
        qWarning("data.mdb not upgraded: %s", qPrintable(upgradeError));
    return true;
}

QSqlDatabase DbConnection()
{
    if (QSqlDatabase::contains(mainConnection))
        return QSqlDatabase::database(mainConnection, false);
    return QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), mainConnection);
}

bool OpenDatabase(QString *error)
{
    QSqlDatabase db = DbConnection();
    if (db.isOpen())
        return true;
    return openConnection(mainConnection, databasePath(), error);
}

void CloseDatabase()
{
    if (QSqlDatabase::contains(mainConnection))
        QSqlDatabase::database(mainConnection, false).close();
}

QSqlDatabase listConnection(QString *error)
{
    if (QSqlDatabase::contains(listsConnection)) {
        QSqlDatabase db = QSqlDatabase::database(listsConnection, false);
        if (db.isOpen() && db.databaseName() == databasePath())
            return db;
    }
    if (!openConnection(listsConnection, databasePath(), error))
        return QSqlDatabase();
    return QSqlDatabase::database(listsConnection, false);
}

void closeListConnection()
{
    if (QSqlDatabase::contains(listsConnection))
        QSqlDatabase::database(listsConnection, false).close();
}

void removeDbConnection()
{
    if (QSqlDatabase::contains(listsConnection)) {
        {
            QSqlDatabase db = QSqlDatabase::database(listsConnection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(listsConnection);
    }
    if (!QSqlDatabase::contains(mainConnection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(mainConnection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(mainConnection);
}

} // namespace Db

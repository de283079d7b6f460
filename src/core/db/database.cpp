#include "core/db/database.h"
#include "core/db/dberror.h"

#include "core/db/nativestatement.h"

#include "core/platform/datafolder.h"
#include "core/platform/ownerfiles.h"
#include "core/db/datafileidentity.h"
#include "core/db/schema.h"
#include "core/db/sqlutil.h"
#include "core/text/contactdate.h"
#include "core/text/turkishtext.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSqlError>
#include <QUrl>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

namespace Db {

namespace {
const QString mainConnection = QStringLiteral("textoria");
const QString listsConnection = QStringLiteral("textoria-lists");
QString g_pathOverride;

int collateTr(void *, int len1, const void *s1, int len2, const void *s2)
{
    return TurkishText::compareUtf8(static_cast<const char *>(s1), len1, static_cast<const char *>(s2), len2);
}

void trFoldFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int len = sqlite3_value_bytes(argv[0]);
    const QByteArray folded = TurkishText::foldUtf8(text, len);
    sqlite3_result_text(ctx, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// contact_date(value): the ddmmyyyy form of a contact date stored in any form
// ContactDate reads; contact_daymonth(value): its ddmm. NULL for what is no date.
int dayMonthOnly = 1;

void contactDateFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    const auto *text = argc == 1 ? reinterpret_cast<const char *>(sqlite3_value_text(argv[0])) : nullptr;
    const auto day = text ? ContactDate::read(QByteArrayView(text, sqlite3_value_bytes(argv[0])))
                          : std::optional<QDate>();
    if (!day) {
        sqlite3_result_null(ctx);
        return;
    }
    char out[8];
    const auto put = [&out](int at, int number, int digits) {
        for (int d = digits - 1; d >= 0; --d, number /= 10)
            out[at + d] = char('0' + number % 10);
    };
    put(0, day->day(), 2);
    put(2, day->month(), 2);
    put(4, day->year(), 4);
    const bool dayMonth = sqlite3_user_data(ctx) != nullptr;
    sqlite3_result_text(ctx, out, dayMonth ? 4 : 8, SQLITE_TRANSIENT);
}

// tr_prefix(text, folded): whether tr_fold(text) begins with `folded` (a
// folded value); NULL for a NULL text, as tr_fold(text) LIKE ... gives.
void trPrefixFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int length = sqlite3_value_bytes(argv[0]);
    const auto *prefix = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    const int prefixLength = sqlite3_value_bytes(argv[1]);
    sqlite3_result_int(ctx, TurkishText::startsWithFolded(text, length, prefix, prefixLength) ? 1 : 0);
}

// data.mdb holds the account's login: readable by its owner only. A file that
// an older version or a copy left open to others is tightened, with the WAL
// files beside it (SQLite gives new ones the mode of the database file), but
// only when this user owns it: another user's file is not ours to change.
void keepFilesPrivate(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm"})
        OwnerFiles::tighten(path + QLatin1String(suffix));
}

// A new data.mdb is created readable by its owner only.
bool createFile(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::NewOnly)) {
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

// Which file a path names: the same device and inode is the same file, whatever
// its name now.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId &) const = default;
};

std::optional<FileId> fileId(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

// The data file of this process. It may be made only by the first open after the
// path was set (the program's start on a folder without one); from then on every
// open and every reuse of an open connection checks that the file at the path is
// still the one opened then, so nothing is written into a new or another file.
struct DataFile {
    bool mayCreate = true;
    std::optional<FileId> opened;
    bool lostReported = false;
};
DataFile g_dataFile;
std::function<void(const QString &)> g_lostHandler;
std::atomic_bool g_beingReplaced = false; // read by side connections off the GUI thread too

QString lostText(const QString &path, bool replaced)
{
    return (replaced ? QStringLiteral("Veri dosyası program çalışırken değiştirilmiş: %1")
                     : QStringLiteral("Veri dosyası yerinde yok: %1"))
        .arg(QDir::toNativeSeparators(path));
}

// False with the reason when data.mdb is not the file this process opened.
bool stillOurs(QString *error)
{
    if (!g_dataFile.opened)
        return true;
    const QString path = databasePath();
    const auto now = fileId(path);
    if (now && *now == *g_dataFile.opened) {
        g_dataFile.lostReported = false;
        return true;
    }
    const QString why = lostText(path, now.has_value());
    if (error)
        *error = why;
    if (!g_dataFile.lostReported && g_lostHandler) {
        g_dataFile.lostReported = true;
        g_lostHandler(why);
    }
    return false;
}

bool isOpenOn(const QSqlDatabase &db, const QString &path)
{
    return db.isOpen() && (db.databaseName() == path || db.databaseName() == existingFileUri(path));
}
} // namespace

QString existingFileUri(const QString &path)
{
    return QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"))
           + QStringLiteral("?mode=rw");
}

QString databasePath()
{
    return g_pathOverride.isEmpty() ? DataFolder::filePath(QStringLiteral("data.mdb")) : g_pathOverride;
}

void setDatabasePath(const QString &path, Creation creation)
{
    g_pathOverride = path;
    g_dataFile = DataFile{creation == Creation::AtFirstOpen, std::nullopt, false};
}

void setLostFileHandler(std::function<void(const QString &)> handler)
{
    g_lostHandler = std::move(handler);
}

QString lostFileMessage(const QString &reason)
{
    return QStringLiteral("Textoria veritabanına ulaşılamıyor.\n") + reason
           + QStringLiteral("\nDosyayı yerine koyup programı yeniden başlatınız.");
}

void setBeingReplaced(bool replacing)
{
    g_beingReplaced = replacing;
}

bool beingReplaced()
{
    return g_beingReplaced;
}

void adoptReplacedFile()
{
    if (g_dataFile.opened)
        g_dataFile.opened = fileId(databasePath());
    g_dataFile.lostReported = false;
}

bool registerTurkishFunctions(const QSqlDatabase &db)
{
    sqlite3 *h = Sql::nativeHandle(db);
    if (!h)
        return false;
    return sqlite3_create_collation(h, "TR", SQLITE_UTF8, nullptr, collateTr) == SQLITE_OK
           && sqlite3_create_function(h, "tr_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      trFoldFunction, nullptr, nullptr)
                  == SQLITE_OK
           && sqlite3_create_function(h, "contact_date", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      contactDateFunction, nullptr, nullptr)
                  == SQLITE_OK
           // Any non-null user data asks for the day and month alone.
           && sqlite3_create_function(h, "contact_daymonth", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &dayMonthOnly,
                                      contactDateFunction, nullptr, nullptr)
                  == SQLITE_OK
           && sqlite3_create_function(h, "tr_prefix", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      trPrefixFunction, nullptr, nullptr)
                  == SQLITE_OK;
}

bool openConnection(const QString &name, const QString &path, QString *error)
{
    // data.mdb is made only at the start; any other file (a test's, a backup's
    // maker) is made when missing.
    const bool dataFile = path == databasePath();
    if (dataFile && g_beingReplaced) {
        if (error)
            *error = busyText;
        return false;
    }
    bool create = !QFileInfo::exists(path);
    if (dataFile) {
        if (g_dataFile.opened && !stillOurs(error))
            return false;
        if (create && (g_dataFile.opened || !g_dataFile.mayCreate)) {
            if (error)
                *error = lostText(path, false);
            return false;
        }
    }
    if (create && !createFile(path, error))
        return false;
    if (!create)
        keepFilesPrivate(path);
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    if (db.isOpen())
        db.close();
    // SQLite would make a file that went missing meanwhile; an existing one it
    // is told to open as it is.
    db.setDatabaseName(dataFile ? existingFileUri(path) : path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000;QSQLITE_OPEN_URI"));
    if (!db.open()) {
        if (error)
            *error = dataFile && !QFileInfo::exists(path) ? lostText(path, false) : DbError::text(db.lastError());
        return false;
    }
    if (dataFile) {
        if (!g_dataFile.opened) {
            g_dataFile.opened = fileId(path);
            g_dataFile.mayCreate = false;
        } else if (!stillOurs(error)) {
            db.close();
            return false;
        }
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
    // A file of an earlier version is given its identity here (read again where it matters).
    if (dataFile && !DataFileIdentity::ensure(db, &upgradeError))
        qWarning("data.mdb has no identity yet: %s", qPrintable(upgradeError));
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
    if (db.isOpen()) {
        if (stillOurs(error))
            return true;
        db.close(); // nothing more goes into the file that was moved away
        return false;
    }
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
        if (isOpenOn(db, databasePath()) && stillOurs(error))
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

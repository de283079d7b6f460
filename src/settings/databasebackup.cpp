#include "settings/databasebackup.h"

#include "core/text/turkishtext.h"

#include "core/db/database.h"
#include "core/db/pellorastatus.h"
#include "core/db/schema.h"
#include "core/db/sqlutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace DatabaseBackup {

namespace {
const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A connection of its own, closed and removed when it goes out of scope.
class ScopedConnection
{
public:
    explicit ScopedConnection(const QString &name) : m_name(name) {}
    ~ScopedConnection()
    {
        if (!QSqlDatabase::contains(m_name))
            return;
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // A plain SQLite connection: no schema is made in an empty file.
    QSqlDatabase openPlain(const QString &path, QString *error)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open()) {
            if (error)
                *error = db.lastError().text();
        } else {
            // What indexes and views of the file may name must be there.
            Db::registerTurkishFunctions(db);
        }
        return db;
    }
    QString name() const { return m_name; }

private:
    QString m_name;
};

// rename(2): replaces `to` in one step.
bool replaceFile(const QString &from, const QString &to, QString *error)
{
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), ec);
    if (ec && error)
        *error = QString::fromLocal8Bit(ec.message().c_str());
    return !ec;
}

bool sameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

QString notOurs(const QString &detail)
{
    return QStringLiteral("Seçilen dosya bir Textoria veri dosyası değil: ") + detail;
}

// Copies `from` to `to` through a temporary file, so an old `to` stays whole
// until the new one is complete.
bool copyOver(const QString &from, const QString &to, QString *error)
{
    const QString part = to + QStringLiteral(".part");
    QFile::remove(part);
    QFile source(from);
    if (!source.copy(part)) {
        if (error)
            *error = source.errorString();
        QFile::remove(part);
        return false;
    }
    QFile::setPermissions(part, ownerOnly);
    if (!replaceFile(part, to, error)) {
        QFile::remove(part);
        return false;
    }
    return true;
}
} // namespace

bool backupTo(const QString &folder, QString *error)
{
    const QString live = Db::databasePath();
    const QString target = QDir(folder).filePath(QStringLiteral("data.mdb"));
    if (sameFile(target, live) || sameFile(folder, QFileInfo(live).absolutePath())) {
        if (error)
            *error = QStringLiteral("Yedekleme klasörü, Textoria verilerinin bulunduğu klasörden farklı olmalıdır.");
        return false;
    }
    QTemporaryFile temp(QDir(folder).filePath(QStringLiteral("data.mdb.XXXXXX")));
    temp.setAutoRemove(false);
    if (!temp.open()) {
        if (error)
            *error = temp.errorString();
        return false;
    }
    const QString tempPath = temp.fileName();
    temp.close(); // VACUUM INTO takes an empty file

    bool ok = false;
    {
        ScopedConnection conn(QStringLiteral("textoria_backup"));
        if (Db::openConnection(conn.name(), live, error))
            ok = Sql::exec(QSqlDatabase::database(conn.name(), false), QStringLiteral("VACUUM INTO ?"), {tempPath},
                           error);
    }
    if (ok) {
        QFile::setPermissions(tempPath, ownerOnly);
        ok = replaceFile(tempPath, target, error);
    }
    if (!ok)
        QFile::remove(tempPath);
    return ok;
}

QString checkRestoreCandidate(const QString &path)
{
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return f.errorString();
        if (f.read(16) != QByteArray("SQLite format 3\0", 16))
            return notOurs(QStringLiteral("dosya bir veri tabanı değil."));
    }
    ScopedConnection conn(QStringLiteral("textoria_restore_check"));
    QString error;
    QSqlDatabase db = conn.openPlain(path, &error);
    if (!db.isOpen())
        return error;
    const auto integrity = Sql::rows(db, QStringLiteral("PRAGMA integrity_check"), {}, &error);
    if (!integrity || integrity->isEmpty() || integrity->first().value(0).toString() != QLatin1String("ok"))
        return QStringLiteral("Seçilen veri dosyası bozuk; bütünlük denetiminden geçmedi.");

    for (const Schema::Table &table : Schema::tables()) {
        if (!Schema::originalTables().contains(table.name))
            continue;
        const auto columns = Sql::rows(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table.name}, &error);
        if (!columns)
            return error;
        if (columns->isEmpty())
            return notOurs(QStringLiteral("\"%1\" tablosu yok.").arg(table.name));
        // Rows are read by position: the columns must stand in their order.
        for (qsizetype i = 0; i < table.columns.size(); ++i) {
            const QString expected = table.columns.at(i).name;
            if (i >= columns->size()
                || TurkishText::fold(columns->at(i).value(0).toString()) != TurkishText::fold(expected))
                return notOurs(QStringLiteral("\"%1\" tablosunda \"%2\" alanı yok.").arg(table.name, expected));
        }
    }
    if (!Schema::createMissingTables(db, &error) || !Sql::exec(db, QStringLiteral("PRAGMA journal_mode=WAL"), {}, &error))
        return error;
    return {};
}

QString safetyCopyPath()
{
    return Db::databasePath() + QStringLiteral(".bak");
}

QString restoreFrom(const QString &source, const RestoreOptions &options)
{
    const QString live = Db::databasePath();
    if (sameFile(source, live))
        return QStringLiteral("Seçilen dosya, şu anda kullanılan veri dosyasının kendisi.");
    const QString staged = live + QStringLiteral(".restore");
    QFile::remove(staged);
    QString error;
    if (!copyOver(source, staged, &error))
        return error;
    error = checkRestoreCandidate(staged);
    if (!error.isEmpty()) {
        QFile::remove(staged);
        return error;
    }

    // From here every failure puts the status back and starts Pellora again.
    const auto before = PelloraStatus::read();
    if (!PelloraStatus::write(PelloraStatus::StopRequested, &error)) {
        QFile::remove(staged);
        return error;
    }
    Db::CloseDatabase();
    Db::closeListConnection();
    const auto lock = PelloraLock::make(QFileInfo(live).absolutePath()); // beside the data file
    auto fail = [&](const QString &why) {
        lock->unlock();
        QFile::remove(staged);
        const QString previous = before && !before->isNull() ? before->toString() : PelloraStatus::Running;
        PelloraStatus::write(previous);
        if (options.startPellora)
            options.startPellora();
        return why;
    };
    // Held until the file is in place, so a Pellora started meanwhile waits.
    if (!lock->tryLock(options.lockWaitMs))
        return fail(QStringLiteral("Pellora durdurulamadı; veri dosyası hâlâ kullanımda. "
                                   "Lütfen biraz sonra tekrar deneyiniz."));

    {
        // Everything written so far into the live file's WAL goes into the file
        // itself before it is copied aside.
        ScopedConnection conn(QStringLiteral("textoria_restore_live"));
        QSqlDatabase db = conn.openPlain(live, &error);
        if (!db.isOpen() || !Sql::exec(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {}, &error))
            return fail(error);
    }
    if (!copyOver(live, safetyCopyPath(), &error))
        return fail(error);
    // No connection is open now; a journal left beside the old file must not be
    // applied to the new one.
    QFile::remove(live + QStringLiteral("-wal"));
    QFile::remove(live + QStringLiteral("-shm"));
    if (!replaceFile(staged, live, &error))
        return fail(error);
    lock->unlock();
    return {};
}

} // namespace DatabaseBackup

#include "settings/databasebackup.h"

#include "core/db/sentjournalfile.h"
#include "core/db/dberror.h"
#include "core/platform/atomicfile.h"

#include "core/text/turkishtext.h"

#include "core/db/database.h"
#include "core/db/pellorastatus.h"
#include "core/db/schema.h"
#include "core/db/sideconnection.h"
#include "core/db/sqlutil.h"
#include "core/db/nativestatement.h"
#include "core/platform/chosenfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>


namespace DatabaseBackup {

namespace {
const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// No phone book comes near this; a larger file is refused before it is copied.
constexpr qint64 maxRestoreBytes = qint64(2) * 1024 * 1024 * 1024;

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
                *error = DbError::text(db.lastError());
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

bool sameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    if (!ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath())
        return true;
    // A second name of the same file (a hard link) too.
    struct stat sa;
    struct stat sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

QString notOurs(const QString &detail)
{
    return QStringLiteral("Seçilen dosya bir Textoria veri dosyası değil: ") + detail;
}

// A backup is written under a name of its own first; one that a kill left (with
// the journal SQLite keeps beside it) goes at the next start, which finds the
// folder in the note kept beside data.mdb while a backup runs, or at the next
// backup into the folder.
const QString backupTempPrefix = QStringLiteral(".data.mdb.");
const QString backupTempSuffix = QStringLiteral(".part");

void removeBackupLeftovers(const QString &folder)
{
    const QDir dir(folder);
    const QStringList left = dir.entryList({backupTempPrefix + QLatin1Char('*') + backupTempSuffix,
                                            backupTempPrefix + QLatin1Char('*') + backupTempSuffix
                                                + QStringLiteral("-journal")},
                                           QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : left)
        QFile::remove(dir.filePath(name));
}

QString backupNotePath()
{
    return Db::databasePath() + QStringLiteral(".backup-folder");
}

bool noteBackupFolder(const QString &folder, QString *error)
{
    return AtomicFile::write(backupNotePath(), QDir(folder).absolutePath().toUtf8(), error);
}

// Where the restore keeps pellorastatus as it was before it asked Pellora to stop,
// until the new file is in place: a restore cut short is undone at the next start.
QString statusKeptPath()
{
    return Db::databasePath() + QStringLiteral(".restore-status");
}

bool keepStatus(const QString &status, QString *error)
{
    return AtomicFile::write(statusKeptPath(), status.toUtf8(), error);
}

// The SQL of a schema object as compared: case, quotes and spacing aside.
QString normalisedSql(QString sql)
{
    sql.remove(QLatin1Char('"')).remove(QLatin1Char('`')).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    sql.replace(QStringLiteral("IF NOT EXISTS "), QString(), Qt::CaseInsensitive);
    return sql.simplified().remove(QLatin1Char(' ')).toLower();
}

// What SQLite said while a chosen file was looked at, after our own words.
QString notChecked(const QString &error)
{
    return QStringLiteral("Seçilen veri dosyası denetlenemedi: ") + DbError::fromLibraryText(error);
}

// Why the file holds something that is not ours (the empty text when it does not):
// only our tables, each as we make it, and our indexes; no view, no trigger.
QString foreignObject(const QSqlDatabase &db, QString *error)
{
    // A table as this version makes it, or as an earlier one did (without the
    // columns added later at its end, which the upgrade adds).
    QHash<QString, QSet<QString>> ourTables;
    for (const Schema::Table &t : Schema::tables()) {
        for (const QString &sql : Schema::acceptedStatements(t))
            ourTables[t.name.toLower()].insert(normalisedSql(sql));
    }
    QSet<QString> ourIndexes;
    for (const QString &sql : Schema::indexStatements())
        ourIndexes.insert(normalisedSql(sql));
    // What SQLite itself keeps: AUTOINCREMENT counters and ANALYZE statistics.
    const QSet<QString> sqliteOwn{QStringLiteral("sqlite_sequence"), QStringLiteral("sqlite_stat1"),
                                  QStringLiteral("sqlite_stat4")};

    const auto objects =
        Sql::rows(db, QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"), {}, error);
    if (!objects)
        return notChecked(error ? *error : QString());
    for (const Sql::Row &o : *objects) {
        const QString type = o.value(0).toString();
        const QString name = o.value(1).toString();
        const QString sql = o.value(2).toString();
        if (type == u"table") {
            if (sqliteOwn.contains(name.toLower()))
                continue;
            const auto ours = ourTables.constFind(name.toLower());
            if (ours == ourTables.constEnd())
                return notOurs(QStringLiteral("bilinmeyen bir tablo var: \"%1\".").arg(name));
            if (!ours->contains(normalisedSql(sql)))
                return notOurs(QStringLiteral("\"%1\" tablosunun tanımı bizimkinden farklı.").arg(name));
        } else if (type == u"index") {
            if (o.value(2).isNull() || !ourIndexes.contains(normalisedSql(sql)))
                return notOurs(QStringLiteral("bizim yapmadığımız bir dizin (index) var: \"%1\".").arg(name));
        } else if (type == u"view") {
            return notOurs(QStringLiteral("içinde bir görünüm (view) var: \"%1\".").arg(name));
        } else if (type == u"trigger") {
            return notOurs(QStringLiteral("içinde bir tetikleyici (trigger) var: \"%1\".").arg(name));
        } else {
            return notOurs(QStringLiteral("bilinmeyen bir nesne var: \"%1\".").arg(name));
        }
    }
    return {};
}

QString tooLargeText(qint64 size)
{
    return QStringLiteral("Seçilen dosya çok büyük (%1 MB); bir Textoria veri dosyası en çok %2 MB olabilir.")
        .arg(size / (1024 * 1024))
        .arg(maxRestoreBytes / (1024 * 1024));
}

// Why the header of `path` shows it is no data file of ours (the empty text when
// it does not): SQLite's mark, a page size SQLite writes, and a size that is the
// page count it gives times its page size. Only the first 100 bytes are read: a
// refusal costs nothing, however large the file.
QString headerFault(const QString &path)
{
    QFile f;
    if (QString why; !ChosenFile::open(f, path, &why))
        return why;
    const qint64 size = f.size();
    const QByteArray header = f.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16)))
        return notOurs(QStringLiteral("dosya bir veri tabanı değil."));
    if (size > maxRestoreBytes)
        return tooLargeText(size);
    const auto number = [&header](int at, int bytes) {
        quint32 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | uchar(header.at(at + i));
        return value;
    };
    const qint64 pageSize = number(16, 2) == 1 ? 65536 : number(16, 2);
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return notOurs(QStringLiteral("dosyanın başlığındaki sayfa boyu geçersiz."));
    // The page count in the header holds when the change counter beside it agrees
    // (older writers left it stale: SQLite then counts the pages by the size).
    const qint64 pages = number(28, 4);
    const bool countHolds = pages != 0 && number(24, 4) == number(92, 4);
    if (countHolds ? pages * pageSize != size : size == 0 || size % pageSize != 0)
        return notOurs(QStringLiteral("dosyanın boyu, içindeki sayfaların tuttuğu yerden farklı."));
    return {};
}

} // namespace

bool backupTo(const QString &folder, QString *error)
{
    const QString live = Db::databasePath();
    // A "data.mdb" in the backup folder that is a link is written where it
    // leads, the copy being made beside that file.
    const QString target = AtomicFile::targetOf(QDir(folder).filePath(QStringLiteral("data.mdb")), error);
    if (target.isEmpty())
        return false;
    const QString destination = QFileInfo(target).absolutePath();
    if (sameFile(target, live) || sameFile(folder, QFileInfo(live).absolutePath())) {
        if (error)
            *error = QStringLiteral("Yedekleme klasörü, Textoria verilerinin bulunduğu klasörden farklı olmalıdır.");
        return false;
    }
    removeBackupLeftovers(destination);
    // Noted before the temporary file is made, removed once it is gone or renamed.
    if (!noteBackupFolder(destination, error))
        return false;
    const auto forget = qScopeGuard([] { AtomicFile::remove(backupNotePath()); });
    QTemporaryFile temp(QDir(destination).filePath(backupTempPrefix + QStringLiteral("XXXXXX") + backupTempSuffix));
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
        // A reading connection of its own: made and used on the calling thread
        // (the page's is off the GUI thread), it never makes a missing file.
        const Db::SideConnection side(live, QStringLiteral("textoria_backup"), std::make_shared<Db::SideStop>());
        if (!side.isOpen()) {
            if (error)
                *error = side.error();
        } else {
            ok = Sql::exec(side.db(), QStringLiteral("VACUUM INTO ?"), {tempPath}, error);
        }
    }
    if (ok) {
        QFile::setPermissions(tempPath, ownerOnly);
        ok = AtomicFile::replace(tempPath, target, error);
    }
    if (!ok) {
        QFile::remove(tempPath);
        QFile::remove(tempPath + QStringLiteral("-journal"));
    }
    return ok;
}

QString checkRestoreCandidate(const QString &path, OffThread::Job *job)
{
    if (const QString fault = headerFault(path); !fault.isEmpty())
        return fault;
    const qint64 size = QFileInfo(path).size();
    ScopedConnection conn(QStringLiteral("textoria_restore_check"));
    QString error;
    QSqlDatabase db = conn.openPlain(path, &error);
    if (!db.isOpen())
        return notChecked(error);
    // The integrity check of a large file takes seconds: a stop ends it, between
    // two steps of a statement and inside the check of a table.
    std::atomic_bool stopped = false;
    sqlite3 *handle = Sql::nativeHandle(db);
    if (job) {
        Sql::stopWhenSet(handle, &stopped);
        job->setStopAction([&stopped, handle] {
            stopped = true;
            Sql::interrupt(handle);
        });
    }
    const auto unhook = qScopeGuard([job] {
        if (job)
            job->setStopAction({});
    });
    // Nothing stands after the last page (a file made longer, or sparse).
    const auto pageSize = Sql::scalar(db, QStringLiteral("PRAGMA page_size"), {}, &error);
    const auto pageCount = Sql::scalar(db, QStringLiteral("PRAGMA page_count"), {}, &error);
    if (!pageSize || !pageCount)
        return notChecked(error);
    if (pageSize->toLongLong() * pageCount->toLongLong() != size)
        return notOurs(QStringLiteral("dosyanın boyu, içindeki sayfaların tuttuğu yerden farklı."));
    const auto integrity = Sql::rows(db, QStringLiteral("PRAGMA integrity_check"), {}, &error);
    if (!integrity || integrity->isEmpty() || integrity->first().value(0).toString() != QLatin1String("ok"))
        return QStringLiteral("Seçilen veri dosyası bozuk; bütünlük denetiminden geçmedi.");

    for (const Schema::Table &table : Schema::tables()) {
        if (!Schema::originalTables().contains(table.name))
            continue;
        const auto columns = Sql::rows(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table.name}, &error);
        if (!columns)
            return notChecked(error);
        if (columns->isEmpty())
            return notOurs(QStringLiteral("\"%1\" tablosu yok.").arg(table.name));
        // Rows are read by position: the columns must stand in their order (those a
        // later version added at the end the upgrade adds to a file without them).
        for (qsizetype i = 0; i < table.columns.size(); ++i) {
            const QString expected = table.columns.at(i).name;
            const bool later = std::any_of(Schema::laterColumns().cbegin(), Schema::laterColumns().cend(),
                                           [&](const Schema::LaterColumn &c) {
                                               return c.table == table.name && c.column == expected;
                                           });
            if (later && i >= columns->size())
                continue;
            if (i >= columns->size()
                || TurkishText::fold(columns->at(i).value(0).toString()) != TurkishText::fold(expected))
                return notOurs(QStringLiteral("\"%1\" tablosunda \"%2\" alanı yok.").arg(table.name, expected));
        }
    }
    const QString foreign = foreignObject(db, &error);
    if (!foreign.isEmpty())
        return foreign;
    if (!Schema::createMissingTables(db, &error) || !Sql::exec(db, QStringLiteral("PRAGMA journal_mode=WAL"), {}, &error))
        return notChecked(error);
    return {};
}

// Where a restore stages the new file: beside the file data.mdb is, or leads
// to when it is a link, so that it is renamed within that file's folder.
static QString stagingBase()
{
    const QString target = AtomicFile::targetOf(Db::databasePath());
    return target.isEmpty() ? Db::databasePath() : target;
}

QString safetyCopyPath()
{
    return Db::databasePath() + QStringLiteral(".bak");
}

QString stoppedText()
{
    return QStringLiteral("İşlem durduruldu. Veri dosyası değiştirilmedi.");
}

QString restoreFrom(const QString &source, const RestoreOptions &options, bool *stopped)
{
    if (stopped)
        *stopped = false;
    const QString live = Db::databasePath();
    if (sameFile(source, live))
        return QStringLiteral("Seçilen dosya, şu anda kullanılan veri dosyasının kendisi.");
    // The header (and the size) is looked at before a byte is copied.
    if (const QString fault = headerFault(source); !fault.isEmpty())
        return fault;
    // The progress is the KiB of the two copies: the chosen file staged, the live
    // file kept aside.
    const qint64 sourceKib = QFileInfo(source).size() / 1024;
    const qint64 totalKib = std::max<qint64>(1, sourceKib + QFileInfo(live).size() / 1024);
    bool wasStopped = false;
    const auto longStep = [&](const QString &step, const LongStep &work) {
        if (wasStopped)
            return false;
        if (options.runLongStep) {
            wasStopped = !options.runLongStep(step, totalKib, work);
        } else {
            OffThread::Job job;
            work(job);
        }
        return !wasStopped;
    };
    // A copy of `from` to `to` that shows its progress from `baseKib` on and ends at a stop.
    const auto watchedCopy = [](OffThread::Job &job, const QString &from, const QString &to, qint64 baseKib,
                                QString *why) {
        return AtomicFile::copy(from, to, why, [&job, baseKib](qint64 copied) {
            job.setProgress(baseKib + copied / 1024);
            return !job.stopped();
        });
    };
    const auto stoppedHere = [&] {
        if (stopped)
            *stopped = true;
        return stoppedText();
    };
    // Made beside the file data.mdb leads to (a link's target), where it is renamed.
    const QString staged = stagingBase() + QStringLiteral(".restore");
    QString error;
    const bool copied = longStep(QStringLiteral("Seçilen veri dosyası kopyalanıyor..."), [&](OffThread::Job &job) {
        QFile::remove(staged);
        watchedCopy(job, source, staged, 0, &error);
    });
    const bool checked = copied && error.isEmpty()
                         && longStep(QStringLiteral("Seçilen veri dosyası denetleniyor..."), [&](OffThread::Job &job) {
                                job.setProgress(sourceKib);
                                error = checkRestoreCandidate(staged, &job);
                            });
    if (!checked || !error.isEmpty()) {
        QFile::remove(staged);
        if (wasStopped)
            return stoppedHere();
        return error;
    }

    // From here every failure puts the status back and starts Pellora again.
    const auto before = PelloraStatus::read();
    const QString previous = before && !before->isNull() ? before->toString() : PelloraStatus::Running;
    // Kept on disk first: a restore cut short gets its status back at the next start.
    if (!keepStatus(previous, &error) || !PelloraStatus::write(PelloraStatus::StopRequested, &error)) {
        AtomicFile::remove(statusKeptPath());
        QFile::remove(staged);
        return error;
    }
    // The GUI thread's event loop turns during the steps below: nothing of it
    // opens the file again until the new one is in place (or the old one stays).
    Db::setBeingReplaced(true);
    const auto replaced = qScopeGuard([] { Db::setBeingReplaced(false); });
    Db::CloseDatabase();
    Db::closeListConnection();
    const auto lock = PelloraLock::make(QFileInfo(live).absolutePath()); // beside the data file
    auto fail = [&](const QString &why) {
        Db::setBeingReplaced(false);
        lock->unlock();
        QFile::remove(staged);
        if (PelloraStatus::write(previous))
            AtomicFile::remove(statusKeptPath());
        if (options.startPellora)
            options.startPellora();
        return why;
    };
    // Held until the file is in place, so a Pellora started meanwhile waits.
    // Asked again and again in short waits, so that a stop is heard soon.
    bool locked = false;
    longStep(QStringLiteral("Pellora'nın kapanması bekleniyor..."), [&](OffThread::Job &job) {
        job.setProgress(sourceKib);
        QElapsedTimer waited;
        waited.start();
        do {
            locked = lock->tryLock(int(std::clamp<qint64>(options.lockWaitMs - waited.elapsed(), 0, 50)));
        } while (!locked && !job.stopped() && waited.elapsed() < options.lockWaitMs);
    });
    if (wasStopped)
        return fail(stoppedHere());
    if (!locked)
        return fail(QStringLiteral("Pellora durdurulamadı; veri dosyası hâlâ kullanımda. "
                                   "Lütfen biraz sonra tekrar deneyiniz."));

    QString failure;
    bool putInPlace = false;
    longStep(QStringLiteral("Mevcut veri dosyası saklanıyor..."), [&](OffThread::Job &job) {
        {
            // Everything written so far into the live file's WAL goes into the file
            // itself before it is copied aside.
            ScopedConnection conn(QStringLiteral("textoria_restore_live"));
            QSqlDatabase db = conn.openPlain(live, &error);
            if (!db.isOpen() || !Sql::exec(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {}, &error)) {
                failure = DbError::fromLibraryText(error);
                return;
            }
        }
        if (!watchedCopy(job, live, safetyCopyPath(), sourceKib, &error)) {
            // Stopped: no failure to tell (the stop's words are said instead).
            failure = job.stopped() ? QString()
                      : error.isEmpty() ? QStringLiteral("Veri dosyasının kopyası alınamadı.")
                                        : error;
            return;
        }
        // The last moment a stop is heard: from here the new file goes in place.
        if (job.stopped())
            return;
        // No connection is open now; a journal left beside the old file must not be
        // applied to the new one.
        QFile::remove(live + QStringLiteral("-wal"));
        QFile::remove(live + QStringLiteral("-shm"));
        if (!AtomicFile::replace(staged, live, &error))
            failure = error;
        else
            putInPlace = true;
        job.setProgress(totalKib);
    });
    if (!putInPlace)
        return fail(failure.isEmpty() ? stoppedHere() : failure);
    Db::adoptReplacedFile();
    Db::setBeingReplaced(false);
    AtomicFile::remove(statusKeptPath());
    lock->unlock();
    return {};
}

void recoverInterruptedBackup()
{
    QFile note(backupNotePath());
    if (!note.open(QIODevice::ReadOnly))
        return;
    const QString folder = QString::fromUtf8(note.read(64 * 1024));
    note.close();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        removeBackupLeftovers(folder);
    AtomicFile::remove(backupNotePath());
}

namespace {
// Whether `path` (named as a copy's temporary file) is one: the copy made it a
// plain file of this user's, for the owner alone, its name ending in six
// letters or digits. A file of the user's that only looks alike (a copy with
// the usual permissions, a link, another name) is not.
bool leftByACopy(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)
        || info.st_uid != ::geteuid() || (info.st_mode & 07777) != 0600)
        return false;
    const QStringView random = QStringView(path).right(6);
    return std::all_of(random.begin(), random.end(),
                       [](QChar c) { return c.unicode() < 128 && (c.isLetterOrNumber()); });
}
} // namespace

void recoverInterruptedRestore()
{
    for (const QString &base : {Db::databasePath(), stagingBase()}) {
        for (const char *suffix : {".restore", ".restore-wal", ".restore-shm", ".restore-journal", ".restore.part",
                                   ".bak.part"})
            QFile::remove(base + QLatin1String(suffix));
        // What a copy cut short by a kill left: its temporary file, named after
        // the file it was to become.
        const QFileInfo info(base);
        const QDir dir = info.absoluteDir();
        for (const char *made : {".restore", ".bak"}) {
            const QString pattern = QLatin1Char('.') + info.fileName() + QLatin1String(made) + QStringLiteral(".??????");
            for (const QString &name : dir.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System))
                if (leftByACopy(dir.filePath(name)))
                    QFile::remove(dir.filePath(name));
        }
    }
    QFile kept(statusKeptPath());
    if (!kept.open(QIODevice::ReadOnly))
        return;
    const QString status = QString::fromUtf8(kept.read(64)).trimmed();
    kept.close();
    QString error;
    if (PelloraStatus::write(status.isEmpty() ? PelloraStatus::Running : status, &error))
        AtomicFile::remove(statusKeptPath());
    else
        qWarning("pellorastatus not put back after a restore cut short: %s", qPrintable(error));
}

QString restoreQuestion(const QString &source, const QString &dataFolder, bool *older)
{
    const QString ask = QStringLiteral("Geri yükleme işlemini başlatmak istiyor musunuz?");
    const auto found = SentJournalFile::olderBackup(dataFolder, source);
    if (older)
        *older = found.has_value();
    if (!found)
        return ask;
    const QString until = found->forgottenUntil.date().toString(QStringLiteral("dd.MM.yyyy"));
    const QString from = found->backupNewest.isValid()
                             ? QStringLiteral("yedekteki son gönderimin tarihinden (%1)")
                                   .arg(found->backupNewest.date().toString(QStringLiteral("dd.MM.yyyy")))
                             : QStringLiteral("yedeğin alındığı günden (yedekte hiç gönderim kaydı yok)");
    return QStringLiteral("Bu yedek, Pellora'nın gönderim kaydının hatırladığından daha eski: Pellora %1 tarihine kadar "
                          "yaptığı gönderimlerin bir kısmını artık hatırlamıyor. Geri yüklerseniz, %2 %1 tarihine kadar "
                          "gönderilmiş kutlama, cevap ve hatırlatmalar yeniden gönderilebilir.\r\n")
               .arg(until, from)
           + ask;
}

} // namespace DatabaseBackup

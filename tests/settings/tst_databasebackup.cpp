/*
 * Tests the backup and restore of the live data file through DatabaseBackup::backupTo and
 * DatabaseBackup::restoreFrom. Each test gets a fresh TestDatabase whose Grup table holds the
 * marker 'canlı', and an empty output folder. Results are judged by reading values back from the
 * files with scalarIn: a marker, a count or an integrity check. restore() is data-driven: it takes
 * a backup made by makeBackup, changes it according to the row's kind, and compares the message
 * restoreFrom returns. The same executable runs as a row-writing child when started with
 * --write-rows, and some tests also start the real Pellora program against the test folder.
 */
#include "settings/databasebackup.h"
#include "support/signwaits.h"

#include "core/db/database.h"
#include "core/db/datafileidentity.h"
#include "core/db/pellorastatus.h"
#include "core/db/sendtrace.h"
#include "core/db/sqlutil.h"
#include "support/fulldisk.h"
#include "support/testdatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <unistd.h>

namespace {
// Run as a child (this program with --write-rows PATH): inserts received-message
// rows into PATH one statement at a time until it is killed, and says when the
// first one is in.
int writeRows(const QString &path)
{
    // A failed open ends the child with 1 before anything is printed, so the parent's
    // waitForReadyRead runs out its wait and the test fails there.
    if (!Db::openConnection(QStringLiteral("writer"), path))
        return 1;
    const QSqlDatabase db = QSqlDatabase::database(QStringLiteral("writer"));
    // The loop has no bound: the child ends only when the parent kills it, or with 2 when an
    // insert fails.
    for (int i = 0;; ++i) {
        // The text is repeated to make each row large, so the file keeps growing while backups
        // run. For i = 0 it is "satır 0 " (8 characters) times 20, which is 160 characters.
        if (!Sql::exec(db, QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES (?, ?, ?)"),
                       {QStringLiteral("2024-03-05 14:22:10"), QStringLiteral("5321234567"),
                        QStringLiteral("satır %1 ").arg(i).repeated(20)}))
            return 2;
        // Standard output going to a pipe is buffered, so the single "writing" line is flushed at
        // once. That lets the parent wake only after the first row is in the file.
        if (i == 0) {
            fputs("writing\n", stdout);
            fflush(stdout);
        }
    }
}

} // namespace

// Each slot runs between init and cleanup, so every test starts from its own database and output
// folder.
class TestDatabaseBackup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void backupWhilePelloraAndAWriterWork();
    void backupReplacesTheOneInTheFolder();
    void backupOntoAFullDiskKeepsTheOldOne();
    void backupIntoTheDataFolderIsRefused();
    void backupThroughALink();
    void backupIntoAMissingFolderFails();
    void restore_data();
    void restore();
    void restoreStopsARealPellora();

private:
    QString makeBackup(const QString &marker);
    bool startPellora(QProcess &p);
    // Reads the live file's pellorastatus through a separate connection each time, so QTRY_COMPARE
    // can poll it while Pellora changes it.
    QString status() { return scalarIn(m_db->path(), QStringLiteral("SELECT status FROM pellorastatus")); }
    QString marker(const QString &path) { return scalarIn(path, QStringLiteral("SELECT Grup FROM Grup")); }

    // Recreated in init and dropped in cleanup, so no file or connection carries over from one
    // test to the next.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_outDir;
    QString m_outPath;
    // Lives for the whole run and becomes Pellora's XDG_CONFIG_HOME, which keeps the child's
    // configuration out of the user's own.
    QTemporaryDir m_config;
};

void TestDatabaseBackup::init()
{
    m_db = std::make_unique<TestDatabase>();
    m_outDir = std::make_unique<QTemporaryDir>();
    m_outPath = m_outDir->path();
    QVERIFY(m_db->isValid() && m_outDir->isValid());
    // The 'canlı' group marks the live file, so a backup, a restored file or a safety copy can be
    // told apart by its marker.
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Grup (Grup) VALUES ('canlı')")));
}

void TestDatabaseBackup::cleanup()
{
    // The database is released before the output folder is removed.
    m_db.reset();
    m_outDir.reset();
}

bool TestDatabaseBackup::startPellora(QProcess &p)
{
    // The child inherits the test's environment, with the data folder, the configuration folder,
    // the secret backend and the provider URL overridden.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TEXTORIA_HOME"), m_db->folder());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    env.insert(QStringLiteral("TEXTORIA_SECRET_BACKEND"), QStringLiteral("file"));
    env.insert(QStringLiteral("TEXTORIA_PROVIDER_URL"), QStringLiteral("http://127.0.0.1:1"));
    p.setProcessEnvironment(env);
    // Pellora's errors appear in the test log, while its standard output stays with the QProcess.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(PELLORA_PROGRAM), {});
    // This only confirms that the process started. Callers wait for its status row to read "1"
    // before they rely on it running.
    return p.waitForStarted();
}

// A data file of ours holding one group named `marker`, in its own folder.
QString TestDatabaseBackup::makeBackup(const QString &marker)
{
    // Each marker gets its own subfolder, so backups with different markers never share a path.
    // Calling this twice with the same marker reuses the folder.
    const QString folder = QDir(m_outPath).filePath(marker);
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("data.mdb"));
    {
        // On a failed open the empty path is returned, and restore() checks for that before using
        // it.
        if (!Db::openConnection(QStringLiteral("maker"), path))
            return {};
        // Passing false returns the connection that openConnection made without opening it a
        // second time.
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("maker"), false);
        Sql::exec(db, QStringLiteral("INSERT INTO Grup (Grup) VALUES (?)"), {marker});
        // Status '1' travels inside the backup. After a good restore, status() must read "1"
        // because the restored file carried it.
        Sql::exec(db, QStringLiteral("UPDATE pellorastatus SET status = '1'"));
        // The handle is closed and goes out of scope before removeDatabase, so no QSqlDatabase
        // still refers to the "maker" connection when it is removed.
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("maker"));
    return path;
}

void TestDatabaseBackup::backupWhilePelloraAndAWriterWork()
{
    QProcess pellora;
    QVERIFY(startPellora(pellora));
    // Waits until Pellora has marked itself running in the live file.
    QTRY_COMPARE(status(), QStringLiteral("1"));
    QProcess writer;
    writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--write-rows"), m_db->path()});
    // The child prints its line only after its first row is in, so the first backup already sees
    // at least one row.
    QVERIFY(writer.waitForReadyRead(10000));

    const QString target = QDir(m_outPath).filePath(QStringLiteral("data.mdb"));
    QList<int> counts;
    // Each of the three rounds must give a complete, intact copy while Pellora and the writer both
    // use the file. The row counts are collected to show that writing went on between rounds.
    for (int round = 0; round < 3; ++round) {
        QString error;
        QVERIFY2(DatabaseBackup::backupTo(m_outPath, &error), qPrintable(error));
        QCOMPARE(scalarIn(target, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        QCOMPARE(marker(target), QStringLiteral("canlı"));
        counts << scalarIn(target, QStringLiteral("SELECT count(*) FROM int_msgbox")).toInt();
    }
    QVERIFY2(counts.first() > 0 && counts.last() > counts.first(), "rows were written while the backups ran");
    // Backups must not be readable by the group or by others.
    QCOMPARE(QFile::permissions(target) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    QCOMPARE(QDir(m_outPath).entryList(QDir::Files), QStringList{QStringLiteral("data.mdb")}); // no temporary left

    writer.kill();
    writer.waitForFinished();
    // The backups must not have stopped Pellora. Writing status '0' to the live file is then
    // expected to make it exit within 10 seconds.
    QCOMPARE(pellora.state(), QProcess::Running);
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("UPDATE pellorastatus SET status = '0'")));
    QVERIFY(pellora.waitForFinished(10000));
}

void TestDatabaseBackup::backupReplacesTheOneInTheFolder()
{
    // The folder already holds a data.mdb marked 'eski'. Backing up into the same folder must
    // overwrite it at that path with the live 'canlı'.
    const QString old = makeBackup(QStringLiteral("eski"));
    const QString folder = QFileInfo(old).absolutePath();
    QString error;
    QVERIFY2(DatabaseBackup::backupTo(folder, &error), qPrintable(error));
    QCOMPARE(marker(old), QStringLiteral("canlı"));
}

// A backup onto a full disk: refused with the disk's reason, the backup before
// byte for byte as it was, no part of the new one left; with space back it is made.
void TestDatabaseBackup::backupOntoAFullDiskKeepsTheOldOne()
{
    FullDisk disk;
    QVERIFY(disk.isValid());
    const QString target = disk.filePath(QStringLiteral("data.mdb"));
    QString error;
    // The first backup fits on the empty small disk, and its bytes are kept to compare with later.
    QVERIFY2(DatabaseBackup::backupTo(disk.path(), &error), qPrintable(error));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray old = file.readAll();
    file.close();
    // The next backup holds more than the space left.
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("UPDATE Grup SET Grup = 'sonraki'")));
    // Each added name is 400 'x' characters plus 0 to 199, so 401 to 403 characters. The 200 rows
    // add about 80 000 characters to the file.
    for (int i = 0; i < 200; ++i)
        QVERIFY(Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Grup (Grup) VALUES (?)"), {QString(400, u'x') + QString::number(i)}));
    QVERIFY(disk.fill());

    error.clear();
    QVERIFY(!DatabaseBackup::backupTo(disk.path(), &error));
    QVERIFY2(error.contains(QStringLiteral("disk"), Qt::CaseInsensitive) || error.contains(QStringLiteral("Disk")),
             qPrintable(error));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    file.close();
    // Hidden and system entries are listed too, so a leftover temporary file of any name would
    // make this comparison fail.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList({QStringLiteral(".filler"), QStringLiteral("data.mdb")}));

    disk.free();
    // Once space is freed, the same call succeeds and the target now carries the renamed marker.
    QVERIFY2(DatabaseBackup::backupTo(disk.path(), &error), qPrintable(error));
    QCOMPARE(marker(target), QStringLiteral("sonraki"));
}

// The backup folder's data.mdb a link to a file on another disk (a share):
// the file there gets the backup, made beside it, its mode kept; the link
// stays; with that disk full, the backup there keeps its bytes.
void TestDatabaseBackup::backupThroughALink()
{
    FullDisk share;
    QVERIFY(share.isValid());
    QString error;
    QVERIFY2(DatabaseBackup::backupTo(share.path(), &error), qPrintable(error));
    const QString target = share.filePath(QStringLiteral("data.mdb"));
    // A mode that differs from what a new file would get, so the check below can show the mode was
    // kept.
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString link = folder.filePath(QStringLiteral("data.mdb"));
    // The backup folder holds only a symbolic link to the file on the other disk.
    QVERIFY(QFile::link(target, link));
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("UPDATE Grup SET Grup = 'bağlantıdan'")));

    QVERIFY2(DatabaseBackup::backupTo(folder.path(), &error), qPrintable(error));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(marker(target), QStringLiteral("bağlantıdan"));
    // The user bits are masked off because Qt reports them for the current user. The owner and
    // group bits must match the mode set earlier.
    QCOMPARE(QFile::permissions(target) & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // Only the link is left in the backup folder: nothing was staged there.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("data.mdb")});
    // Only data.mdb is left on the share, so the temporary copy made beside the target is gone.
    QCOMPARE(QDir(share.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("data.mdb")});

    for (int i = 0; i < 200; ++i)
        QVERIFY(Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Grup (Grup) VALUES (?)"), {QString(400, u'x') + QString::number(i)}));
    // Renames the marker, so a partial write on the full disk would show up as 'dolu' in the
    // target.
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("UPDATE Grup SET Grup = 'dolu' WHERE Grup = 'bağlantıdan'")));
    QVERIFY(share.fill());
    QVERIFY(!DatabaseBackup::backupTo(folder.path(), &error));
    QVERIFY(QFileInfo(link).isSymLink());
    // The failed backup left the link in place and the target's contents unchanged.
    QCOMPARE(marker(target), QStringLiteral("bağlantıdan"));
    QCOMPARE(QDir(share.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList({QStringLiteral(".filler"), QStringLiteral("data.mdb")}));
}

void TestDatabaseBackup::backupIntoTheDataFolderIsRefused()
{
    QString error;
    // Passing the live file's own folder is refused with a fixed message. The live file keeps its
    // marker and passes its integrity check.
    QVERIFY(!DatabaseBackup::backupTo(m_db->folder(), &error));
    QCOMPARE(error, QStringLiteral("Yedekleme klasörü, Textoria verilerinin bulunduğu klasörden farklı olmalıdır."));
    QCOMPARE(marker(m_db->path()), QStringLiteral("canlı"));
    QCOMPARE(scalarIn(m_db->path(), QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

void TestDatabaseBackup::backupIntoAMissingFolderFails()
{
    QString error;
    // The folder "yok" is never created. Only a non-empty error is required, not its wording.
    QVERIFY(!DatabaseBackup::backupTo(QDir(m_outPath).filePath(QStringLiteral("yok")), &error));
    QVERIFY(!error.isEmpty());
}

void TestDatabaseBackup::restore_data()
{
    // kind selects how restore() changes the backup before restoring it.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("pelloraHolds"); // a Pellora that does not let go of its lock
    QTest::addColumn<QString>("error");     // empty: replaced

    // Shared prefix of the "not a file of ours" refusals. Each row appends its own reason.
    const QString notOurs = QStringLiteral("Seçilen dosya bir Textoria veri dosyası değil: ");
    QTest::newRow("good-backup") << "good" << false << QString();
    // Made by the version before: no send tokens yet.
    QTest::newRow("backup-of-the-version-before") << "noSendToken" << false << QString();
    // Made before data files had identities, and their log the send's mark.
    QTest::newRow("backup-before-identities") << "noIdentity" << false << QString();
    // Text, not a database: refused by its header.
    QTest::newRow("text-file") << "text" << false << notOurs + QStringLiteral("dosya bir veri tabanı değil.");
    QTest::newRow("no-TelDef") << "noTelDef" << false << notOurs + QStringLiteral("\"TelDef\" tablosu yok.");
    QTest::newRow("no-cf05") << "noCf05" << false << notOurs + QStringLiteral("\"TelDef\" tablosunda \"cf05\" alanı yok.");
    QTest::newRow("damaged") << "damaged" << false
                             << QStringLiteral("Seçilen veri dosyası bozuk; bütünlük denetiminden geçmedi.");
    // Nothing foreign comes in with a file of ours.
    QTest::newRow("trigger") << "trigger" << false
                             << notOurs + QStringLiteral("içinde bir tetikleyici (trigger) var: \"yonlendir\".");
    QTest::newRow("view") << "view" << false << notOurs + QStringLiteral("içinde bir görünüm (view) var: \"gorunum\".");
    QTest::newRow("extra-index") << "index" << false
                                 << notOurs + QStringLiteral("bizim yapmadığımız bir dizin (index) var: \"fazla\".");
    QTest::newRow("foreign-table") << "table" << false << notOurs + QStringLiteral("bilinmeyen bir tablo var: \"yabanci\".");
    QTest::newRow("our-table-made-otherwise") << "check" << false
                                              << notOurs + QStringLiteral("\"Ajanda\" tablosunun tanımı bizimkinden farklı.");
    QTest::newRow("made-longer") << "longer" << false
                                 << notOurs + QStringLiteral("dosyanın boyu, içindeki sayfaların tuttuğu yerden farklı.");
    // 3 × 1024³ bytes is 3072 MB, above the 2048 MB limit named in the message.
    QTest::newRow("sparse-3G") << "sparse" << false
                               << QStringLiteral("Seçilen dosya çok büyük (3072 MB); bir Textoria veri dosyası en çok "
                                                 "2048 MB olabilir.");
    // Looked at by its header before anything is copied.
    QTest::newRow("no-backup-1.9G") << "huge" << false << notOurs + QStringLiteral("dosya bir veri tabanı değil.");
    // A copy cut short and one only 100 bytes long both fail the check of file length against page
    // count.
    QTest::newRow("cut-copy") << "cut" << false
                              << notOurs + QStringLiteral("dosyanın boyu, içindeki sayfaların tuttuğu yerden farklı.");
    QTest::newRow("header-only") << "header" << false
                                 << notOurs + QStringLiteral("dosyanın boyu, içindeki sayfaların tuttuğu yerden farklı.");
    QTest::newRow("odd-page-size") << "pagesize" << false
                                   << notOurs + QStringLiteral("dosyanın başlığındaki sayfa boyu geçersiz.");
    // What SQLite says comes in Turkish after our words (a trailing "…": the text begins so).
    QTest::newRow("schema-page-garbled") << "schema" << false
                                         << QStringLiteral("Seçilen veri dosyası denetlenemedi: Veri dosyası bozuk. (…");
    // The live file itself, by its name, through a link, or a second name of
    // the same file (a hard link): nothing to restore from.
    const QString itself = QStringLiteral("Seçilen dosya, şu anda kullanılan veri dosyasının kendisi.");
    // All three names resolve to the live file, so each gets the same refusal.
    QTest::newRow("live-file") << "live" << false << itself;
    QTest::newRow("link-to-live-file") << "symlink" << false << itself;
    QTest::newRow("second-name-of-live-file") << "hardlink" << false << itself;
    // A valid backup while the held lock keeps Pellora from letting go: the only row with
    // pelloraHolds true.
    QTest::newRow("pellora-does-not-stop") << "good" << true
                                           << QStringLiteral("Pellora durdurulamadı; veri dosyası hâlâ kullanımda. "
                                                             "Lütfen biraz sonra tekrar deneyiniz.");
}

void TestDatabaseBackup::restore()
{
    QFETCH(QString, kind);
    QFETCH(bool, pelloraHolds);
    QFETCH(QString, error);

    // Every row starts from a good backup marked 'yedek'. The branches below change it or replace
    // its path.
    QString source = makeBackup(QStringLiteral("yedek"));
    QVERIFY(!source.isEmpty());
    if (kind == u"text") {
        source = QDir(m_outPath).filePath(QStringLiteral("data.txt"));
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("5321234567\n5551112233\n");
    } else if (kind == u"noTelDef" || kind == u"noCf05" || kind == u"noSendToken" || kind == u"noIdentity") {
        // A plain SQLite connection edits the copy directly, with no checks of the program's own.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit"));
        db.setDatabaseName(source);
        QVERIFY(db.open());
        // A file from before identities: no DataFile table, and no sendid column or index on
        // GidenMesaj.
        if (kind == u"noIdentity") {
            QVERIFY(Sql::exec(db, QStringLiteral("DROP TABLE DataFile")));
            // A file of that version had neither the column nor the index on it.
            QVERIFY(Sql::exec(db, QStringLiteral("DROP INDEX GidenMesaj_sendid")));
            QVERIFY(Sql::exec(db, QStringLiteral("ALTER TABLE GidenMesaj DROP COLUMN sendid")));
        }
        // For noIdentity, no table is dropped. Instead a log row is added without a sendid, to
        // check later that it keeps its values after the restore.
        QVERIFY(Sql::exec(db, kind == u"noTelDef"      ? QStringLiteral("DROP TABLE TelDef")
                              : kind == u"noSendToken" ? QStringLiteral("DROP TABLE SendToken")
                              : kind == u"noIdentity"  ? QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, "
                                                                        "msgbody, msgdate) VALUES ('77', 'Ajanda', 'x', "
                                                                        "'2026-01-02 10:00:00')")
                                                       : QStringLiteral("ALTER TABLE TelDef DROP COLUMN cf05")));
        // The handle is dropped before removeDatabase so Qt does not find the "edit" connection
        // still in use.
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("edit"));
    } else if (const QHash<QString, QStringList> foreign{
                   {QStringLiteral("trigger"),
                    {QStringLiteral("CREATE TRIGGER yonlendir AFTER INSERT ON int_msgbox BEGIN INSERT INTO Ajanda "
                                   "(msgdate, gsmno, msg, status) VALUES (datetime('now'), '5559998877', NEW.msg, "
                                   "'0'); END")}},
                   {QStringLiteral("view"), {QStringLiteral("CREATE VIEW gorunum AS SELECT * FROM TelDef")}},
                   {QStringLiteral("index"), {QStringLiteral("CREATE INDEX fazla ON TelDef (Ad)")}},
                   {QStringLiteral("table"), {QStringLiteral("CREATE TABLE yabanci (x)")}},
                   {QStringLiteral("check"),
                    {QStringLiteral("DROP TABLE Ajanda"), QStringLiteral("CREATE TABLE Ajanda (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                   "msgdate TEXT, gsmno TEXT NOT NULL DEFAULT '' CHECK (gsmno <> ''), "
                                   "msg TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT '')")}}};
               foreign.contains(kind)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit"));
        db.setDatabaseName(source);
        QVERIFY(db.open());
        for (const QString &statement : foreign.value(kind))
            QVERIFY(Sql::exec(db, statement));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("edit"));
    } else if (kind == u"longer" || kind == u"sparse") {
        QFile f(source);
        // "longer" adds 1 MiB after the last page. "sparse" sets the length to 3 GiB, which a
        // sparse file holds without writing the bytes.
        QVERIFY(f.resize(kind == u"longer" ? f.size() + 1024 * 1024 : qint64(3) * 1024 * 1024 * 1024));
    } else if (kind == u"huge") {
        source = QDir(m_outPath).filePath(QStringLiteral("arsiv.zip"));
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("PK\x03\x04");
        // 1900 × 1024 × 1024 = 1 992 294 400 bytes, just under the 2048 MB limit, so only the
        // header can refuse it.
        QVERIFY(f.resize(qint64(1900) * 1024 * 1024));
    } else if (kind == u"cut" || kind == u"header") {
        QFile f(source);
        // For "cut", a 40 960-byte file becomes 40 960 / 8192 × 4096 = 20 480 bytes: about half,
        // in whole 4096-byte steps.
        QVERIFY(f.resize(kind == u"cut" ? f.size() / 8192 * 4096 : 100));
    } else if (kind == u"pagesize" || kind == u"schema") {
        QFile f(source);
        QVERIFY(f.open(QIODevice::ReadWrite));
        if (kind == u"pagesize") {
            // Offset 16 holds SQLite's page size as a big-endian two-byte value. Valid sizes are
            // powers of two, and 1000 is not one.
            f.seek(16);
            f.write(QByteArray("\x03\xe8", 2)); // 1000
        } else {
            f.seek(100); // the first page's b-tree header and cell pointers
            // Overwrites the b-tree header and cell pointers that follow the 100-byte file header
            // on page one, so the schema cannot be read.
            f.write(QByteArray(12, '\xff'));
        }
    } else if (kind == u"live") {
        source = m_db->path();
    } else if (kind == u"symlink") {
        source = QDir(m_outPath).filePath(QStringLiteral("bağ.mdb"));
        QVERIFY(QFile::link(m_db->path(), source));
    } else if (kind == u"hardlink") {
        source = QDir(m_db->folder()).filePath(QStringLiteral("eski.mdb"));
        // POSIX link gives the live file a second name in the data folder and returns 0 on
        // success.
        QVERIFY(::link(QFile::encodeName(m_db->path()).constData(), QFile::encodeName(source).constData()) == 0);
    } else if (kind == u"damaged") {
        QFile f(source);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The file must reach past its second page for the write at 4096 to land inside it.
        QVERIFY(f.size() > 8192);
        f.seek(4096); // the header of the second page: no valid page kind
        f.write(QByteArray(16, '\x5a'));
    }

    // Every row starts with Pellora marked as running, so the restore has to deal with it.
    QVERIFY(PelloraStatus::write(PelloraStatus::Running));
    std::unique_ptr<ProcessLock> held;
    if (pelloraHolds) {
        // Holding Pellora's lock stands in for a Pellora that never lets go. tryLock(0) takes it
        // without waiting.
        held = PelloraLock::make(m_db->folder());
        QVERIFY(held->tryLock(0));
    }
    int started = 0;
    DatabaseBackup::RestoreOptions options;
    // A short wait makes the held-lock row fail quickly rather than after the default wait.
    options.lockWaitMs = 300;
    // Counts how often the restore asks for Pellora to be started again.
    options.startPellora = [&started] { ++started; };

    // A file its header refuses is refused before anything is copied: here a copy
    // could not even be made (a folder stands where it would be written).
    const bool headerRefuses = QStringList{QStringLiteral("text"), QStringLiteral("sparse"), QStringLiteral("huge"),
                                           QStringLiteral("cut"), QStringLiteral("header"), QStringLiteral("pagesize")}
                                   .contains(kind);
    const QString copyPart = m_db->path() + QStringLiteral(".restore.part");
    if (headerRefuses)
        QVERIFY(QDir().mkdir(copyPart));
    // An empty return means the file was put in place.
    const QString said = DatabaseBackup::restoreFrom(source, options);
    if (headerRefuses)
        QVERIFY(QDir().rmdir(copyPart));
    // A trailing ellipsis in the expected text marks a prefix: only the start of the message is
    // compared.
    if (error.endsWith(u'…'))
        QVERIFY2(said.startsWith(error.chopped(1)), qPrintable(said));
    else
        QCOMPARE(said, error);

    const QString live = m_db->path();
    // Whether the restore succeeded or not, no staging file is left beside the live file.
    QVERIFY(!QFile::exists(live + QStringLiteral(".restore")));
    if (error.isEmpty()) {
        QCOMPARE(marker(live), QStringLiteral("yedek"));
        // The live file's earlier contents were kept aside under safetyCopyPath.
        QCOMPARE(marker(DatabaseBackup::safetyCopyPath()), QStringLiteral("canlı"));
        QCOMPARE(status(), QStringLiteral("1")); // what the backup carried
        QCOMPARE(started, 0);
        // The restored file is left in WAL mode.
        QCOMPARE(scalarIn(live, QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
        QVERIFY(Db::OpenDatabase()); // the program's connection works on the new file
        QCOMPARE(Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT Grup FROM Grup"))->toString(),
                 QStringLiteral("yedek"));
        // A file of the version before comes with every table of this one.
        QCOMPARE(scalarIn(live, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'SendToken'")),
                 QStringLiteral("1"));
        // A send recorded on the restored file carries its token.
        const auto send = SendTrace(Db::DbConnection(), SendTrace::TextoriaTable)
                              .begin(QStringLiteral("SMS"), QStringLiteral("deneme"), 1, QDateTime::currentDateTime(), true);
        QVERIFY(send);
        QCOMPARE(Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT token FROM SendToken WHERE trace = ?"), {send->id})
                     ->toString(),
                 send->token);
        // ... and its log row the send's mark; a row the file held before keeps its values.
        QCOMPARE(Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT sendid FROM GidenMesaj WHERE id = ?"),
                             {send->logId})->toString(),
                 send->token);
        // The row added to the file without a sendid still has its own values, and its sendid
        // comes back empty.
        if (kind == u"noIdentity")
            QCOMPARE(singleRowTexts(Db::DbConnection(),
                                    QStringLiteral("SELECT msgid, msgtype, sendid FROM GidenMesaj WHERE msgid = '77'")),
                     (QStringList{QStringLiteral("77"), QStringLiteral("Ajanda"), QString()}));
        // The file has an identity: its own, or one given now to a file made before them.
        const auto identity = DataFileIdentity::read(Db::DbConnection());
        QVERIFY(identity && !identity->isNull());
        // A file without an identity is given one during the restore, marked MadeLater.
        QCOMPARE(identity->made, kind == u"noIdentity" ? DataFileIdentity::MadeLater : DataFileIdentity::MadeWithFile);
        return;
    }
    // On failure the live file is untouched and intact, no safety copy exists, and the status is
    // as it was written.
    QCOMPARE(marker(live), QStringLiteral("canlı"));
    QCOMPARE(scalarIn(live, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    QVERIFY(!QFile::exists(DatabaseBackup::safetyCopyPath()));
    QCOMPARE(status(), QStringLiteral("1"));
    // Pellora was asked to stop only once the file had passed its checks.
    QCOMPARE(started, pelloraHolds ? 1 : 0);
}

void TestDatabaseBackup::restoreStopsARealPellora()
{
    const QString source = makeBackup(QStringLiteral("yedek"));
    QProcess pellora;
    QVERIFY(startPellora(pellora));
    QTRY_COMPARE(status(), QStringLiteral("1"));
    // A row added after Pellora started, so the safety copy must include the very latest write.
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Grup (Grup) VALUES ('son')")));

    int started = 0;
    DatabaseBackup::RestoreOptions options;
    options.startPellora = [&started] { ++started; };
    QCOMPARE(DatabaseBackup::restoreFrom(source, options), QString());
    // Pellora must have ended cleanly because of the restore, and the startPellora callback is
    // never called.
    QVERIFY(pellora.state() == QProcess::NotRunning || pellora.waitForFinished(5000));
    QCOMPARE(pellora.exitCode(), 0);
    QCOMPARE(started, 0);
    QCOMPARE(marker(m_db->path()), QStringLiteral("yedek"));
    // The safety copy holds everything the live file had, the last row included.
    QCOMPARE(scalarIn(DatabaseBackup::safetyCopyPath(), QStringLiteral("SELECT count(*) FROM Grup")), QStringLiteral("2"));
    QCOMPARE(scalarIn(DatabaseBackup::safetyCopyPath(), QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

int main(int argc, char **argv)
{
    // Exactly two arguments with the --write-rows flag run the child writer instead of the tests.
    // The application object is created first because Qt's SQL drivers need one.
    if (argc == 3 && qstrcmp(argv[1], "--write-rows") == 0) {
        QCoreApplication app(argc, argv);
        return writeRows(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestDatabaseBackup test;
    // Records the source path, so QFINDTESTDATA can find files next to this source.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_databasebackup.moc"

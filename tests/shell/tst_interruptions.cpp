#include "core/appstate.h"
#include "support/childsignal.h"
#include "core/db/database.h"
#include "core/db/pellorastatus.h"
#include "core/db/sqlutil.h"
#include "core/platform/prompt.h"
#include "core/platform/secretstore.h"
#include "core/platform/shell.h"
#include "import/importruns.h"
#include "import/spreadsheetimport.h"
#include "settings/databasebackup.h"
#include "shell/startup.h"
#include "support/testdatabase.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>
#include <sqlite3.h>
#include <unistd.h>

// Backups, restores and imports killed part-way, each in a child process (this
// program run with --backup, --restore or --import) that stops at a chosen point
// and says so; the test kills it there and starts the program again.
namespace {

QString g_watched;    // what the child watches for its stopping point
int g_liveOpens = 0;  // connections the restore child saw opened on the live file

[[noreturn]] void stopHere()
{
    fputs("durdu\n", stdout);
    fflush(stdout);
    for (;;)
        ::pause();
}

// Backup child: stops once VACUUM INTO has written into the temporary copy and
// has more to write. The copy's file is watched through the default file system
// layer (its writes), not through a progress handler: the backup's own
// connection sets one of its own to hear a stop.
sqlite3_vfs *g_realVfs = nullptr;
sqlite3_vfs g_watchVfs;
const sqlite3_io_methods *g_realIo = nullptr;
sqlite3_io_methods g_watchIo;

int watchWrite(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset)
{
    const int rc = g_realIo->xWrite(file, data, amount, offset);
    if (offset > 0)
        stopHere();
    return rc;
}

int watchOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    const int rc = g_realVfs->xOpen(g_realVfs, name, file, flags, outFlags);
    if (rc == SQLITE_OK && name && file->pMethods) {
        const QFileInfo opened(QString::fromUtf8(name));
        if (opened.absolutePath() == QFileInfo(g_watched).absoluteFilePath()
            && opened.fileName().startsWith(QLatin1String(".data.mdb."))) {
            g_realIo = file->pMethods;
            g_watchIo = *file->pMethods;
            g_watchIo.xWrite = watchWrite;
            file->pMethods = &g_watchIo;
        }
    }
    return rc;
}

void watchBackup()
{
    g_realVfs = sqlite3_vfs_find(nullptr);
    g_watchVfs = *g_realVfs;
    g_watchVfs.zName = "textoria-backup-watch";
    g_watchVfs.xOpen = watchOpen;
    sqlite3_vfs_register(&g_watchVfs, 1);
}

// Restore child: stops when the live file is opened to be checkpointed, that is
// once the staged copy passed its checks and Pellora was asked to stop.
int watchRestore(sqlite3 *db, const char **, const sqlite3_api_routines *)
{
    const char *name = sqlite3_db_filename(db, "main");
    if (name && QFileInfo(QString::fromUtf8(name)).canonicalFilePath() == g_watched && ++g_liveOpens == 1)
        stopHere();
    return SQLITE_OK;
}

using Extension = void (*)();

int child(const QString &mode, const QString &database, const QString &argument)
{
    Db::setDatabasePath(database);
    if (!Db::OpenDatabase())
        return 3;
    if (mode == u"--backup") {
        g_watched = argument;
        watchBackup();
        QString error;
        return DatabaseBackup::backupTo(argument, &error) ? 0 : 4;
    }
    if (mode == u"--restore") {
        g_watched = QFileInfo(database).canonicalFilePath();
        sqlite3_auto_extension(reinterpret_cast<Extension>(watchRestore));
        return DatabaseBackup::restoreFrom(argument, {}).isEmpty() ? 0 : 4;
    }
    if (mode == u"--import") {
        SpreadsheetImport source;
        QString message;
        if (!source.open(argument) || !source.checkSheets(source.sheetNames(), &message))
            return 5;
        AppState state;
        SpreadsheetImport::Hooks hooks;
        hooks.yield = [&state] {
            if (state.ProgressDone >= 1500)
                stopHere();
        };
        ContactImporter::Options tuning;
        tuning.maxRowsPerTransaction = 500;
        tuning.maxMsPerTransaction = 1000000;
        return source.run(Db::DbConnection(), 0, &state, hooks, &message, tuning) ? 0 : 4;
    }
    return 2;
}


} // namespace

class TestInterruptions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void backupKilledIsClearedAtTheNextStart();
    void restoreKilledIsUndoneAtTheNextStart();
    void importKilledIsToldOnceAtTheNextStart();

private:
    // Runs this program as a child and kills it where it stopped.
    bool runChildUntilKilled(const QStringList &arguments);
    // What the program's next start does with the data folder; the prompt keeps what it said.
    Startup::Outcome nextStart();

    std::unique_ptr<TestDatabase> m_db;
    ScriptedPrompt m_prompt;
    RecordingShell m_shell;
    AppState m_state;
    std::unique_ptr<SecretStore> m_secrets;
};

void TestInterruptions::init()
{
    qputenv("TEXTORIA_SECRET_BACKEND", "file");
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->isValid());
    m_secrets = std::make_unique<SecretStore>(m_db->folder());
    m_prompt.clear();
    m_shell = RecordingShell{};
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Grup (Grup) VALUES ('canlı')")));
}

void TestInterruptions::cleanup()
{
    m_secrets.reset();
    m_db.reset();
}

bool TestInterruptions::runChildUntilKilled(const QStringList &arguments)
{
    // The child writes through its own connections.
    Db::removeDbConnection();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), arguments);
    if (!p.waitForStarted())
        return false;
    QByteArray out;
    while (!out.contains("durdu\n") && p.state() == QProcess::Running) {
        p.waitForReadyRead(30000);
        out += p.readAllStandardOutput();
    }
    if (!out.contains("durdu\n")) {
        qWarning() << "the child ended before its stopping point:" << p.exitCode() << out;
        return false;
    }
    signalChild(p, SIGKILL);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::CrashExit;
}

Startup::Outcome TestInterruptions::nextStart()
{
    // A new process: nothing of this one's connections or of the file it opened.
    Db::removeDbConnection();
    Db::setDatabasePath(m_db->path());
    Startup::Deps deps;
    deps.state = &m_state;
    deps.prompt = &m_prompt;
    deps.shell = &m_shell;
    deps.secrets = m_secrets.get();
    deps.accountInfo = [](const QString &, const QString &) { return QStringLiteral("-1"); };
    deps.loginDialog = [] { return true; };
    deps.pelloraProgram = QStringLiteral("pellora");
    deps.dataFolder = m_db->folder();
    Startup startup(deps);
    return startup.run();
}

void TestInterruptions::backupKilledIsClearedAtTheNextStart()
{
    // Big enough for the copy to be written in many steps.
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                                 "WHERE i < 20000) INSERT INTO TelDef (GsmNo, Ad, Adres) SELECT "
                                                 "5320000000 + i, 'Ad ' || i, printf('%.200c', 'x') FROM n")));
    QTemporaryDir folder;
    QVERIFY(runChildUntilKilled({QStringLiteral("--backup"), m_db->path(), folder.path()}));
    const QDir dir(folder.path());
    const auto left = [&dir] { return dir.entryList(QDir::Files | QDir::Hidden); };
    QVERIFY2(!left().isEmpty() && !left().contains(QStringLiteral("data.mdb")), qPrintable(left().join(u' ')));
    const QString mine = dir.filePath(QStringLiteral(".data.mdb.notlar")); // the user's own, kept
    QVERIFY(QFile(mine).open(QIODevice::WriteOnly));

    // The next start finds the folder and clears what the kill left there.
    QCOMPARE(nextStart(), Startup::Outcome::ShowMainWindow);
    QCOMPARE(left(), QStringList{QStringLiteral(".data.mdb.notlar")});
    QVERIFY(!QFile::exists(m_db->path() + QStringLiteral(".backup-folder")));
    QVERIFY(QFile::remove(mine));

    QVERIFY(Db::OpenDatabase());
    QString error;
    QVERIFY2(DatabaseBackup::backupTo(folder.path(), &error), qPrintable(error));
    QCOMPARE(left(), QStringList{QStringLiteral("data.mdb")});
    const QString copy = dir.filePath(QStringLiteral("data.mdb"));
    QCOMPARE(scalarIn(copy, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    QCOMPARE(scalarIn(copy, QStringLiteral("SELECT count(*) FROM TelDef")), QStringLiteral("20000"));
}

void TestInterruptions::restoreKilledIsUndoneAtTheNextStart()
{
    QVERIFY(PelloraStatus::write(PelloraStatus::Running));
    QTemporaryDir folder;
    QString error;
    QVERIFY2(DatabaseBackup::backupTo(folder.path(), &error), qPrintable(error));
    const QString source = QDir(folder.path()).filePath(QStringLiteral("data.mdb"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit"));
        db.setDatabaseName(source);
        QVERIFY(db.open());
        QVERIFY(Sql::exec(db, QStringLiteral("UPDATE Grup SET Grup = 'yedek'")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("edit"));

    QVERIFY(runChildUntilKilled({QStringLiteral("--restore"), m_db->path(), source}));
    const QString live = m_db->path();
    // Killed with Pellora asked to stop and the checked copy beside the live file.
    QCOMPARE(scalarIn(live, QStringLiteral("SELECT status FROM pellorastatus")), QStringLiteral("0"));
    QVERIFY(QFile::exists(live + QStringLiteral(".restore")));
    // What a kill in the middle of either copy leaves: the copy's temporary
    // file, named after the file it was to become, made for its owner alone.
    // Files of the user's that only look alike stay: a name of another length,
    // a copy with the usual permissions, a link (to a file of the user's).
    const QDir dataFolder(m_db->folder());
    const auto plant = [&dataFolder](const char *name, QFile::Permissions permissions) {
        QFile file(dataFolder.filePath(QString::fromUtf8(name)));
        return file.open(QIODevice::WriteOnly) && file.setPermissions(permissions);
    };
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const QFile::Permissions usual = ownerOnly | QFile::ReadGroup | QFile::ReadOther;
    for (const char *name : {".data.mdb.restore.Ab12Cd", ".data.mdb.bak.xY34zW"})
        QVERIFY(plant(name, ownerOnly));
    const QStringList users{QStringLiteral(".data.mdb.bak.notlarım"), QStringLiteral(".data.mdb.bak.kopya1"),
                            QStringLiteral(".data.mdb.restore.Link01"), QStringLiteral("notlar.txt")};
    QVERIFY(plant(".data.mdb.bak.notlarım", ownerOnly));
    QVERIFY(plant(".data.mdb.bak.kopya1", usual));
    QVERIFY(plant("notlar.txt", ownerOnly));
    QVERIFY(QFile::link(QStringLiteral("notlar.txt"), dataFolder.filePath(QStringLiteral(".data.mdb.restore.Link01"))));

    QCOMPARE(nextStart(), Startup::Outcome::ShowMainWindow);
    const QStringList files = QDir(m_db->folder()).entryList(
        {QStringLiteral("data.mdb*"), QStringLiteral(".data.mdb*"), QStringLiteral("notlar.txt")},
        QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &user : users)
        QVERIFY2(files.contains(user), qPrintable(files.join(u' ')));
    for (const QString &f : files)
        QVERIFY2(users.contains(f)
                     || (!f.contains(QLatin1String("restore")) && !f.endsWith(QLatin1String(".part"))
                         && !f.startsWith(QLatin1String(".data.mdb.bak."))),
                 qPrintable(f));
    Db::removeDbConnection();
    QCOMPARE(scalarIn(live, QStringLiteral("SELECT status FROM pellorastatus")), QStringLiteral("1"));
    QCOMPARE(scalarIn(live, QStringLiteral("SELECT Grup FROM Grup")), QStringLiteral("canlı"));
    QCOMPARE(m_shell.calls.size(), 1); // and Pellora is started as at every start
}

void TestInterruptions::importKilledIsToldOnceAtTheNextStart()
{
    QTemporaryDir folder;
    const QString csv = QDir(folder.path()).filePath(QStringLiteral("kişiler.csv"));
    {
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("GSM;Ad\n");
        for (int i = 0; i < 5000; ++i)
            f.write(QByteArray::number(5321000000LL + i) + ";Ad " + QByteArray::number(i) + '\n');
    }
    QVERIFY(runChildUntilKilled({QStringLiteral("--import"), m_db->path(), csv}));

    QCOMPARE(nextStart(), Startup::Outcome::ShowMainWindow);
    QCOMPARE(m_prompt.texts().filter(QStringLiteral("yarıda kaldı")),
             QStringList{ImportRuns::cutShortText(csv, 1500)});
    QVERIFY(m_prompt.texts().contains(csv + QStringLiteral(" dosyasından içe aktarma yarıda kaldı: 1500 kayıt alındı")));
    QCOMPARE(Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT count(*) FROM TelDef"))->toInt(), 1500);

    // Told once: the start after that says nothing of it.
    m_prompt.clear();
    QCOMPARE(nextStart(), Startup::Outcome::ShowMainWindow);
    QVERIFY(m_prompt.texts().filter(QStringLiteral("yarıda kaldı")).isEmpty());
}

int main(int argc, char **argv)
{
    if (const QByteArray mode(argc == 4 ? argv[1] : "");
        mode == "--backup" || mode == "--restore" || mode == "--import") {
        QCoreApplication app(argc, argv);
        return child(QString::fromLatin1(mode), QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QApplication app(argc, argv);
    TestInterruptions test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_interruptions.moc"

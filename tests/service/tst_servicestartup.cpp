/*
 * Exercises the service's start sequence and its helpers against a temporary database and a
 * temporary XDG config folder. It covers PelloraStartup::run with its lock and command line, and
 * the autostart .desktop entry that RegisterAtLogon writes and AutostartEntry reads. It also
 * covers ModReg calls, whose run value for the service reads and writes that same entry, and
 * readsettings, which loads credentials from clientconfig and the secret store. init empties the
 * config folder and opens a fresh TestDatabase; cleanup closes it and restores XDG_CONFIG_HOME, so
 * no test sees another's entry or rows.
 */
#include "service/autostartentry.h"
#include "service/modreg.h"
#include "core/db/pellorastatus.h"
#include "core/platform/secretstore.h"
#include "service/serviceconfig.h"
#include "service/pellorastartup.h"

#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "support/fulldisk.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Outcome = PelloraStartup::Outcome;
Q_DECLARE_METATYPE(Outcome)

class TestServiceStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandLine_data();
    void commandLine();
    void startWithoutStatusTable();
    void lockThatCannotBeMade_data();
    void lockThatCannotBeMade();

    void logonEntryWrittenWhenMissing();
    void logonEntryKeptOrRewritten_data();
    void logonEntryKeptOrRewritten();
    void logonEntryOverwrittenWhenUnreadable_data();
    void logonEntryOverwrittenWhenUnreadable();
    void logonEntryOnAFullDiskIsKeptAndSaid();
    void logonDataFolder();
    void otherRegistryValuesHaveNoPlace();
    void execArgumentRoundTrip_data();
    void execArgumentRoundTrip();

    void readsettingsInsertsMissingRow();
    void readsettingsReadsByPosition();
    void readsettingsKeepsValueForNull_data();
    void readsettingsKeepsValueForNull();

private:
    QString status() const;
    void setStatus(const QString &s);
    QString entryPath() const { return QDir(m_config.path()).filePath(QStringLiteral("autostart/pellora.desktop")); }
    void writeEntry(const QByteArray &content);
    QByteArray entryContent() const;
    // An existing program file (the log-on step compares real paths).
    QString program(const QString &name) const;

    // A pointer, so init can build a new database for each test and cleanup can close it before
    // the environment is restored.
    std::unique_ptr<TestDatabase> m_db;
    // Kept for the whole run, but emptied and recreated by init before each test.
    QTemporaryDir m_config;
    // Program files persist across tests; program() creates a file only when it is missing.
    QTemporaryDir m_programs;
    // Null when the variable was unset, which lets cleanup unset it rather than set it to an empty
    // value.
    QByteArray m_oldXdg;
};

void TestServiceStartup::init()
{
    // Ensures secret-store code inside the service uses the file backend, as the tests' own
    // SecretStore objects do explicitly.
    qputenv("TEXTORIA_SECRET_BACKEND", "file");
    m_oldXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    // The temporary folder outlives each test, so any entry left by a previous test is removed
    // here.
    QDir(m_config.path()).removeRecursively();
    QDir().mkpath(m_config.path());
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->isValid());
}

void TestServiceStartup::cleanup()
{
    m_db.reset();
    if (m_oldXdg.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", m_oldXdg);
}

QString TestServiceStartup::status() const
{
    const auto v = Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT status FROM pellorastatus"));
    // A failed read (for example, once the status table is dropped) gives a visible placeholder
    // instead of an empty string.
    return v ? v->toString() : QStringLiteral("<unreadable>");
}

void TestServiceStartup::setStatus(const QString &s)
{
    // A failure here returns only from this helper; the failure is recorded, but the calling test
    // goes on.
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = ?"), {s}));
}

void TestServiceStartup::writeEntry(const QByteArray &content)
{
    // Creates the autostart folder first, because init leaves the config folder empty.
    QDir().mkpath(QFileInfo(entryPath()).path());
    QFile f(entryPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray TestServiceStartup::entryContent() const
{
    QFile f(entryPath());
    // The placeholder tells a missing file apart from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString TestServiceStartup::program(const QString &name) const
{
    const QString path = QDir(m_programs.path()).filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // Writing only when the file is missing keeps repeated calls from touching an existing program
    // file.
    if (!f.exists() && f.open(QIODevice::WriteOnly))
        f.write("#!/bin/sh\n");
    return path;
}

void TestServiceStartup::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("otherCopyRuns");
    QTest::addColumn<int>("outcome");
    // Set to "x" first, so any other value shows that the start wrote the row.
    QTest::addColumn<QString>("statusAfter"); // the row starts as "x"
    QTest::addColumn<bool>("entryWritten");
    QTest::addColumn<bool>("lockHeld");

    const int running = int(Outcome::Running), stop = int(Outcome::StopRequested),
              already = int(Outcome::AlreadyRunning);
    // A plain start sets status "1", writes the log-on entry and keeps holding the lock.
    QTest::newRow("noArgument") << QStringList() << false << running << "1" << true << true;
    QTest::newRow("uninstall") << QStringList{"/Uninstall"} << false << stop << "0" << false << false;
    // The switch is found anywhere inside an argument, even with text around it.
    QTest::newRow("uninstallInsideAnArgument") << QStringList{"x/Uninstally"} << false << stop << "0" << false
                                               << false;
    QTest::newRow("uninstallAfterOthers") << QStringList{"-a", "/Uninstall"} << false << stop << "0" << false
                                          << false;
    // The stop request wins even while another copy holds the lock, and it leaves status "0".
    QTest::newRow("uninstallWhileACopyRuns") << QStringList{"/Uninstall"} << true << stop << "0" << false << false;
    // The match is case-sensitive: a lower-case switch is ignored and the start runs normally.
    QTest::newRow("lowerCaseIsNoSwitch") << QStringList{"/uninstall"} << false << running << "1" << true << true;
    QTest::newRow("secondInstance") << QStringList() << true << already << "x" << false << false;
    QTest::newRow("secondInstanceLowerCase") << QStringList{"/uninstall"} << true << already << "x" << false
                                             << false;
}

void TestServiceStartup::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, otherCopyRuns);
    QFETCH(int, outcome);
    QFETCH(QString, statusAfter);
    QFETCH(bool, entryWritten);
    QFETCH(bool, lockHeld);

    setStatus(QStringLiteral("x"));
    // The second lock object on the same folder stands for another running copy; it takes the lock
    // only when the row asks for it.
    const auto other = PelloraLock::make(m_db->folder());
    if (otherCopyRuns)
        QVERIFY(other->tryLock(0));

    const auto lock = PelloraLock::make(m_db->folder());
    // The program path does not have to exist for this test; it is only written into the entry.
    QCOMPARE(int(PelloraStartup::run(arguments, *lock, QStringLiteral("/opt/textoria/pellora"), m_db->folder())), outcome);
    QCOMPARE(status(), statusAfter);
    QCOMPARE(QFile::exists(entryPath()), entryWritten);
    QCOMPARE(lock->isLocked(), lockHeld);
    if (entryWritten)
        QCOMPARE(AutostartEntry(QStringLiteral("pellora.desktop")).program(), QStringLiteral("/opt/textoria/pellora"));
    if (lockHeld) {
        // A later start sees this one.
        const auto second = PelloraLock::make(m_db->folder());
        // A zero wait makes tryLock answer at once.
        QVERIFY(!second->tryLock(0));
    }
}

void TestServiceStartup::startWithoutStatusTable()
{
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DROP TABLE pellorastatus")));
    const auto lock = PelloraLock::make(m_db->folder());
    QString error;
    // Without the status table the start fails, explains why, and releases the lock.
    QCOMPARE(PelloraStartup::run({}, *lock, QStringLiteral("/p"), m_db->folder(), &error), Outcome::Failed);
    QVERIFY(!error.isEmpty());
    QVERIFY(!lock->isLocked()); // a failed start leaves the way free for the next one
    // The stop request fails too, because it also needs the status table.
    QCOMPARE(PelloraStartup::run({QStringLiteral("/Uninstall")}, *lock, QStringLiteral("/p"), m_db->folder()), Outcome::Failed);
}

void TestServiceStartup::lockThatCannotBeMade_data()
{
    // The fixture has made a folder named pellora.lock and a plain file named afile, so each row
    // hits a different obstacle.
    QTest::addColumn<QString>("lockPath"); // relative to the data folder
    QTest::addColumn<QString>("reason");
    QTest::newRow("folderInItsPlace") << "pellora.lock" << "Bu adda bir klasör var.";
    QTest::newRow("missingFolder") << "gone/pellora.lock" << "Veri klasörü bulunamadı.";
    QTest::newRow("fileAsFolder") << "afile/pellora.lock" << "Veri klasörü bulunamadı.";
}

void TestServiceStartup::lockThatCannotBeMade()
{
    QFETCH(QString, lockPath);
    QFETCH(QString, reason);
    QDir folder(m_db->folder());
    QVERIFY(folder.mkdir(QStringLiteral("pellora.lock")));
    {
        QFile f(folder.filePath(QStringLiteral("afile")));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    setStatus(QStringLiteral("x"));

    // Built directly rather than through PelloraLock::make, so the lock path can be set per row.
    ProcessLock lock(folder.filePath(lockPath));
    QString error;
    QCOMPARE(PelloraStartup::run({}, lock, QStringLiteral("/opt/textoria/pellora"), m_db->folder(), &error),
             Outcome::LockFailed);
    // The error gives a fixed prefix, then the full lock path, then the reason.
    QVERIFY2(error.startsWith(QStringLiteral("Kilit dosyası oluşturulamıyor: ") + folder.filePath(lockPath)),
             qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // Nothing was touched, as for a copy that is already running.
    QCOMPARE(status(), QStringLiteral("x"));
    QVERIFY(!QFile::exists(entryPath()));
    QVERIFY(!lock.isLocked());
}

void TestServiceStartup::logonEntryWrittenWhenMissing()
{
    // The folder name contains a blank and a non-ASCII letter, which is why Exec is quoted.
    const QString path = program(QStringLiteral("Textoria Programı/pellora"));
    RegisterAtLogon(path);
    const QString content = QString::fromUtf8(entryContent());
    QVERIFY2(content.contains(QStringLiteral("\nExec=\"") + path + QStringLiteral("\"\n")), qPrintable(content));
    QVERIFY(content.startsWith(QStringLiteral("[Desktop Entry]\n")));
    QVERIFY(content.contains(QStringLiteral("\nType=Application\n")));
    // The registry call reads the program path back out of the entry just written.
    QCOMPARE(ModReg::RegReadString(ModReg::HKEY_LOCAL_MACHINE, ModReg::RunKeyPath, ModReg::PelloraValueName, {}),
             path);

    // The next start of the same program reads it and writes nothing.
    const QDateTime written = QFileInfo(entryPath()).lastModified();
    RegisterAtLogon(path);
    QCOMPARE(QFileInfo(entryPath()).lastModified(), written);
    QCOMPARE(QString::fromUtf8(entryContent()), content);
}

void TestServiceStartup::logonEntryKeptOrRewritten_data()
{
    // %O is replaced by a second real file, so rows differ only by path, never by whether the file
    // exists.
    QTest::addColumn<QByteArray>("content"); // "%P" the running program, "%O" another existing one
    QTest::addColumn<QString>("dataFolder"); // what the running program needs carried
    QTest::addColumn<bool>("kept");
    // When this is empty, contains() always succeeds, so those rows check nothing extra.
    QTest::addColumn<QByteArray>("carriedLine"); // a line the rewritten entry keeps

    const QByteArray head("[Desktop Entry]\nType=Application\n");
    // An entry is kept when Exec names the running program (quoted or not, even with extra
    // arguments) and carries exactly the data folder now needed.
    QTest::newRow("sameProgram") << head + "Exec=\"%P\"\n" << "" << true << QByteArray();
    QTest::newRow("sameProgramUnquotedWithArgument") << head + "Exec=%P --x\n" << "" << true << QByteArray();
    QTest::newRow("sameProgramSameFolder")
        << head + "Exec=env \"TEXTORIA_HOME=/srv/veri\" \"%P\"\n" << "/srv/veri" << true << QByteArray();
    QTest::newRow("programMoved") << head + "Exec=\"/gone/pellora\"\n" << "" << false << QByteArray();
    QTest::newRow("otherProgram") << head + "Exec=\"%O\"\n" << "" << false << QByteArray();
    // An entry is rewritten when a folder must be carried but is not, when a different one is
    // carried, or when one is carried but no longer needed.
    QTest::newRow("folderNowCarried") << head + "Exec=\"%P\"\n" << "/srv/veri" << false << QByteArray();
    QTest::newRow("otherFolder")
        << head + "Exec=env TEXTORIA_HOME=/srv/eski \"%P\"\n" << "/srv/veri" << false << QByteArray();
    QTest::newRow("folderNoLongerCarried")
        << head + "Exec=env TEXTORIA_HOME=/srv/eski \"%P\"\n" << "" << false << QByteArray();
    // A switch-off line the user added survives the rewrite, even though the program path changes.
    QTest::newRow("switchedOffByUser")
        << head + "Exec=\"/gone/pellora\"\nHidden=true\n" << "" << false << QByteArray("Hidden=true\n");
    QTest::newRow("switchedOffInGnome")
        << head + "Exec=\"/gone/pellora\"\nX-GNOME-Autostart-enabled=false\n" << "/srv/veri" << false
        << QByteArray("X-GNOME-Autostart-enabled=false\n");
}

void TestServiceStartup::logonEntryKeptOrRewritten()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, dataFolder);
    QFETCH(bool, kept);
    QFETCH(QByteArray, carriedLine);
    const QString running = program(QStringLiteral("new/pellora"));
    content.replace("%P", running.toUtf8()).replace("%O", program(QStringLiteral("other/pellora")).toUtf8());
    writeEntry(content);

    RegisterAtLogon(running, dataFolder);
    const AutostartEntry entry(QStringLiteral("pellora.desktop"));
    if (kept) {
        QCOMPARE(entryContent(), content);
        return;
    }
    // The rewritten entry reads back as the running program with the requested data folder.
    QCOMPARE(entry.program(), running);
    QCOMPARE(entry.dataFolder(), dataFolder);
    QVERIFY(entryContent().contains(carriedLine));
    // Written once: the next start finds it right.
    const QByteArray rewritten = entryContent();
    // A second call with the same arguments must leave the rewritten bytes alone.
    RegisterAtLogon(running, dataFolder);
    QCOMPARE(entryContent(), rewritten);
}

void TestServiceStartup::logonEntryOverwrittenWhenUnreadable_data()
{
    QTest::addColumn<QByteArray>("content");
    // Every one of these is treated as unreadable: no file content, an empty Exec, no Exec, an
    // Exec outside the main group, or an unclosed quote. In each case the entry is replaced.
    QTest::newRow("emptyFile") << QByteArray();
    QTest::newRow("emptyExec") << QByteArray("[Desktop Entry]\nExec=\n");
    QTest::newRow("noExec") << QByteArray("[Desktop Entry]\nName=x\n");
    QTest::newRow("execInOtherGroup") << QByteArray("[Desktop Action x]\nExec=/a\n");
    QTest::newRow("unclosedQuote") << QByteArray("[Desktop Entry]\nExec=\"/a b\n");
}

void TestServiceStartup::logonEntryOverwrittenWhenUnreadable()
{
    QFETCH(QByteArray, content);
    writeEntry(content);
    const QString running = program(QStringLiteral("new/pellora"));
    RegisterAtLogon(running);
    QCOMPARE(AutostartEntry(QStringLiteral("pellora.desktop")).program(), running);
}

// The entry is to point at a moved program while the disk is full: the old entry
// stays byte for byte, the start runs on and says why in its words.
void TestServiceStartup::logonEntryOnAFullDiskIsKeptAndSaid()
{
    FullDisk disk;
    QVERIFY(disk.isValid());
    // cleanup later restores the value that init saved, which undoes this override too.
    qputenv("XDG_CONFIG_HOME", disk.path().toLocal8Bit());
    const QString entry = disk.filePath(QStringLiteral("autostart/pellora.desktop"));
    const QString before = program(QStringLiteral("eski/pellora"));
    // An empty string from RegisterAtLogon means the entry was written without trouble.
    QCOMPARE(RegisterAtLogon(before), QString());
    QFile f(entry);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray old = f.readAll();
    f.close();
    QVERIFY(old.contains(before.toUtf8()));
    QVERIFY(disk.fill());

    setStatus(QStringLiteral("x"));
    const auto lock = PelloraLock::make(m_db->folder());
    QString error;
    QString warning;
    // The start still reports Running; only the warning carries the failed write and the entry's
    // path.
    QCOMPARE(PelloraStartup::run({}, *lock, program(QStringLiteral("yeni/pellora")), m_db->folder(), &error, &warning),
             Outcome::Running);
    QVERIFY2(warning.contains(QStringLiteral("yazılamadı")) && warning.contains(QStringLiteral("Diskte yer kalmadı"))
                 && warning.contains(entry),
             qPrintable(warning));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
    f.close();
    // The failed write leaves no temporary or hidden files next to the entry.
    QCOMPARE(QDir(QFileInfo(entry).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("pellora.desktop")});

    // Space back: the next start writes it.
    disk.free();
    // The same lock object is still held from the first run, so it must be released before running
    // again.
    lock->unlock();
    QCOMPARE(PelloraStartup::run({}, *lock, program(QStringLiteral("yeni/pellora")), m_db->folder(), &error, &warning),
             Outcome::Running);
    // After a successful write, the run sets the warning back to empty.
    QCOMPARE(warning, QString());
    // Read from the full disk's folder explicitly, since that is where XDG_CONFIG_HOME now points.
    QCOMPARE(AutostartEntry(QStringLiteral("pellora.desktop"), QFileInfo(entry).path()).program(),
             program(QStringLiteral("yeni/pellora")));
}

void TestServiceStartup::logonDataFolder()
{
    const QString running = program(QStringLiteral("bin/pellora"));
    const QString bin = QFileInfo(running).absolutePath();
    // The program's own folder gives an empty result, with or without a trailing slash.
    QCOMPARE(LogonDataFolder(running, bin), QString());
    QCOMPARE(LogonDataFolder(running, bin + QStringLiteral("/")), QString());
    // The same folder by another name is still the program's own.
    const QString link = QDir(m_programs.path()).filePath(QStringLiteral("link"));
    QVERIFY(QFile::link(bin, link));
    QCOMPARE(LogonDataFolder(running, link), QString());
    // Any other existing folder comes back in canonical form; a folder that does not exist yet
    // comes back as given.
    QCOMPARE(LogonDataFolder(running, m_db->folder()), QFileInfo(m_db->folder()).canonicalFilePath());
    QCOMPARE(LogonDataFolder(running, QStringLiteral("/not/yet/there")), QStringLiteral("/not/yet/there"));
}

void TestServiceStartup::otherRegistryValuesHaveNoPlace()
{
    ModReg::RegWriteString(ModReg::HKEY_LOCAL_MACHINE, ModReg::RunKeyPath, QStringLiteral("Other"), QStringLiteral("/x"));
    ModReg::RegWriteString(ModReg::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Other"), ModReg::PelloraValueName,
                           QStringLiteral("/x"));
    // Writes under other value names or other key paths create nothing; the autostart folder does
    // not even appear.
    QVERIFY(!QDir(QFileInfo(entryPath()).path()).exists());
    QCOMPARE(ModReg::RegReadString(ModReg::HKEY_LOCAL_MACHINE, ModReg::RunKeyPath, QStringLiteral("Other"),
                                   QStringLiteral("def")),
             QStringLiteral("def"));
    // Registry names compare without regard to case.
    ModReg::RegWriteString(ModReg::HKEY_LOCAL_MACHINE, ModReg::RunKeyPath.toLower(), QStringLiteral("textoria pellora"),
                           QStringLiteral("/y"));
    // Written under a differently cased key path and value name, the value still lands in the
    // service's entry.
    QCOMPARE(AutostartEntry(QStringLiteral("pellora.desktop")).program(), QStringLiteral("/y"));
}

void TestServiceStartup::execArgumentRoundTrip_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("execLine"); // as it stands in the file
    QTest::newRow("plain") << "/opt/t/pellora" << "Exec=\"/opt/t/pellora\"";
    QTest::newRow("blank") << "/opt/my t/pellora" << "Exec=\"/opt/my t/pellora\"";
    // Inside the quotes, a double quote, $ and a backslash each get a backslash, which the file
    // then doubles again. So a quote appears as \\" in the file, a backslash as four, and %
    // becomes %%.
    QTest::newRow("quote") << "/opt/a\"b/pellora" << "Exec=\"/opt/a\\\\\"b/pellora\"";
    QTest::newRow("dollar") << "/opt/$HOME/pellora" << "Exec=\"/opt/\\\\$HOME/pellora\"";
    QTest::newRow("backslash") << "/opt/a\\b/pellora" << "Exec=\"/opt/a\\\\\\\\b/pellora\"";
    QTest::newRow("percent") << "/opt/100%/pellora" << "Exec=\"/opt/100%%/pellora\"";
}

void TestServiceStartup::execArgumentRoundTrip()
{
    QFETCH(QString, path);
    QFETCH(QString, execLine);
    const AutostartEntry entry(QStringLiteral("pellora.desktop"));
    QVERIFY(entry.write(QStringLiteral("Textoria Pellora"), path));
    QFile f(entry.filePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    QVERIFY2(lines.contains(execLine), qPrintable(lines.join(QLatin1Char('|'))));
    // Reading the entry back undoes every escape and gives the original path.
    QCOMPARE(entry.program(), path);
}

void TestServiceStartup::readsettingsInsertsMissingRow()
{
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM clientconfig")));
    ServiceConfig config{QStringLiteral("old"), QStringLiteral("pw"), QStringLiteral("C1")};
    SecretStore secrets(m_db->folder(), SecretStore::Backend::File);
    // With no row present, all three fields are cleared and a row of nine empty strings is
    // inserted.
    readsettings(config, secrets);
    QCOMPARE(config.VantrelUserName, QString());
    QCOMPARE(config.VantrelPassword, QString());
    QCOMPARE(config.VantrelCompany, QString());
    const auto rows = Sql::rows(Db::DbConnection(), QStringLiteral("SELECT * FROM clientconfig"));
    QVERIFY(rows);
    QCOMPARE(rows->size(), 1);
    QCOMPARE(rows->first(), Sql::Row(9, QString()));
}

void TestServiceStartup::readsettingsReadsByPosition()
{
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM clientconfig")));
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO clientconfig VALUES (?,?,?,?,?,?,?,?,?)"),
                      {"Firma", "1.0", "ali", "", "K7", "1", "jpg", "hakkında", "gif"}));
    SecretStore secrets(m_db->folder(), SecretStore::Backend::File);
    QVERIFY(secrets.write(SecretStore::gatewayKey(), QStringLiteral("sır")));
    ServiceConfig config;
    readsettings(config, secrets);
    // Columns are read by position: the third is the user name and the fifth the company.
    QCOMPARE(config.VantrelUserName, QStringLiteral("ali"));
    // The password comes from the secret store, because the row's password column is empty.
    QCOMPARE(config.VantrelPassword, QStringLiteral("sır"));
    QCOMPARE(config.VantrelCompany, QStringLiteral("K7"));
    // The gateway user name joins user and company with a hyphen.
    QCOMPARE(config.gatewayUserName(), QStringLiteral("ali-K7"));
}

void TestServiceStartup::readsettingsKeepsValueForNull_data()
{
    QTest::addColumn<int>("nullColumn");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("company");
    // The row holds ali2 / p2 / K8; the values before the read are ali / p1 / K7.
    QTest::newRow("none") << -1 << "ali2" << "p2" << "K8";
    QTest::newRow("name") << 0 << "ali2" << "p2" << "K8";
    QTest::newRow("version") << 1 << "ali2" << "p2" << "K8";
    QTest::newRow("username") << 2 << "ali" << "p2" << "K8";
    QTest::newRow("password") << 3 << "ali2" << "p1" << "K8";
    QTest::newRow("company") << 4 << "ali2" << "p2" << "K7";
    QTest::newRow("saveset") << 5 << "ali2" << "p2" << "K8";
    QTest::newRow("aboutimagetype") << 8 << "ali2" << "p2" << "K8";
}

void TestServiceStartup::readsettingsKeepsValueForNull()
{
    QFETCH(int, nullColumn);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, company);
    // Our schema forbids nulls; a file made elsewhere may still hold them.
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DROP TABLE clientconfig")));
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("CREATE TABLE clientconfig (name TEXT, version TEXT, username TEXT, "
                                                         "password TEXT, company TEXT, saveset TEXT, mainimagetype TEXT, "
                                                         "about TEXT, aboutimagetype TEXT)")));
    QVariantList row{"Firma", "1.0", "ali2", "p2", "K8", "1", "jpg", "", "gif"};
    // Index -1 leaves every column filled.
    if (nullColumn >= 0)
        row[nullColumn] = QVariant();
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO clientconfig VALUES (?,?,?,?,?,?,?,?,?)"), row));
    SecretStore secrets(m_db->folder(), SecretStore::Backend::File);
    QVERIFY(secrets.write(SecretStore::gatewayKey(), QStringLiteral("p1")));
    ServiceConfig config{QStringLiteral("ali"), QStringLiteral("p1"), QStringLiteral("K7")};
    readsettings(config, secrets);
    QCOMPARE(config.VantrelUserName, user);
    QCOMPARE(config.VantrelPassword, password);
    QCOMPARE(config.VantrelCompany, company);
    // A password found in clear text went to the secret store; the column is emptied.
    if (nullColumn != 3) {
        QCOMPARE(secrets.read(SecretStore::gatewayKey()), QStringLiteral("p2"));
        QCOMPARE(Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT password FROM clientconfig"))->toString(),
                 QString());
    }

    // A table that cannot be read changes nothing and inserts nothing.
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("ALTER TABLE clientconfig RENAME TO cc_gone")));
    const ServiceConfig before = config;
    readsettings(config, secrets);
    QCOMPARE(config.VantrelUserName, before.VantrelUserName);
    QCOMPARE(config.VantrelPassword, before.VantrelPassword);
    QCOMPARE(config.VantrelCompany, before.VantrelCompany);
    QVERIFY(!Sql::rows(Db::DbConnection(), QStringLiteral("SELECT * FROM clientconfig")));
}

QTEST_GUILESS_MAIN(TestServiceStartup)
#include "tst_servicestartup.moc"

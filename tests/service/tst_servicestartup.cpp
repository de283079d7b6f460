#include "service/autostartentry.h"
#include "service/modreg.h"
#include "core/db/pellorastatus.h"
#include "core/platform/secretstore.h"
#include "service/serviceconfig.h"
#include "service/pellorastartup.h"

#include "core/db/database.h"
#include "core/db/sqlutil.h"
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

    void logonEntryWrittenWhenMissing();
    void logonEntryLeftAlone_data();
    void logonEntryLeftAlone();
    void logonEntryOverwrittenWhenUnreadable_data();
    void logonEntryOverwrittenWhenUnreadable();
    void otherRegistryValuesHaveNoPlace();
    void execArgumentRoundTrip_data();
    void execArgumentRoundTrip();

    void readsettingsInsertsMissingRow();
    void readsettingsReadsByPosition();
    void readsettingsKeepsValueForNull();

private:
    QString status() const;
    void setStatus(const QString &s);
    QString entryPath() const { return QDir(m_config.path()).filePath(QStringLiteral("autostart/pellora.desktop")); }
    void writeEntry(const QByteArray &content);

    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_config;
    QByteArray m_oldXdg;
};

void TestServiceStartup::init()
{
    qputenv("TEXTORIA_SECRET_BACKEND", "file");
    m_oldXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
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
    return v ? v->toString() : QStringLiteral("<unreadable>");
}

void TestServiceStartup::setStatus(const QString &s)
{
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = ?"), {s}));
}

void TestServiceStartup::writeEntry(const QByteArray &content)
{
    QDir().mkpath(QFileInfo(entryPath()).path());
    QFile f(entryPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

void TestServiceStartup::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("otherCopyRuns");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("statusAfter"); // the row starts as "x"
    QTest::addColumn<bool>("entryWritten");
    QTest::addColumn<bool>("lockHeld");

    const int running = int(Outcome::Running), stop = int(Outcome::StopRequested),
              already = int(Outcome::AlreadyRunning);
    QTest::newRow("noArgument") << QStringList() << false << running << "1" << true << true;
    QTest::newRow("uninstall") << QStringList{"/Uninstall"} << false << stop << "0" << false << false;
    QTest::newRow("uninstallInsideAnArgument") << QStringList{"x/Uninstally"} << false << stop << "0" << false
                                               << false;
    QTest::newRow("uninstallAfterOthers") << QStringList{"-a", "/Uninstall"} << false << stop << "0" << false
                                          << false;
    QTest::newRow("uninstallWhileACopyRuns") << QStringList{"/Uninstall"} << true << stop << "0" << false << false;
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
    const auto other = PelloraLock::make();
    if (otherCopyRuns)
        QVERIFY(other->tryLock(0));

    const auto lock = PelloraLock::make();
    QCOMPARE(int(PelloraStartup::run(arguments, *lock, QStringLiteral("/opt/textoria/pellora"))), outcome);
    QCOMPARE(status(), statusAfter);
    QCOMPARE(QFile::exists(entryPath()), entryWritten);
    QCOMPARE(lock->isLocked(), lockHeld);
    if (entryWritten)
        QCOMPARE(AutostartEntry(QStringLiteral("pellora.desktop")).program(), QStringLiteral("/opt/textoria/pellora"));
    if (lockHeld) {
        // A later start sees this one.
        const auto second = PelloraLock::make();
        QVERIFY(!second->tryLock(0));
    }
}

void TestServiceStartup::startWithoutStatusTable()
{
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DROP TABLE pellorastatus")));
    const auto lock = PelloraLock::make();
    QString error;
    QCOMPARE(PelloraStartup::run({}, *lock, QStringLiteral("/p"), &error), Outcome::Failed);
    QVERIFY(!error.isEmpty());
    QVERIFY(!lock->isLocked()); // a failed start leaves the way free for the next one
    QCOMPARE(PelloraStartup::run({QStringLiteral("/Uninstall")}, *lock, QStringLiteral("/p")), Outcome::Failed);
}

void TestServiceStartup::logonEntryWrittenWhenMissing()
{
    RegisterAtLogon(QStringLiteral("/home/ayşe/Textoria Programı/pellora"));
    QFile f(entryPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(f.readAll());
    QVERIFY2(content.contains(QStringLiteral("\nExec=\"/home/ayşe/Textoria Programı/pellora\"\n")),
             qPrintable(content));
    QVERIFY(content.startsWith(QStringLiteral("[Desktop Entry]\n")));
    QVERIFY(content.contains(QStringLiteral("\nType=Application\n")));
    QCOMPARE(ModReg::RegReadString(ModReg::HKEY_LOCAL_MACHINE, ModReg::RunKeyPath, ModReg::PelloraValueName, {}),
             QStringLiteral("/home/ayşe/Textoria Programı/pellora"));

    // The second start reads it and writes nothing.
    const QDateTime written = QFileInfo(entryPath()).lastModified();
    RegisterAtLogon(QStringLiteral("/elsewhere/pellora"));
    QCOMPARE(AutostartEntry(QStringLiteral("pellora.desktop")).program(),
             QStringLiteral("/home/ayşe/Textoria Programı/pellora"));
    QCOMPARE(QFileInfo(entryPath()).lastModified(), written);
}

void TestServiceStartup::logonEntryLeftAlone_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("otherFolder") << QByteArray("[Desktop Entry]\nType=Application\nExec=\"/old/pellora\"\n");
    QTest::newRow("unquoted") << QByteArray("[Desktop Entry]\nExec=/usr/bin/pellora --x\n");
    QTest::newRow("disabledByUser")
        << QByteArray("[Desktop Entry]\nExec=\"/old/pellora\"\nHidden=true\nX-GNOME-Autostart-enabled=false\n");
}

void TestServiceStartup::logonEntryLeftAlone()
{
    QFETCH(QByteArray, content);
    writeEntry(content);
    RegisterAtLogon(QStringLiteral("/new/pellora"));
    QFile f(entryPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), content);
}

void TestServiceStartup::logonEntryOverwrittenWhenUnreadable_data()
{
    QTest::addColumn<QByteArray>("content");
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
    RegisterAtLogon(QStringLiteral("/new/pellora"));
    QCOMPARE(AutostartEntry(QStringLiteral("pellora.desktop")).program(), QStringLiteral("/new/pellora"));
}

void TestServiceStartup::otherRegistryValuesHaveNoPlace()
{
    ModReg::RegWriteString(ModReg::HKEY_LOCAL_MACHINE, ModReg::RunKeyPath, QStringLiteral("Other"), QStringLiteral("/x"));
    ModReg::RegWriteString(ModReg::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Other"), ModReg::PelloraValueName,
                           QStringLiteral("/x"));
    QVERIFY(!QDir(QFileInfo(entryPath()).path()).exists());
    QCOMPARE(ModReg::RegReadString(ModReg::HKEY_LOCAL_MACHINE, ModReg::RunKeyPath, QStringLiteral("Other"),
                                   QStringLiteral("def")),
             QStringLiteral("def"));
    // Registry names compare without regard to case.
    ModReg::RegWriteString(ModReg::HKEY_LOCAL_MACHINE, ModReg::RunKeyPath.toLower(), QStringLiteral("textoria pellora"),
                           QStringLiteral("/y"));
    QCOMPARE(AutostartEntry(QStringLiteral("pellora.desktop")).program(), QStringLiteral("/y"));
}

void TestServiceStartup::execArgumentRoundTrip_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("execLine"); // as it stands in the file
    QTest::newRow("plain") << "/opt/t/pellora" << "Exec=\"/opt/t/pellora\"";
    QTest::newRow("blank") << "/opt/my t/pellora" << "Exec=\"/opt/my t/pellora\"";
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
    QCOMPARE(entry.program(), path);
}

void TestServiceStartup::readsettingsInsertsMissingRow()
{
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM clientconfig")));
    ServiceConfig config{QStringLiteral("old"), QStringLiteral("pw"), QStringLiteral("C1")};
    SecretStore secrets(m_db->folder(), SecretStore::Backend::File);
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
    QCOMPARE(config.VantrelUserName, QStringLiteral("ali"));
    QCOMPARE(config.VantrelPassword, QStringLiteral("sır"));
    QCOMPARE(config.VantrelCompany, QStringLiteral("K7"));
    QCOMPARE(config.gatewayUserName(), QStringLiteral("ali-K7"));
}

void TestServiceStartup::readsettingsKeepsValueForNull()
{
    // Our schema forbids nulls; a file made elsewhere may still hold them.
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DROP TABLE clientconfig")));
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("CREATE TABLE clientconfig (name TEXT, version TEXT, username TEXT, "
                                                         "password TEXT, company TEXT, saveset TEXT, mainimagetype TEXT, "
                                                         "about TEXT, aboutimagetype TEXT)")));
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO clientconfig VALUES ('','',NULL,'p2',NULL,'','','','')")));
    SecretStore secrets(m_db->folder(), SecretStore::Backend::File);
    ServiceConfig config{QStringLiteral("ali"), QStringLiteral("p1"), QStringLiteral("K7")};
    readsettings(config, secrets);
    QCOMPARE(config.VantrelUserName, QStringLiteral("ali"));
    QCOMPARE(config.VantrelPassword, QStringLiteral("p1"));
    QCOMPARE(config.VantrelCompany, QStringLiteral("K7"));

    // A table that cannot be read changes nothing and inserts nothing.
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("ALTER TABLE clientconfig RENAME TO cc_gone")));
    readsettings(config, secrets);
    QCOMPARE(config.VantrelUserName, QStringLiteral("ali"));
    QVERIFY(!Sql::rows(Db::DbConnection(), QStringLiteral("SELECT * FROM clientconfig")));
}

QTEST_GUILESS_MAIN(TestServiceStartup)
#include "tst_servicestartup.moc"

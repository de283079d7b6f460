#include "core/db/pellorastatus.h"

#include "core/db/database.h"
#include "core/db/sqlutil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The real program, run with its own data folder and autostart folder.
class TestPelloraProcess : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void runsUntilTheStatusRowSaysStop();
    void uninstallSwitchStopsTheRunningCopy();

private:
    QProcessEnvironment environment() const;
    QString status();
    bool startService(QProcess &p);

    QTemporaryDir m_home;
    QTemporaryDir m_config;
};

void TestPelloraProcess::init()
{
    QVERIFY(m_home.isValid() && m_config.isValid());
    Db::removeDbConnection();
    Db::setDatabasePath(QDir(m_home.path()).filePath(QStringLiteral("data.mdb")));
    qputenv("TEXTORIA_HOME", m_home.path().toLocal8Bit());
}

void TestPelloraProcess::cleanup()
{
    Db::removeDbConnection();
    Db::setDatabasePath(QString());
    qunsetenv("TEXTORIA_HOME");
}

QProcessEnvironment TestPelloraProcess::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TEXTORIA_HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    env.insert(QStringLiteral("TEXTORIA_SECRET_BACKEND"), QStringLiteral("file"));
    env.insert(QStringLiteral("TEXTORIA_PROVIDER_URL"), QStringLiteral("http://127.0.0.1:1"));
    return env;
}

QString TestPelloraProcess::status()
{
    if (!Db::OpenDatabase())
        return QStringLiteral("<closed>");
    const auto v = Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT status FROM pellorastatus"));
    return v ? v->toString() : QStringLiteral("<unreadable>");
}

bool TestPelloraProcess::startService(QProcess &p)
{
    p.setProcessEnvironment(environment());
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(PELLORA_PROGRAM), {});
    return p.waitForStarted();
}

void TestPelloraProcess::runsUntilTheStatusRowSaysStop()
{
    QProcess service;
    QVERIFY(startService(service));
    QTRY_COMPARE(status(), QStringLiteral("1"));
    const QString entry = QDir(m_config.path()).filePath(QStringLiteral("autostart/pellora.desktop"));
    QTRY_VERIFY(QFile::exists(entry));
    {
        QFile f(entry);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("\nExec=\"" + QFileInfo(QStringLiteral(PELLORA_PROGRAM)).absoluteFilePath().toUtf8() + "\"\n"));
    }

    // A second start sees the lock, ends at once and changes nothing.
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = 'x'")));
    QProcess second;
    QVERIFY(startService(second));
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(status(), QStringLiteral("x"));
    QCOMPARE(service.state(), QProcess::Running);

    // The lock is held, so Textoria's restore can wait on it.
    const auto lock = PelloraLock::make();
    QVERIFY(!lock->tryLock(0));

    QSignalSpy finished(&service, &QProcess::finished);
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = '0'")));
    QVERIFY(finished.wait(10000));
    QCOMPARE(service.exitStatus(), QProcess::NormalExit);
    QCOMPARE(service.exitCode(), 0);
    QVERIFY(lock->tryLock(0));
}

void TestPelloraProcess::uninstallSwitchStopsTheRunningCopy()
{
    QProcess service;
    QVERIFY(startService(service));
    QTRY_COMPARE(status(), QStringLiteral("1"));

    QSignalSpy finished(&service, &QProcess::finished);
    QProcess uninstall;
    uninstall.setProcessEnvironment(environment());
    uninstall.start(QStringLiteral(PELLORA_PROGRAM), {QStringLiteral("/Uninstall")});
    QVERIFY(uninstall.waitForFinished(10000));
    QCOMPARE(uninstall.exitCode(), 0);
    QVERIFY(finished.count() == 1 || finished.wait(10000));
    QCOMPARE(service.exitCode(), 0);
    QCOMPARE(status(), QStringLiteral("0"));
}

QTEST_GUILESS_MAIN(TestPelloraProcess)
#include "tst_pelloraprocess.moc"

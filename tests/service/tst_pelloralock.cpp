#include "core/db/pellorastatus.h"
#include "support/childsignal.h"
#include "support/signwaits.h"
#include "pelloraprocessfixture.h"

#include "core/db/database.h"
#include "core/db/sqlutil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QThread>
#include <QTest>

#include <csignal>
#include <sys/wait.h>

// The real program's lock: killed at any moment of its start it never leaves a
// data folder it cannot start in again; what a killed run left is taken over and
// said once in notices.log; of two starts at once only one runs.
class TestPelloraLock : public PelloraProcessFixture
{
    Q_OBJECT

private slots:
    void init() { setUpFolder(); }
    void cleanup() { tearDownFolder(); }
    void leftLockIsTakenOverAndSaidOnce_data();
    void leftLockIsTakenOverAndSaidOnce();
    void killedAtStartAlwaysStartsAgain();
    void twoStartsAtOnceOnlyOneRuns();

private:
    QString lockPath() const { return PelloraLock::path(homePath()); }
    void writeLock(const QByteArray &content);
    // Starts the program and waits until it runs (its status row "1").
    bool startRunning(QProcess &service);
    // Asks the running copy to stop through the status row and waits for its end.
    bool stop(QProcess &service);
};

void TestPelloraLock::writeLock(const QByteArray &content)
{
    QFile f(lockPath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(content), qint64(content.size()));
}

bool TestPelloraLock::startRunning(QProcess &service)
{
    if (!Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = 'x'")) || !startService(service))
        return false;
    // A guard, not a bound: a loaded machine may take long to start it.
    const QDeadlineTimer guard(60000);
    while (status() != QStringLiteral("1") && service.state() == QProcess::Running && !guard.hasExpired())
        QTest::qWait(20);
    return status() == QStringLiteral("1") && service.state() == QProcess::Running;
}

bool TestPelloraLock::stop(QProcess &service)
{
    if (!Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = '0'")))
        return false;
    return service.waitForFinished(60000) && service.exitStatus() == QProcess::NormalExit && service.exitCode() == 0;
}

void TestPelloraLock::leftLockIsTakenOverAndSaidOnce_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("said");
    QTest::newRow("empty") << QByteArray() << "dosya boştu";
    QTest::newRow("garbage") << QByteArray("\x7f\x45\x4c\x46 çöp\n\n") << "okunamıyordu";
    QTest::newRow("a killed run's") << QByteArray() << "kilidi tutmuyor"; // written by a run killed below
}

void TestPelloraLock::leftLockIsTakenOverAndSaidOnce()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, said);
    if (said.contains(QStringLiteral("tutmuyor"))) {
        QProcess killed;
        QVERIFY(startRunning(killed));
        killed.kill();
        QVERIFY(killed.waitForFinished(60000));
        QVERIFY(QFile::exists(lockPath())); // a kill removes nothing
    } else {
        writeLock(content);
    }
    const auto countSaid = [this] { return int(notices().count(QStringLiteral("Kilit devralındı"))); };
    const int before = countSaid();

    QProcess service;
    QVERIFY2(startRunning(service), qPrintable(notices()));
    QTRY_COMPARE_WITH_TIMEOUT(countSaid(), before + 1, 60000);
    const QString log = notices();
    QVERIFY2(log.contains(said), qPrintable(log));
    QVERIFY2(log.contains(lockPath()), qPrintable(log));

    // Held now: a second start ends at once and changes nothing.
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = 'x'")));
    QProcess second;
    QVERIFY(startService(second));
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(status(), QStringLiteral("x"));
    QCOMPARE(service.state(), QProcess::Running);

    // A clean end lets it go; the next start has nothing to take over or say.
    QVERIFY(stop(service));
    QVERIFY(!QFile::exists(lockPath()));
    QProcess next;
    QVERIFY(startRunning(next));
    QVERIFY(stop(next));
    QCOMPARE(countSaid(), before + 1);
}

// Killed 0–40 ms after its start, or after its lock file appears (a start is
// longer than 40 ms on a busy machine), over and over, as a crash, a power cut or
// a log-out may end it while it makes its lock: each next start takes the data
// folder, and at the end a start runs and stops as always.
void TestPelloraLock::killedAtStartAlwaysStartsAgain()
{
    constexpr int Kills = 200;
    QRandomGenerator random(7);
    int afterItsLock = 0; // kills that came once the killed run held the lock
    int leftEmpty = 0;
    int endedByItself = 0;
    QProcessEnvironment env = environment();
    for (int i = 0; i < Kills; ++i) {
        if (i % 4 == 0)
            QFile::remove(lockPath()); // now and then a folder as a clean end leaves it
        QProcess service;
        service.setProcessEnvironment(env);
        service.start(QStringLiteral(PELLORA_PROGRAM), {});
        QVERIFY(service.waitForStarted(60000));
        const QByteArray mine = QByteArray::number(service.processId()) + '\n';
        const auto holdsIt = [&] {
            QFile lock(lockPath());
            return lock.open(QIODevice::ReadOnly) && lock.read(mine.size()) == mine;
        };
        if (i % 2) {
            const QDeadlineTimer guard(60000);
            while (!holdsIt() && service.state() == QProcess::Running && !guard.hasExpired())
                QThread::usleep(100);
        }
        QTest::qSleep(int(random.bounded(41)));
        if (service.state() == QProcess::Running)
            signalChild(service, SIGKILL);
        QVERIFY(service.waitForFinished(60000));
        if (service.exitStatus() == QProcess::NormalExit) {
            // It ended by itself: only because an earlier kill left it no lock would be wrong.
            ++endedByItself;
            QVERIFY2(!QString::fromUtf8(service.readAllStandardError()).contains(QStringLiteral("Kilit dosyası")),
                     qPrintable(notices()));
        }
        if (holdsIt())
            ++afterItsLock;
        if (QFile lock(lockPath()); lock.open(QIODevice::ReadOnly) && lock.size() == 0)
            ++leftEmpty;
    }
    qInfo("%d kills: %d after the killed run held its lock, lock left empty %d, ended by itself %d", Kills,
          afterItsLock, leftEmpty, endedByItself);
    QVERIFY(!notices().contains(QStringLiteral("Kilit dosyası oluşturulamıyor")));

    QProcess service;
    QVERIFY2(startRunning(service), qPrintable(notices()));
    QVERIFY(stop(service));
    QVERIFY(!QFile::exists(lockPath()));
}

// Two starts at the same moment on what a killed run left: one runs, the other
// ends at once as for a running copy; never both.
void TestPelloraLock::twoStartsAtOnceOnlyOneRuns()
{
    for (int round = 0; round < 8; ++round) {
        writeLock(round % 2 ? QByteArray("99999999\npellora\nelsewhere\n") : QByteArray());
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = 'x'")));
        QProcess a;
        QProcess b;
        QVERIFY(startService(a));
        QVERIFY(startService(b));
        // One of them ends by itself (a second copy)...
        QTRY_VERIFY_WITH_TIMEOUT(a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning, 60000);
        QProcess &ended = a.state() == QProcess::NotRunning ? a : b;
        QProcess &runs = &ended == &a ? b : a;
        QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ended.exitCode(), 0);
        // ...the other runs and holds the folder.
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("1"), 60000);
        QCOMPARE(runs.state(), QProcess::Running);
        QVERIFY(!PelloraLock::make(homePath())->tryLock(0));
        QVERIFY(stop(runs));
    }
}

QTEST_GUILESS_MAIN(TestPelloraLock)
#include "tst_pelloralock.moc"

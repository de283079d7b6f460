// The real program and a data file another program holds: a package id taken
// while the file refused its record goes to its own send after a kill, or, when a
// restore took that send away, to no row and on record; a start while the file is
// locked waits the lock out and polls once it ends.
#include "pelloraprocessfixture.h"
#include "support/childsignal.h"
#include "support/signwaits.h"

#include "core/db/database.h"
#include "core/db/heldpackageids.h"
#include "core/db/pellorastatus.h"
#include "core/db/sendtrace.h"
#include "core/platform/liveprocess.h"
#include "core/db/sqlutil.h"
#include "core/net/gatewayprotocol.h"
#include "service/servicefiles.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>
#include <thread>

namespace {
// Another program's write lock on data.mdb: python3's sqlite3 in BEGIN EXCLUSIVE,
// held until release() or `seconds` have gone by.
class OutsideLock
{
public:
    bool take(const QString &path, int seconds)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-c"), QStringLiteral("import sqlite3, sys, select\n"
                                                              "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                                              "c.execute('BEGIN EXCLUSIVE')\n"
                                                              "print('locked', flush=True)\n"
                                                              "select.select([sys.stdin], [], [], float(sys.argv[2]))\n"
                                                              "c.execute('ROLLBACK')\n"),
                         path, QString::number(seconds)});
        if (!m_process.waitForStarted(30000))
            return false;
        QElapsedTimer waited;
        waited.start();
        while (!m_process.canReadLine() && waited.elapsed() < 60000)
            m_process.waitForReadyRead(1000);
        return m_process.readLine().trimmed() == "locked";
    }
    void release() { m_process.closeWriteChannel(); }
    // Until the lock has ended by itself (its time is up).
    bool waitForEnd(int ms) { return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms); }
    ~OutsideLock()
    {
        release();
        m_process.waitForFinished(60000);
    }

private:
    QProcess m_process;
};
} // namespace

class TestPelloraHold : public PelloraProcessFixture
{
    Q_OBJECT

private slots:
    void init() { setUpFolder(); }
    void cleanup() { tearDownFolder(); }
    void heldIdOfAKilledRunGoesToItsOwnSend_data();
    void heldIdOfAKilledRunGoesToItsOwnSend();
    void heldIdWhoseSendIsGoneStaysHeldLost();
    void startUnderALockWaitsItOut_data();
    void startUnderALockWaitsItOut();
    void aHoldIsSaidOnlyWhileItsPelloraRuns_data();
    void aHoldIsSaidOnlyWhileItsPelloraRuns();
    void aHoldInAPidNamespaceIsSaidWhileItRuns_data();
    void aHoldInAPidNamespaceIsSaidWhileItRuns();
    void aHoldWrittenAgainIsSaidThroughout();

private:
    QString dataFile() const { return QDir(homePath()).filePath(QStringLiteral("data.mdb")); }
    void stop(QProcess &service)
    {
        QSignalSpy finished(&service, &QProcess::finished);
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = '0'")));
        QVERIFY(finished.wait(60000));
        QCOMPARE(service.exitCode(), 0);
    }
};

void TestPelloraHold::heldIdOfAKilledRunGoesToItsOwnSend_data()
{
    QTest::addColumn<bool>("restore");
    QTest::addColumn<bool>("otherSend");
    QTest::newRow("written at the next start") << false << false;
    QTest::newRow("backup from before the send restored") << true << false;
    QTest::newRow("backup restored, another send in its row") << true << true;
}

// An agenda reminder is taken by the gateway while another program holds the data
// file, so its package id is held (file and memory); the program is killed before
// the file frees.
void TestPelloraHold::heldIdOfAKilledRunGoesToItsOwnSend()
{
    QFETCH(bool, restore);
    QFETCH(bool, otherSend);
    ProviderSimulator sim;
    prepareAccount(sim);
    prepareDueWork({QStringLiteral("agenda")});
    const QString backup = QDir(homePath()).filePath(QStringLiteral("yedek.mdb"));
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("VACUUM INTO ?"), {backup}));
    const QString start = QStringLiteral("2026-03-02T10:00:00");
    const QString heldFile = ServiceFiles{homePath()}.heldPackageIds();
    sim.addSwitch({QStringLiteral("gateway"), -1, QStringLiteral("delay"), QStringLiteral("2000"), 200, 1});
    QString packageId;
    {
        QProcess service;
        QVERIFY(startFast(service, sim, start));
        QTRY_COMPARE_WITH_TIMEOUT(requests(sim, QStringLiteral("gateway")), 1, 60000);
        OutsideLock lock;
        QVERIFY(lock.take(dataFile(), 120));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(heldFile), 60000);
        for (const auto &e : sim.log()) {
            if (e.service == QLatin1String("gateway") && packageId.isEmpty())
                packageId = GatewayProtocol::packageIdFromReply(e.replyBody);
        }
        QVERIFY(!packageId.isEmpty());
        // Killed once the held id is said: a loaded machine may write notices.log
        // a while after the held file.
        QTRY_VERIFY2_WITH_TIMEOUT(notices().contains(packageId), qPrintable(notices()), 60000);
        QSignalSpy finished(&service, &QProcess::finished);
        QCOMPARE(signalChild(service, SIGKILL), 0);
        QVERIFY(service.state() == QProcess::NotRunning || finished.wait(60000));
    } // the lock ends
    sim.clearSwitches();
    QCOMPARE(count(QStringLiteral("GidenMesaj WHERE msgid = ''")), 1);

    SendTrace::Send other;
    if (restore) {
        Db::CloseDatabase();
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(dataFile() + suffix);
        QVERIFY(QFile::copy(backup, dataFile()));
        Db::adoptReplacedFile();
        QVERIFY(Db::OpenDatabase());
        QCOMPARE(count(QStringLiteral("GidenMesaj")), 0);
    }
    if (otherSend) {
        // Recorded after the restore, of the same kind and moment, left open: it
        // has the very row ids the held send had.
        const auto begun = SendTrace(Db::DbConnection(), SendTrace::ServiceTable)
                               .begin(QStringLiteral("Ajanda hatırlatması"), QStringLiteral("5330000000"), 1,
                                      QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)),
                                      SendTrace::LogRow{QStringLiteral("Ajanda"), QStringLiteral("Toplantı")}, {});
        QVERIFY(begun);
        other = *begun;
        QCOMPARE(other.logId, qint64(1));
    }

    QProcess service;
    QElapsedTimer restarted;
    restarted.start();
    QVERIFY(startFast(service, sim, start));
    const QString said = restore ? QStringLiteral("gönderildi olarak işaretlendi") : QStringLiteral("şimdi yazıldı");
    QTRY_VERIFY_WITH_TIMEOUT(notices().contains(said), 60000);
    qInfo("the held id said %lld ms after the restart", restarted.elapsed());
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(heldFile), 60000);
    QVERIFY(waitForPolls(sim, 2));
    const QString text = notices();
    QCOMPARE(text.count(said), 1);
    QVERIFY2(text.mid(qMax(0, int(text.indexOf(said)) - 400), 600).contains(packageId), qPrintable(text));
    const auto lost = Sql::rows(Db::DbConnection(),
                                QStringLiteral("SELECT ref, moment FROM PelloraJournal WHERE kind = ?"),
                                {HeldPackageIds::LostKind});
    QVERIFY(lost);
    if (!restore) {
        QCOMPARE(count(QStringLiteral("GidenMesaj WHERE msgid = '%1'").arg(packageId)), 1);
        QCOMPARE(count(QStringLiteral("GidenMesaj")), 1);
        QVERIFY(lost->isEmpty());
        QVERIFY2(!text.contains(QStringLiteral("program durdu")), qPrintable(text));
    } else {
        // The restored file has the reminder unsent: the held id marks it sent, in
        // a row of its own with the id, and it never goes again.
        QCOMPARE(count(QStringLiteral("GidenMesaj WHERE msgid = '%1'").arg(packageId)), 1);
        QVERIFY(lost->isEmpty());
        QCOMPARE(count(QStringLiteral("Ajanda WHERE status = '1'")), 1);
        QVERIFY(waitForPolls(sim, 10)); // three rounds of reminders and more
        QCOMPARE(requests(sim, QStringLiteral("gateway")), 1);
    }
    if (otherSend) {
        // The other send keeps its own empty id, and is said as one of unknown outcome.
        QCOMPARE(Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT msgid FROM GidenMesaj WHERE id = ?"),
                             {other.logId})
                     .value_or(QStringLiteral("<unreadable>"))
                     .toString(),
                 QString());
        QVERIFY2(text.contains(QStringLiteral("1 numara: 5330000000")), qPrintable(text));
    }
    stop(service);
}

// The backup restored is from before the reminder was entered: the held id's send
// and what it sent are both gone. The id is kept as held-lost, nothing goes again,
// and Textoria's start says it once, naming the kind and moment and whose journal.
void TestPelloraHold::heldIdWhoseSendIsGoneStaysHeldLost()
{
    ProviderSimulator sim;
    prepareAccount(sim);
    const QString backup = QDir(homePath()).filePath(QStringLiteral("yedek.mdb"));
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("VACUUM INTO ?"), {backup}));
    prepareDueWork({QStringLiteral("agenda")});
    const QString start = QStringLiteral("2026-03-02T10:00:00");
    const QString heldFile = ServiceFiles{homePath()}.heldPackageIds();
    sim.addSwitch({QStringLiteral("gateway"), -1, QStringLiteral("delay"), QStringLiteral("2000"), 200, 1});
    QString packageId;
    {
        QProcess service;
        QVERIFY(startFast(service, sim, start));
        QTRY_COMPARE_WITH_TIMEOUT(requests(sim, QStringLiteral("gateway")), 1, 30000);
        OutsideLock lock;
        QVERIFY(lock.take(dataFile(), 120));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(heldFile), 60000);
        QSignalSpy finished(&service, &QProcess::finished);
        QCOMPARE(signalChild(service, SIGKILL), 0);
        QVERIFY(finished.wait(30000));
        for (const auto &e : sim.log()) {
            if (e.service == QLatin1String("gateway"))
                packageId = GatewayProtocol::packageIdFromReply(e.replyBody);
        }
        QVERIFY(!packageId.isEmpty());
    }
    sim.clearSwitches();
    Db::CloseDatabase();
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(dataFile() + suffix);
    QVERIFY(QFile::copy(backup, dataFile()));
    Db::adoptReplacedFile();
    QVERIFY(Db::OpenDatabase());

    QProcess service;
    QVERIFY(startFast(service, sim, start));
    QTRY_VERIFY_WITH_TIMEOUT(notices().contains(QStringLiteral("hiçbir kayda yazılmadı")), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(heldFile), 30000);
    QVERIFY(waitForPolls(sim, 10));
    QCOMPARE(requests(sim, QStringLiteral("gateway")), 1);
    QCOMPARE(count(QStringLiteral("GidenMesaj")), 0);
    QCOMPARE(count(QStringLiteral("PelloraJournal WHERE kind = '%1' AND ref = '%2'")
                       .arg(HeldPackageIds::LostKind, packageId)),
             1);
    stop(service);

    // What Textoria's start box says of it, once.
    const auto said = HeldPackageIds::takeUnsaidServiceLosses(Db::DbConnection());
    QVERIFY(said);
    QCOMPARE(said->size(), 1);
    const QString box = HeldPackageIds::lostRowText(said->first().msgid, said->first().state, said->first().moment);
    for (const QString &part : {packageId, QStringLiteral("Ajanda hatırlatması"), QStringLiteral("Pellora'nın"),
                                QStringLiteral("02.03.2026 10:00")})
        QVERIFY2(box.contains(part), qPrintable(box));
    QCOMPARE(HeldPackageIds::takeUnsaidServiceLosses(Db::DbConnection()).value_or(QList<HeldPackageIds::LostRow>{{}}).size(),
             0);
}

void TestPelloraHold::startUnderALockWaitsItOut_data()
{
    QTest::addColumn<bool>("lockedFirst");
    QTest::addColumn<int>("seconds");
    QTest::newRow("locked 40 s from before the start") << true << 40;
    QTest::newRow("locked 50 ms after the start") << false << 15;
}

// Another program holds data.mdb as Pellora starts (longer than one wait of the
// file's own): Pellora does not end; it says so once, and polls once the lock ends.
void TestPelloraHold::startUnderALockWaitsItOut()
{
    QFETCH(bool, lockedFirst);
    QFETCH(int, seconds);
    ProviderSimulator sim;
    prepareAccount(sim);
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = '0'")));
    OutsideLock lock;
    QProcess service;
    QSignalSpy finished(&service, &QProcess::finished);
    if (lockedFirst)
        QVERIFY(lock.take(dataFile(), seconds));
    QVERIFY(startFast(service, sim));
    if (!lockedFirst) {
        QThread::msleep(50);
        QVERIFY(lock.take(dataFile(), seconds));
    }
    QVERIFY(lock.waitForEnd((seconds + 60) * 1000));
    QElapsedTimer sinceLockEnded;
    sinceLockEnded.start();
    QCOMPARE(finished.size(), 0); // it never ended for the lock
    if (lockedFirst)
        QCOMPARE(requests(sim, QStringLiteral("inbound")), 0); // nothing ran on the locked file
    QVERIFY(waitForPolls(sim, 2));
    qInfo("second poll %lld ms after the lock ended", sinceLockEnded.elapsed());
    QCOMPARE(status(), QStringLiteral("1"));
    QCOMPARE(service.state(), QProcess::Running);
    const QString text = notices();
    if (lockedFirst) {
        // Said once on record, and once when it is over; the earlier "0" was no stop.
        QCOMPARE(text.count(QStringLiteral("kilit kalkana kadar bekliyor")), 1);
        QCOMPARE(text.count(QStringLiteral("artık kilitli değil")), 1);
    }
    QVERIFY2(!text.contains(QStringLiteral("Durum bilgisi okunamıyor")), qPrintable(text));
    stop(service);
}

void TestPelloraHold::aHoldIsSaidOnlyWhileItsPelloraRuns_data()
{
    QTest::addColumn<QString>("holder"); // what the hold file names
    QTest::addColumn<bool>("said");
    QTest::newRow("the running pellora") << QStringLiteral("own") << true;
    QTest::newRow("the running pellora where no boot id is given") << QStringLiteral("own-no-boot") << true;
    QTest::newRow("its pid, now another process") << QStringLiteral("pid-reused") << false;
    QTest::newRow("its pid in another boot") << QStringLiteral("other-boot") << false;
    QTest::newRow("no holder (an earlier file)") << QStringLiteral("none") << false;
    QTest::newRow("a pellora killed with -9") << QStringLiteral("killed") << false;
}

// Pellora holds (its send journal cannot be read) and keeps the hold for Textoria,
// naming itself. What Textoria reads (PelloraHold::read) says the hold only while
// that very process runs, stopped (SIGSTOP) or not; never a file left by one killed
// with -9 (dead or not yet taken by its parent), nor one naming a pid now used by
// another process or in another boot. The next start clears a stale file. A
// system that gives no boot id (a container hiding it) still has its hold said:
// that row runs this test again in a mount namespace where the id reads empty,
// as it does there for Pellora and for Textoria alike.
void TestPelloraHold::aHoldIsSaidOnlyWhileItsPelloraRuns()
{
    QFETCH(QString, holder);
    QFETCH(bool, said);
    const QString bootIdFile = QStringLiteral("/proc/sys/kernel/random/boot_id");
    if (holder == QLatin1String("own-no-boot")) {
        if (qEnvironmentVariableIsEmpty("PELLORA_HOLD_BOOT_HIDDEN")) {
            QProcess inside;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("PELLORA_HOLD_BOOT_HIDDEN"), QStringLiteral("1"));
            inside.setProcessEnvironment(env);
            inside.setProcessChannelMode(QProcess::ForwardedChannels);
            inside.start(QStringLiteral("unshare"),
                         {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                          QStringLiteral("mount --bind /dev/null %1 && exec \"$0\" \"$@\"").arg(bootIdFile),
                          QCoreApplication::applicationFilePath(),
                          QStringLiteral("aHoldIsSaidOnlyWhileItsPelloraRuns:%1")
                              .arg(QString::fromUtf8(QTest::currentDataTag()))});
            QVERIFY2(inside.waitForStarted(30000), "unshare (util-linux) is needed");
            QVERIFY(inside.waitForFinished(240000));
            QCOMPARE(inside.exitStatus(), QProcess::NormalExit);
            QCOMPARE(inside.exitCode(), 0);
            return;
        }
        QFile id(bootIdFile);
        QVERIFY(id.open(QIODevice::ReadOnly));
        QVERIFY(id.readAll().trimmed().isEmpty());
        holder = QStringLiteral("own");
    }
    ProviderSimulator sim;
    prepareAccount(sim);
    const QString journal = ServiceFiles{homePath()}.sendJournal();
    QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), journal));
    const QString holdFile = PelloraHold::path(homePath());
    QProcess service;
    QSignalSpy finished(&service, &QProcess::finished);
    QVERIFY(startFast(service, sim));
    QTRY_VERIFY_WITH_TIMEOUT(!PelloraHold::read(homePath()).isNull(), 60000);
    QFile f(holdFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray kept = f.readAll();
    f.close();
    QJsonObject named = QJsonDocument::fromJson(kept).object();
    QCOMPARE(named.value(QLatin1String("pid")).toInteger(), service.processId());
    const pid_t pid = pid_t(service.processId());

    if (holder == QLatin1String("killed")) {
        QCOMPARE(::kill(pid, SIGKILL), 0);
        // Dead, perhaps not yet taken by its parent (this test): no hold either way.
        QTRY_VERIFY_WITH_TIMEOUT(LiveProcess::now(pid).isNull(), 10000);
        QVERIFY(PelloraHold::read(homePath()).isNull());
        QVERIFY(service.state() == QProcess::NotRunning || finished.wait(60000));
        QVERIFY(QFileInfo::exists(holdFile));
        QVERIFY(PelloraHold::read(homePath()).isNull());
        // The next start, its journal readable, clears it.
        QVERIFY(QFile::remove(journal));
        QProcess again;
        QVERIFY(startFast(again, sim));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(holdFile), 60000);
        stop(again);
        return;
    }
    // Held still (stopped, it writes nothing meanwhile) while the file names what the row says.
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    const auto guard = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
    if (holder == QLatin1String("pid-reused"))
        named.insert(QStringLiteral("start"),
                     QString::number(named.value(QLatin1String("start")).toString().toLongLong() + 1));
    else if (holder == QLatin1String("other-boot"))
        named.insert(QStringLiteral("boot"), QStringLiteral("00000000-0000-4000-8000-000000000000"));
    else if (holder == QLatin1String("none")) {
        for (const char *key : {"pid", "start", "boot"})
            named.remove(QLatin1String(key));
    }
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(named).toJson(QJsonDocument::Compact));
    f.close();
    const PelloraHold::Hold read = PelloraHold::read(homePath());
    QCOMPARE(!read.isNull(), said);
    if (said)
        QVERIFY2(read.reason.contains(QStringLiteral("gönderim günlüğü")), qPrintable(read.reason));
    QCOMPARE(::kill(pid, SIGCONT), 0);
    // Once it reads its journal again the hold ends.
    QVERIFY(QFile::remove(journal));
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(holdFile), 60000);
    stop(service);
}

void TestPelloraHold::aHoldInAPidNamespaceIsSaidWhileItRuns_data()
{
    QTest::addColumn<bool>("ownProc"); // the namespace has a /proc of its own
    QTest::newRow("with its own /proc") << true;
    QTest::newRow("with the /proc of this namespace") << false;
}

// Pellora in a pid namespace of its own (a container, `unshare --pid`) is pid 1
// there, and names itself so in its hold; pid 1 here is another process. The
// hold is said while it runs, stopped or not, and not once it was killed with -9,
// whether its /proc counts its own namespace's pids or this one's.
void TestPelloraHold::aHoldInAPidNamespaceIsSaidWhileItRuns()
{
    QFETCH(bool, ownProc);
    ProviderSimulator sim;
    prepareAccount(sim);
    const QString journal = ServiceFiles{homePath()}.sendJournal();
    QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), journal));
    QStringList unshare{QStringLiteral("unshare"), QStringLiteral("--pid"), QStringLiteral("--fork")};
    if (ownProc)
        unshare << QStringLiteral("--mount-proc");
    QProcess wrapper;
    QSignalSpy finished(&wrapper, &QProcess::finished);
    QVERIFY2(startFast(wrapper, sim, {}, 0, unshare), "unshare (util-linux) is needed");
    const QString holdFile = PelloraHold::path(homePath());
    QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo::exists(holdFile) || wrapper.state() == QProcess::NotRunning,
                              qPrintable(notices()), 60000);
    QVERIFY2(wrapper.state() == QProcess::Running, "unshare --pid needs root or user namespaces");
    QFile f(holdFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(f.readAll()).object().value(QLatin1String("pid")).toInteger(), 1);
    // Pellora as this namespace counts it: unshare's one child.
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(wrapper.processId()));
    QVERIFY(children.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(children.readAll().trimmed().toLongLong());
    QVERIFY(pid > 1);
    QVERIFY2(!PelloraHold::read(homePath()).isNull(), "the hold of the running pellora is not said");
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    QVERIFY2(!PelloraHold::read(homePath()).isNull(), "the hold of the stopped pellora is not said");
    QCOMPARE(::kill(pid, SIGKILL), 0);
    QVERIFY(finished.wait(60000) || wrapper.state() == QProcess::NotRunning);
    QVERIFY(QFileInfo::exists(holdFile));
    QVERIFY2(PelloraHold::read(homePath()).isNull(), "the hold of a killed pellora is said");
}

// A hold whose words change is written anew beside the old one and put in its
// place, and the old one let go: a reader that opened the old one just before
// still tells the hold, never "none" while its keeper holds.
void TestPelloraHold::aHoldWrittenAgainIsSaidThroughout()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto released = qScopeGuard([&] { PelloraHold::release(dir.path()); });
    const PelloraHold::Hold first{QStringLiteral("gönderim günlüğü okunamıyor."), QStringLiteral("dosyayı onarın"), {}};
    const PelloraHold::Hold second{QStringLiteral("gönderim günlüğü okunamıyor."), QStringLiteral("izni verin"), {}};
    QVERIFY(PelloraHold::hold(dir.path(), first));
    constexpr int Rounds = 400;
    std::atomic<bool> done = false;
    std::atomic<int> failedWrites = 0;
    std::thread keeper([&] {
        for (int i = 0; i < Rounds; ++i)
            failedWrites += PelloraHold::hold(dir.path(), i % 2 ? first : second) ? 0 : 1;
        done = true;
    });
    int reads = 0, unsaid = 0;
    while (!done) {
        ++reads;
        unsaid += PelloraHold::read(dir.path()).isNull() ? 1 : 0;
    }
    keeper.join();
    QCOMPARE(failedWrites.load(), 0);
    QVERIFY2(unsaid == 0, qPrintable(QStringLiteral("%1 of %2 reads said no hold").arg(unsaid).arg(reads)));
    QVERIFY(!PelloraHold::read(dir.path()).isNull());
}

QTEST_MAIN(TestPelloraHold)
#include "tst_pellorahold.moc"

#include "core/db/pellorastatus.h"
#include "support/childsignal.h"
#include "support/signwaits.h"
#include "service/autostartentry.h"
#include "core/platform/secretstore.h"
#include "pelloraprocessfixture.h"
#include "provider-sim/providersimulator.h"

#include "core/db/database.h"
#include "core/db/sqlutil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>
#include <sys/stat.h>

// The real program, run with its own data folder and autostart folder.
class TestPelloraProcess : public PelloraProcessFixture
{
    Q_OBJECT

private slots:
    void init() { setUpFolder(); }
    void cleanup() { tearDownFolder(); }
    void runsUntilTheStatusRowSaysStop();
    void uninstallSwitchStopsTheRunningCopy();
    void lockThatCannotBeMadeIsReported_data();
    void lockThatCannotBeMadeIsReported();
    void terminationEndsCleanly_data();
    void terminationEndsCleanly();
    void logonEntryFollowsTheProgramAndItsDataFolder();
    void inboundMessagesAreAnswered();
    void echoingResponderIsBounded();
    void killedWhileAnsweringNeverAnswersTwice();
    void terminationWithASilentGatewayWaitsOneTimeOut();
    void remindersAndGreetingsGoOutOnce();
    void neverMakesTheDataFile();
    void dataFileMovedAwayEndsItWithANotice();
    void folderFilesOpenToOthersAreClosedAtStart();
};

void TestPelloraProcess::runsUntilTheStatusRowSaysStop()
{
    QProcess service;
    QVERIFY(startService(service));
    QTRY_COMPARE(status(), QStringLiteral("1"));
    const QString entry = QDir(m_configDir->path()).filePath(QStringLiteral("autostart/pellora.desktop"));
    QTRY_VERIFY(QFile::exists(entry));
    QCOMPARE(AutostartEntry(QStringLiteral("pellora.desktop"), QFileInfo(entry).path()).program(),
             QFileInfo(QStringLiteral(PELLORA_PROGRAM)).absoluteFilePath());

    // A second start sees the lock, ends at once and changes nothing.
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = 'x'")));
    QProcess second;
    QVERIFY(startService(second));
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(status(), QStringLiteral("x"));
    QCOMPARE(service.state(), QProcess::Running);

    // The lock is held, so Textoria's restore can wait on it.
    const auto lock = PelloraLock::make(homePath());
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

void TestPelloraProcess::lockThatCannotBeMadeIsReported_data()
{
    QTest::addColumn<QString>("home"); // relative to the temporary folder
    QTest::addColumn<bool>("logWritable");
    QTest::newRow("folderNamedLikeTheLock") << "." << true;
    QTest::newRow("missingDataFolder") << "gone" << false;
}

void TestPelloraProcess::lockThatCannotBeMadeIsReported()
{
    QFETCH(QString, home);
    QFETCH(bool, logWritable);
    QVERIFY(QDir(homePath()).mkdir(QStringLiteral("pellora.lock")));
    QProcessEnvironment env = environment();
    const QString folder = QDir::cleanPath(QDir(homePath()).filePath(home));
    env.insert(QStringLiteral("TEXTORIA_HOME"), folder);

    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PELLORA_PROGRAM), {});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY(p.exitCode() != 0);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("Kilit dosyası oluşturulamıyor: ")
                          + QDir(folder).filePath(QStringLiteral("pellora.lock"))),
             qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("already")), qPrintable(err));
    QFile log(QDir(folder).filePath(QStringLiteral("notices.log")));
    QCOMPARE(log.open(QIODevice::ReadOnly), logWritable);
    if (logWritable)
        QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("Kilit dosyası oluşturulamıyor")));
    // Nothing else happened: no log-on entry, no database made in a missing folder.
    QVERIFY(!QFile::exists(entryPath()));
    QVERIFY(!QDir(homePath()).exists(QStringLiteral("gone")));
}

void TestPelloraProcess::terminationEndsCleanly_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestPelloraProcess::terminationEndsCleanly()
{
    QFETCH(int, signalNumber);
    QProcess service;
    QVERIFY(startService(service));
    QTRY_COMPARE(status(), QStringLiteral("1"));
    // Only the service's connection stays: its clean close removes the write-ahead log.
    Db::removeDbConnection();
    const QString wal = QDir(homePath()).filePath(QStringLiteral("data.mdb-wal"));
    QVERIFY(QFile::exists(wal));

    QSignalSpy finished(&service, &QProcess::finished);
    QCOMPARE(signalChild(service, signalNumber), 0);
    QVERIFY(finished.wait(10000));
    QCOMPARE(service.exitStatus(), QProcess::NormalExit);
    QCOMPARE(service.exitCode(), 0);
    QVERIFY(!QFile::exists(PelloraLock::path(homePath())));
    QVERIFY(!QFile::exists(wal));
    // The status row is the service's own business at start-up; the end leaves it.
    QCOMPARE(status(), QStringLiteral("1"));
}

void TestPelloraProcess::logonEntryFollowsTheProgramAndItsDataFolder()
{
    QTemporaryDir install;
    const QString first = QDir(install.path()).filePath(QStringLiteral("eski/pellora"));
    QVERIFY(QDir().mkpath(QFileInfo(first).path()));
    QVERIFY(QFile::copy(QStringLiteral(PELLORA_PROGRAM), first));

    auto runOnce = [this](const QString &program) {
        QProcess p;
        if (!startService(p, program))
            return false;
        if (!QTest::qWaitFor([&] { return status() == QLatin1String("1"); }, 10000))
            return false;
        Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = '0'"));
        return p.waitForFinished(10000) && p.exitCode() == 0;
    };
    QVERIFY(runOnce(first));
    AutostartEntry entry(QStringLiteral("pellora.desktop"), QFileInfo(entryPath()).path());
    QCOMPARE(entry.program(), first);
    // The data folder is not the program's own, so the entry names it.
    QCOMPARE(entry.dataFolder(), QFileInfo(homePath()).canonicalFilePath());

    // The installation moves: the next start puts the new place in the entry.
    const QString moved = QDir(install.path()).filePath(QStringLiteral("yeni yer/pellora"));
    QVERIFY(QDir().mkpath(QFileInfo(moved).path()));
    QVERIFY(QDir().rename(first, moved));
    QVERIFY(runOnce(moved));
    QCOMPARE(entry.program(), moved);

    // What a desktop log-on runs: the entry's command without our TEXTORIA_HOME
    // starts the service on the same data.mdb.
    const auto command = entry.command();
    QVERIFY(command && command->size() == 3);
    QCOMPARE(command->first(), QStringLiteral("env"));
    QProcessEnvironment env = environment();
    env.remove(QStringLiteral("TEXTORIA_HOME"));
    QProcess logon;
    logon.setProcessEnvironment(env);
    logon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = 'x'")));
    logon.start(command->first(), command->mid(1));
    QVERIFY(logon.waitForStarted());
    QTRY_COMPARE(status(), QStringLiteral("1"));
    QVERIFY(!QFile::exists(QDir(QFileInfo(moved).path()).filePath(QStringLiteral("data.mdb"))));
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = '0'")));
    QVERIFY(logon.waitForFinished(10000));
}

namespace {
mode_t modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}
} // namespace

// Started on a folder without data.mdb (Textoria never ran there, or the file was
// moved away) it makes none: it says so in notices.log, kept private, and ends.
void TestPelloraProcess::neverMakesTheDataFile()
{
    const QString path = QDir(homePath()).filePath(QStringLiteral("data.mdb"));
    Db::removeDbConnection();
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    QProcess service;
    QVERIFY(startService(service));
    QVERIFY(service.waitForFinished(10000));
    QCOMPARE(service.exitStatus(), QProcess::NormalExit);
    QCOMPARE(service.exitCode(), 1);
    QVERIFY(!QFile::exists(path));
    QVERIFY2(notices().contains(QStringLiteral("Veri dosyası yerinde yok: ") + path), qPrintable(notices()));
    QCOMPARE(modeOf(QDir(homePath()).filePath(QStringLiteral("notices.log"))), mode_t(0600));
}

// data.mdb moved away under the running service: the status it cannot read is a
// fault, said in notices.log (a log an older version left open to others is
// tightened), not a stop request read from a new empty file; no file is made.
void TestPelloraProcess::dataFileMovedAwayEndsItWithANotice()
{
    const QString path = QDir(homePath()).filePath(QStringLiteral("data.mdb"));
    const QString log = QDir(homePath()).filePath(QStringLiteral("notices.log"));
    {
        QFile old(log);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("eski satır\n");
    }
    QVERIFY(QFile::setPermissions(log, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                           | QFileDevice::ReadOther));
    QProcess service;
    QVERIFY(startService(service));
    QTRY_COMPARE(status(), QStringLiteral("1"));
    Db::removeDbConnection();
    const QString moved = path + QStringLiteral(".tasindi");
    QVERIFY(QFile::rename(path, moved));

    QVERIFY(service.waitForFinished(10000));
    QCOMPARE(service.exitStatus(), QProcess::NormalExit);
    QVERIFY(!QFile::exists(path));
    QVERIFY2(notices().contains(QStringLiteral("Durum bilgisi okunamıyor, Pellora durdu: Veri dosyası yerinde yok")),
             qPrintable(notices()));
    QVERIFY(notices().startsWith(QStringLiteral("eski satır\n")));
    QCOMPARE(modeOf(log), mode_t(0600));
    // The moved file still says the service ran: nothing wrote a stop into it.
    QVERIFY(QFile::rename(moved, path));
    Db::setDatabasePath(path);
    QCOMPARE(status(), QStringLiteral("1"));
}

// Files an older version or a copy left readable by others lose those rights
// when the service starts, before it has a reason to write any of them.
void TestPelloraProcess::folderFilesOpenToOthersAreClosedAtStart()
{
    const QDir home(homePath());
    const QStringList names{QStringLiteral("data.mdb"), QStringLiteral("notices.log"), QStringLiteral("secrets.json"),
                            QStringLiteral("data.mdb.bak")};
    for (const QString &name : names) {
        QFile f(home.filePath(name));
        QVERIFY(f.open(QIODevice::Append));
        if (name == u"secrets.json")
            f.write("{}");
        f.close();
        QCOMPARE(::chmod(QFile::encodeName(f.fileName()).constData(), 0644), 0);
    }
    const QString other = home.filePath(QStringLiteral("kendi-notum.txt")); // not ours to change
    QVERIFY(QFile(other).open(QIODevice::WriteOnly));
    QCOMPARE(::chmod(QFile::encodeName(other).constData(), 0644), 0);
    QProcess service;
    QVERIFY(startService(service));
    QTRY_COMPARE(status(), QStringLiteral("1"));
    for (const QString &name : names)
        QVERIFY2(modeOf(home.filePath(name)) == mode_t(0600), qPrintable(name));
    QCOMPARE(QFileInfo(home.filePath(QStringLiteral("notices.log"))).size(), 0); // nothing was written to it
    QCOMPARE(modeOf(other), mode_t(0644));
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = '0'")));
    QVERIFY(service.waitForFinished(10000));
}

void TestPelloraProcess::inboundMessagesAreAnswered()
{
    ProviderSimulator sim;
    prepareAccount(sim);
    sim.queueInbound(QStringLiteral("gelen"), QStringLiteral("905321234567"), QStringLiteral("merhaba"));
    sim.queueInbound(QStringLiteral("gelen"), QStringLiteral("5559998877"), QStringLiteral("bilgi"));

    QProcess service;
    QVERIFY(startFast(service, sim));

    QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("int_return")), 2, 10000);
    QCOMPARE(count(QStringLiteral("int_msgbox")), 2);
    // A reply's rows are written before its request leaves: the second request
    // may still be on its way when the rows are there.
    const auto gatewayRequests = [&sim] {
        const auto log = sim.log();
        return std::count_if(log.cbegin(), log.cend(), [](const auto &e) { return e.service == QLatin1String("gateway"); });
    };
    QTRY_COMPARE_WITH_TIMEOUT(gatewayRequests(), 2, 10000);
    QStringList sent;
    for (const auto &e : sim.log()) {
        if (e.service == QLatin1String("gateway")) {
            const auto m = e.parsed.value(QStringLiteral("messages")).toArray().first().toObject();
            sent << m.value(QStringLiteral("number")).toString() + QLatin1Char(':') + m.value(QStringLiteral("text")).toString();
            QVERIFY(e.passwordOk);
        }
    }
    QCOMPARE(sent, QStringList({"5321234567:Teşekkürler", "5559998877:Teşekkürler"}));
    const auto log = Sql::rows(Db::DbConnection(), QStringLiteral("SELECT msgtype, msgbody FROM GidenMesaj"));
    QVERIFY(log && log->size() == 2);
    QCOMPARE(log->first().value(0).toString(), QStringLiteral("Interaktif SMS"));

    // The simulator lives in this process: wait with the event loop running.
    QSignalSpy finished(&service, &QProcess::finished);
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = '0'")));
    QVERIFY(finished.wait(10000));
}

void TestPelloraProcess::echoingResponderIsBounded()
{
    ProviderSimulator sim;
    prepareAccount(sim);
    // The other side answers every SMS with the same text: without a bound the
    // two would write to each other for ever.
    sim.setEchoNumber(QStringLiteral("5321234567"), QStringLiteral("gelen"));
    sim.queueInbound(QStringLiteral("gelen"), QStringLiteral("905321234567"), QStringLiteral("merhaba"));

    QProcess service;
    QVERIFY(startFast(service, sim));

    // The first message and five echoes are stored; five replies went out.
    QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("int_msgbox")), 6, 15000);
    QVERIFY(waitForNextPoll(sim));
    QCOMPARE(count(QStringLiteral("int_msgbox")), 6); // the loop has ended
    QCOMPARE(count(QStringLiteral("int_return")), 5);
    // A later message of that number that day is stored, not answered.
    sim.queueInbound(QStringLiteral("gelen"), QStringLiteral("5321234567"), QStringLiteral("yine ben"));
    QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("int_msgbox")), 7, 10000);
    QVERIFY(waitForNextPoll(sim));
    QCOMPARE(count(QStringLiteral("int_return")), 5);

    const QString text = notices();
    QCOMPARE(text.count(QStringLiteral("RepliesPerNumberPerDay")), 1);
    QVERIFY(text.contains(QStringLiteral("5321234567")));

    // The simulator lives in this process: wait with the event loop running.
    QSignalSpy finished(&service, &QProcess::finished);
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = '0'")));
    QVERIFY(finished.wait(10000));
}

void TestPelloraProcess::killedWhileAnsweringNeverAnswersTwice()
{
    ProviderSimulator sim;
    prepareAccount(sim);
    sim.queueInbound(QStringLiteral("gelen"), QStringLiteral("905321234567"), QStringLiteral("bir"));
    sim.queueInbound(QStringLiteral("gelen"), QStringLiteral("5559998877"), QStringLiteral("iki"));
    // The first answer's request is held, and the program is killed while it waits:
    // both messages are stored, the first answer may or may not have gone, the
    // second has not been tried.
    sim.addSwitch({QStringLiteral("gateway"), 1, QStringLiteral("delay"), QStringLiteral("60000"), 200, 1});
    {
        QProcess service;
        QVERIFY(startFast(service, sim));
        QTRY_COMPARE_WITH_TIMEOUT(requests(sim, QStringLiteral("gateway")), 1, 10000);
        QSignalSpy finished(&service, &QProcess::finished);
        QCOMPARE(signalChild(service, SIGKILL), 0);
        QVERIFY(finished.wait(10000));
    }
    QCOMPARE(count(QStringLiteral("int_msgbox")), 2);
    // The reply on its way is on record: its reply row and its log row without package id.
    QCOMPARE(count(QStringLiteral("int_return")), 1);
    QCOMPARE(count(QStringLiteral("GidenMesaj WHERE msgid = ''")), 1);
    sim.clearSwitches();

    // Started again: the second message is answered; the first is not posted again.
    for (int run = 0; run < 2; ++run) {
        QProcess service;
        QVERIFY(startFast(service, sim));
        QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("int_return")), 2, 10000);
        QVERIFY(waitForNextPoll(sim));
        QSignalSpy finished(&service, &QProcess::finished);
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = '0'")));
        QVERIFY(finished.wait(10000));
    }
    QCOMPARE(requests(sim, QStringLiteral("gateway")), 2);
    const auto answered = Sql::rows(Db::DbConnection(), QStringLiteral("SELECT m.gsmno FROM int_return r JOIN "
                                                                     "int_msgbox m ON m.id = r.g_id"));
    QVERIFY(answered);
    QCOMPARE(*answered, QList<Sql::Row>({{QStringLiteral("905321234567")}, {QStringLiteral("5559998877")}}));
    QCOMPARE(count(QStringLiteral("GidenMesaj WHERE msgid = ''")), 1);
    QCOMPARE(count(QStringLiteral("PelloraJournal WHERE kind = 'reply-due'")), 0);
    const QString text = notices();
    QCOMPARE(text.count(QStringLiteral("program durdu")), 1);
    QVERIFY(text.contains(QStringLiteral("5321234567")));
}

void TestPelloraProcess::terminationWithASilentGatewayWaitsOneTimeOut()
{
    ProviderSimulator sim;
    prepareAccount(sim);
    for (int i = 0; i < 7; ++i)
        sim.queueInbound(QStringLiteral("gelen"), QStringLiteral("53212345%1").arg(i, 2, 10, QLatin1Char('0')),
                         QStringLiteral("mesaj"));
    // A gateway that takes every request and never answers.
    sim.addSwitch({QStringLiteral("gateway"), 1, QStringLiteral("delay"), QStringLiteral("600000"), 200, 0});
    const int timeoutMs = 2000;
    QProcess service;
    QVERIFY(startFast(service, sim, {}, timeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(requests(sim, QStringLiteral("gateway")), 1, 10000);
    QSignalSpy finished(&service, &QProcess::finished);
    QCOMPARE(signalChild(service, SIGTERM), 0);
    // Ended within the one request it waits for (plus a margin), not one time-out per message.
    QVERIFY(finished.wait(timeoutMs + 3000));
    QCOMPARE(service.exitStatus(), QProcess::NormalExit);
    QCOMPARE(requests(sim, QStringLiteral("gateway")), 1);
    QCOMPARE(count(QStringLiteral("int_msgbox")), 7);
    // The one of unknown fate is logged and never sent again; the others wait for the next run.
    QCOMPARE(count(QStringLiteral("GidenMesaj WHERE msgid = ''")), 1);
    QCOMPARE(count(QStringLiteral("PelloraJournal WHERE kind = 'reply-due'")), 6);
}

void TestPelloraProcess::remindersAndGreetingsGoOutOnce()
{
    ProviderSimulator sim;
    prepareAccount(sim);
    const QSqlDatabase db = Db::DbConnection();
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM OtoMsg")));
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO OtoMsg VALUES ('1', 'İyi ki doğdun [##Ad##]', '0', '', '0')")));
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, DGun) VALUES ('5321111111', 'Ayşe', '02031990')")));
    auto sentTexts = [&sim] {
        QStringList out;
        for (const auto &e : sim.log()) {
            for (const auto &m : e.parsed.value(QStringLiteral("messages")).toArray())
                out << m.toObject().value(QStringLiteral("text")).toString();
        }
        return out;
    };
    const QString start = QStringLiteral("2026-03-02T10:00:00");

    // The gateway holds the birthday answer; the program is killed while it waits.
    sim.addSwitch({QStringLiteral("gateway"), 1, QStringLiteral("delay"), QStringLiteral("20000"), 200, 1});
    {
        QProcess service;
        QVERIFY(startFast(service, sim, start));
        QTRY_VERIFY_WITH_TIMEOUT(sentTexts().contains(QStringLiteral("İyi ki doğdun Ayşe")), 10000);
        QSignalSpy finished(&service, &QProcess::finished);
        service.kill();
        QVERIFY(finished.wait(10000));
    }
    sim.clearSwitches();
    QCOMPARE(count(QStringLiteral("OtoMesaj")), 0);
    // Reminders, one due and one not, wait for the next start.
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO Ajanda (msgdate, gsmno, msg, status) VALUES "
                                         "('2026-03-02 09:00:00', '5339998877', 'Toplantı 11:00', '0'), "
                                         "('2026-03-02 12:00:00', '5339998877', 'Öğle', '0')")));

    QProcess service;
    QVERIFY(startFast(service, sim, start));
    QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("OtoMesaj")), 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(sentTexts().contains(QStringLiteral("Toplanti 11:00")), 10000);
    const QStringList texts = sentTexts();
    QCOMPARE(texts.count(QStringLiteral("İyi ki doğdun Ayşe")), 1);
    QVERIFY(!texts.contains(QStringLiteral("Ogle"))); // not due yet
    const auto statuses = Sql::rows(db, QStringLiteral("SELECT status FROM Ajanda ORDER BY id"));
    QVERIFY(statuses);
    QTRY_COMPARE(Sql::scalar(db, QStringLiteral("SELECT status FROM Ajanda WHERE msg = 'Toplantı 11:00'"))->toString(),
                 QStringLiteral("1"));
    QCOMPARE(statuses->at(1).first().toString(), QStringLiteral("0"));

    QSignalSpy finished(&service, &QProcess::finished);
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE pellorastatus SET status = '0'")));
    QVERIFY(finished.wait(10000));
}

QTEST_GUILESS_MAIN(TestPelloraProcess)
#include "tst_pelloraprocess.moc"

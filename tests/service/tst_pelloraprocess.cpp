#include "core/db/pellorastatus.h"
#include "service/autostartentry.h"
#include "core/platform/secretstore.h"
#include "provider-sim/providersimulator.h"

#include "core/db/database.h"
#include "core/db/sqlutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>
#include <sys/stat.h>

// The real program, run with its own data folder and autostart folder.
class TestPelloraProcess : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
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
    void killedWhileARequestIsHeldLeavesItOnRecord_data();
    void killedWhileARequestIsHeldLeavesItOnRecord();
    void terminationWithMixedDueWorkStartsNoRequest_data();
    void terminationWithMixedDueWorkStartsNoRequest();
    void pollWhoseReplyIsLostIsMadeGood_data();
    void pollWhoseReplyIsLostIsMadeGood();
    void neverMakesTheDataFile();
    void dataFileMovedAwayEndsItWithANotice();

private:
    QProcessEnvironment environment() const;
    QString status();
    bool startService(QProcess &p, const QString &program = QStringLiteral(PELLORA_PROGRAM));
    // The account, secrets and reply settings of a logged-in user, and the simulator.
    void prepareAccount(ProviderSimulator &sim);
    int count(const QString &table);
    static int requests(const ProviderSimulator &sim, const QString &service);
    // What the service wrote to notices.log in the data folder.
    QString notices() const;
    // Until a later poll than the current one has begun: the job before it has ended.
    static bool waitForNextPoll(const ProviderSimulator &sim);
    // Due work of every kind on 2 March: `kinds` of "agenda", "birthday",
    // "anniversary", "custom", "custom2"; numbers differ by kind.
    void prepareDueWork(const QStringList &kinds, int agendaEntries = 1);
    // Polls the running service has made since `seen`.
    static bool waitForPolls(const ProviderSimulator &sim, int polls);
    // The service on the simulator, its working timers a hundred times faster.
    // `requestTimeoutMs` > 0 shortens its request time-out.
    bool startFast(QProcess &service, const ProviderSimulator &sim, const QString &start = {}, int requestTimeoutMs = 0);
    QString entryPath() const { return QDir(m_configDir->path()).filePath(QStringLiteral("autostart/pellora.desktop")); }

    QString homePath() const { return m_homeDir->path(); }
    std::unique_ptr<QTemporaryDir> m_homeDir;
    std::unique_ptr<QTemporaryDir> m_configDir;
};

void TestPelloraProcess::init()
{
    m_homeDir = std::make_unique<QTemporaryDir>();
    m_configDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_homeDir->isValid() && m_configDir->isValid());
    Db::removeDbConnection();
    Db::setDatabasePath(QDir(homePath()).filePath(QStringLiteral("data.mdb")));
    QVERIFY(Db::OpenDatabase()); // Textoria's first start made the file
}

void TestPelloraProcess::cleanup()
{
    Db::removeDbConnection();
    Db::setDatabasePath(QString());
    m_homeDir.reset();
    m_configDir.reset();
}

QProcessEnvironment TestPelloraProcess::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TEXTORIA_HOME"), homePath());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_configDir->path());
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

bool TestPelloraProcess::startService(QProcess &p, const QString &program)
{
    p.setProcessEnvironment(environment());
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, {});
    return p.waitForStarted();
}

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
    QCOMPARE(::kill(pid_t(service.processId()), signalNumber), 0);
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

void TestPelloraProcess::prepareAccount(ProviderSimulator &sim)
{
    sim.clearState();
    QVERIFY(sim.start(0));
    sim.setGatewayAccount({QStringLiteral("ali-K7"), QStringLiteral("gizli"), 1000, {QString()}, false});
    sim.setInboundAccount(QStringLiteral("gelen"), QStringLiteral("gelen123"));
    QVERIFY(Db::OpenDatabase());
    const QSqlDatabase db = Db::DbConnection();
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM clientconfig")));
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO clientconfig VALUES ('', '', 'ali', '', 'K7', '1', '', '', '')")));
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM int_Settings")));
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO int_Settings VALUES ('1', 'gelen', '', '1', 'Teşekkürler')")));
    SecretStore secrets(homePath(), SecretStore::Backend::File);
    QVERIFY(secrets.write(SecretStore::gatewayKey(), QStringLiteral("gizli")));
    QVERIFY(secrets.write(SecretStore::inboundKey(), QStringLiteral("gelen123")));
}

bool TestPelloraProcess::startFast(QProcess &service, const ProviderSimulator &sim, const QString &start,
                                   int requestTimeoutMs)
{
    QProcessEnvironment env = environment();
    if (requestTimeoutMs > 0)
        env.insert(QStringLiteral("TEXTORIA_REQUEST_TIMEOUT_MS"), QString::number(requestTimeoutMs));
    if (!start.isEmpty())
        env.insert(QStringLiteral("PELLORA_TEST_START"), start);
    env.insert(QStringLiteral("TEXTORIA_PROVIDER_URL"), sim.baseUrl().toString());
    env.insert(QStringLiteral("PELLORA_TEST_SPEEDUP"), QStringLiteral("100"));
    service.setProcessEnvironment(env);
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start(QStringLiteral(PELLORA_PROGRAM), {});
    return service.waitForStarted();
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

int TestPelloraProcess::count(const QString &table)
{
    if (!Db::OpenDatabase())
        return -1;
    const auto n = Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT count(*) FROM ") + table);
    return n ? n->toInt() : -1;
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

int TestPelloraProcess::requests(const ProviderSimulator &sim, const QString &service)
{
    int n = 0;
    for (const auto &e : sim.log())
        n += e.service == service ? 1 : 0;
    return n;
}

QString TestPelloraProcess::notices() const
{
    QFile log(QDir(homePath()).filePath(QStringLiteral("notices.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QStringLiteral("<no notices.log>");
}

bool TestPelloraProcess::waitForNextPoll(const ProviderSimulator &sim)
{
    const int seen = requests(sim, QStringLiteral("inbound"));
    return QTest::qWaitFor([&] { return requests(sim, QStringLiteral("inbound")) > seen + 1; }, 10000);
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
        QCOMPARE(::kill(pid_t(service.processId()), SIGKILL), 0);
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
    QCOMPARE(::kill(pid_t(service.processId()), SIGTERM), 0);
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

void TestPelloraProcess::prepareDueWork(const QStringList &kinds, int agendaEntries)
{
    const QSqlDatabase db = Db::DbConnection();
    const auto on = [&](const char *kind) { return QLatin1String(kinds.contains(QLatin1String(kind)) ? "1" : "0"); };
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM OtoMsg")));
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO OtoMsg VALUES (?, 'İyi ki doğdun [##Ad##]', ?, 'Mutlu yıllar', ?)"),
                      {on("birthday"), on("anniversary"),
                       kinds.contains(QStringLiteral("custom")) || kinds.contains(QStringLiteral("custom2"))
                           ? QStringLiteral("1") : QStringLiteral("0")}));
    if (kinds.contains(QStringLiteral("birthday")))
        QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, DGun) VALUES ('5321111111', 'Ayşe', '02031990')")));
    if (kinds.contains(QStringLiteral("anniversary")))
        QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, EvYil) VALUES ('5322222222', 'Can', '02032010')")));
    if (kinds.contains(QStringLiteral("custom"))) {
        QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption = 'Üyelik', type = 'Tarih' WHERE name = 'cf03'")));
        QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO OtoMsgCustF (CustFName, Msg) VALUES ('Üyelik', 'Üyeliğiniz kutlu olsun')")));
        QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, cf03) VALUES ('5323333333', 'Ece', '02032015')")));
    }
    if (kinds.contains(QStringLiteral("custom2"))) {
        QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption = 'Kayıt', type = 'Tarih' WHERE name = 'cf04'")));
        QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO OtoMsgCustF (CustFName, Msg) VALUES ('Kayıt', 'Kayıt gününüz')")));
        QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, cf04) VALUES ('5324444444', 'Nur', '02032016')")));
    }
    if (kinds.contains(QStringLiteral("agenda"))) {
        for (int i = 0; i < agendaEntries; ++i)
            QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO Ajanda (msgdate, gsmno, msg, status) VALUES "
                                                 "('2026-03-02 09:00:00', ?, 'Toplantı', '0')"),
                              {QStringLiteral("53399988%1").arg(i, 2, 10, QLatin1Char('0'))}));
    }
}

bool TestPelloraProcess::waitForPolls(const ProviderSimulator &sim, int polls)
{
    for (int i = 0; i < polls; ++i) {
        if (!waitForNextPoll(sim))
            return false;
    }
    return true;
}

// Killed while the gateway holds the request of each kind: started again, nothing
// goes twice, the request has its log row without package id (the report page
// lists it), and one notice names its kind, number and moment.
void TestPelloraProcess::killedWhileARequestIsHeldLeavesItOnRecord_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("number");
    QTest::newRow("agenda") << "agenda" << "Ajanda hatırlatması" << "5339998800";
    QTest::newRow("birthday") << "birthday" << "Doğum günü mesajı" << "5321111111";
    QTest::newRow("anniversary") << "anniversary" << "Evlilik yıldönümü mesajı" << "5322222222";
    QTest::newRow("custom-date") << "custom" << "Özel tarih (Üyelik) mesajı" << "5323333333";
    QTest::newRow("reply") << "reply" << "Otomatik cevap" << "5321234567";
}

void TestPelloraProcess::killedWhileARequestIsHeldLeavesItOnRecord()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    QFETCH(QString, number);
    ProviderSimulator sim;
    prepareAccount(sim);
    prepareDueWork({kind});
    if (kind == QLatin1String("reply"))
        sim.queueInbound(QStringLiteral("gelen"), QStringLiteral("905321234567"), QStringLiteral("merhaba"));
    const QString start = QStringLiteral("2026-03-02T10:00:00");
    sim.addSwitch({QStringLiteral("gateway"), -1, QStringLiteral("delay"), QStringLiteral("60000"), 200, 1});
    {
        QProcess service;
        QVERIFY(startFast(service, sim, start));
        QTRY_COMPARE_WITH_TIMEOUT(requests(sim, QStringLiteral("gateway")), 1, 10000);
        QSignalSpy finished(&service, &QProcess::finished);
        QCOMPARE(::kill(pid_t(service.processId()), SIGKILL), 0);
        QVERIFY(finished.wait(10000));
    }
    sim.clearSwitches();
    QCOMPARE(count(QStringLiteral("GidenMesaj WHERE msgid = ''")), 1);

    QProcess service;
    QVERIFY(startFast(service, sim, start));
    QTRY_VERIFY_WITH_TIMEOUT(notices().contains(QStringLiteral("program durdu")), 10000);
    // Every job has run again several times (greetings every 600 ms, reminders every 300 ms).
    QVERIFY(waitForPolls(sim, 15));
    QCOMPARE(requests(sim, QStringLiteral("gateway")), 1);
    QCOMPARE(count(QStringLiteral("GidenMesaj")), 1);
    QCOMPARE(count(QStringLiteral("GidenMesaj WHERE msgid = ''")), 1);
    QCOMPARE(count(QStringLiteral("PelloraSend")), 0);
    const QString text = notices();
    QCOMPARE(text.count(QStringLiteral("program durdu")), 1);
    const QString line = text.mid(text.indexOf(QStringLiteral("program durdu")) - 60, 200);
    QVERIFY2(text.contains(said + QStringLiteral(" gönderilirken program durdu (02.03.2026 10:00")), qPrintable(text));
    QVERIFY2(line.contains(QStringLiteral("1 numara: ") + number), qPrintable(line));
    if (kind == QLatin1String("agenda"))
        QCOMPARE(count(QStringLiteral("Ajanda WHERE status = '1'")), 1);
    if (kind == QLatin1String("reply"))
        QCOMPARE(count(QStringLiteral("int_return")), 1);
    if (kind != QLatin1String("reply") && kind != QLatin1String("agenda"))
        QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("OtoMesaj")), 1, 5000);

    QSignalSpy finished(&service, &QProcess::finished);
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = '0'")));
    QVERIFY(finished.wait(10000));
}

// Log-out with every kind of work due: the request on its way is waited for, no
// other one starts, and the program ends. The signal comes while the greetings'
// first request is held by a gateway that never answers (after a reply and the
// reminders have timed out), or while a gateway that answers slowly takes the
// first of the waiting replies.
void TestPelloraProcess::terminationWithMixedDueWorkStartsNoRequest_data()
{
    QTest::addColumn<QString>("holdMs");
    QTest::addColumn<QString>("signalDuring"); // the text of the request the signal comes during
    QTest::newRow("silent-gateway-greetings") << "600000" << "İyi ki doğdun Ayşe";
    QTest::newRow("slow-gateway-replies") << "1000" << "Teşekkürler";
}

void TestPelloraProcess::terminationWithMixedDueWorkStartsNoRequest()
{
    QFETCH(QString, holdMs);
    QFETCH(QString, signalDuring);
    ProviderSimulator sim;
    prepareAccount(sim);
    prepareDueWork({QStringLiteral("birthday"), QStringLiteral("anniversary"), QStringLiteral("custom"),
                    QStringLiteral("custom2"), QStringLiteral("agenda")},
                   7);
    for (int i = 0; i < 7; ++i)
        sim.queueInbound(QStringLiteral("gelen"), QStringLiteral("53212345%1").arg(i, 2, 10, QLatin1Char('0')),
                         QStringLiteral("mesaj"));
    sim.addSwitch({QStringLiteral("gateway"), -1, QStringLiteral("delay"), holdMs, 200, 0});
    const int timeoutMs = 2000;
    QProcess service;
    QVERIFY(startFast(service, sim, QStringLiteral("2026-03-02T10:00:00"), timeoutMs));
    const auto requested = [&sim, &signalDuring] {
        for (const auto &e : sim.log()) {
            for (const auto &m : e.parsed.value(QStringLiteral("messages")).toArray()) {
                if (m.toObject().value(QStringLiteral("text")).toString() == signalDuring)
                    return true;
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(requested(), 15000);
    const int before = int(sim.log().size());
    QSignalSpy finished(&service, &QProcess::finished);
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(::kill(pid_t(service.processId()), SIGTERM), 0);
    QVERIFY(finished.wait(timeoutMs + 5000));
    QVERIFY2(waited.elapsed() < timeoutMs + 5000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(service.exitStatus(), QProcess::NormalExit);
    // No request of any service started after the signal.
    QCOMPARE(int(sim.log().size()) - before, 0);
    QCOMPARE(count(QStringLiteral("PelloraSend")), 0);
    QCOMPARE(count(QStringLiteral("OtoMesaj")), 0); // the day's greetings are not through
}

// A poll whose reply does not arrive whole: the service has marked what it listed
// as read, so the next poll asks for the read ones too, and every message is
// stored and answered once.
void TestPelloraProcess::pollWhoseReplyIsLostIsMadeGood_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("param");
    QTest::addColumn<bool>("killed");
    QTest::newRow("held-past-the-time-out") << "delay" << "3000" << false;
    QTest::newRow("cut-halfway") << "cut" << "" << false;
    QTest::newRow("ill-formed-half") << "malformed" << "" << false;
    QTest::newRow("error-page") << "html500" << "" << false;
    QTest::newRow("killed-while-held") << "delay" << "60000" << true;
}

void TestPelloraProcess::pollWhoseReplyIsLostIsMadeGood()
{
    QFETCH(QString, fault);
    QFETCH(QString, param);
    QFETCH(bool, killed);
    ProviderSimulator sim;
    prepareAccount(sim);
    // A message listed at an earlier whole poll, answered then.
    sim.queueInbound(QStringLiteral("gelen"), QStringLiteral("905320000000"), QStringLiteral("önce"));
    const QStringList senders{QStringLiteral("905321111111"), QStringLiteral("905322222222"),
                              QStringLiteral("905323333333")};
    const int timeoutMs = 1000;
    {
        QProcess service;
        QVERIFY(startFast(service, sim, {}, timeoutMs));
        QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("int_return")), 1, 10000);
        for (const QString &n : senders)
            sim.queueInbound(QStringLiteral("gelen"), n, QStringLiteral("mesaj ") + n.right(2));
        const int polls = requests(sim, QStringLiteral("inbound"));
        sim.addSwitch({QStringLiteral("inbound"), -1, fault, param, 200, 1});
        QTRY_VERIFY_WITH_TIMEOUT(requests(sim, QStringLiteral("inbound")) > polls, 10000);
        QSignalSpy finished(&service, &QProcess::finished);
        if (killed) {
            QCOMPARE(::kill(pid_t(service.processId()), SIGKILL), 0);
        } else {
            QVERIFY(waitForPolls(sim, 5));
            QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = '0'")));
        }
        QVERIFY(finished.wait(10000));
    }
    sim.clearSwitches();
    if (killed) {
        QCOMPARE(count(QStringLiteral("int_msgbox")), 1); // the listed ones were lost on the way
        QProcess service;
        QVERIFY(startFast(service, sim, {}, timeoutMs));
        QVERIFY(waitForPolls(sim, 5));
        QSignalSpy finished(&service, &QProcess::finished);
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = '0'")));
        QVERIFY(finished.wait(10000));
    }
    QCOMPARE(count(QStringLiteral("int_msgbox")), 4);
    for (const QString &n : senders)
        QCOMPARE(count(QStringLiteral("int_msgbox WHERE gsmno = '%1'").arg(n)), 1);
    QCOMPARE(count(QStringLiteral("int_return")), 4);
    QStringList answered;
    bool readAsked = false;
    for (const auto &e : sim.log()) {
        if (e.service == QLatin1String("gateway"))
            answered << e.parsed.value(QStringLiteral("messages")).toArray().first().toObject().value(
                QStringLiteral("number")).toString();
        readAsked = readAsked || e.parsed.value(QStringLiteral("list")).toString() == QLatin1String("REC READ");
    }
    answered.sort();
    QCOMPARE(answered, QStringList({"5320000000", "5321111111", "5322222222", "5323333333"}));
    QVERIFY(readAsked);
    QCOMPARE(count(QStringLiteral("PelloraJournal WHERE kind = 'inbound-poll' AND state = 'asking'")), 0);
}

QTEST_GUILESS_MAIN(TestPelloraProcess)
#include "tst_pelloraprocess.moc"

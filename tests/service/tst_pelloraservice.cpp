#include "core/db/pellorastatus.h"
#include "service/pelloraservice.h"
#include "service/servicegateway.h"
#include "service/servicejobs.h"

#include "core/platform/clock.h"
#include "core/db/database.h"
#include "core/platform/prompt.h"
#include "core/platform/secretstore.h"
#include "core/db/sqlutil.h"
#include "service/sendjournal.h"
#include "support/testdatabase.h"

#include <QFile>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QTest>

#include <limits>
#include <memory>

namespace {

// Jobs that log when they start and end, on the fake clock, and can be made slow.
class RecordingJobs : public ServiceJobs
{
public:
    struct Event {
        QString what; // "+Timer3" at the start, "-Timer3" at the end
        qint64 at;    // ms from the test's start
    };

    FakeClock *clock = nullptr;
    qint64 origin = 0;
    QList<Event> events;
    QList<ServiceConfig> configs;
    // Per job name: how long it takes, and what it does halfway.
    QHash<QString, qint64> duration;
    QHash<QString, std::function<void(const JobContext &)>> halfway;

    void OtoMesaj(const JobContext &c) override { run(QStringLiteral("Timer2"), c); }
    void InteractiveStart(const JobContext &c) override { run(QStringLiteral("Timer3"), c); }
    void AjandaStart(const JobContext &c) override { run(QStringLiteral("Timer4"), c); }

    qint64 now() const { return clock->now().toMSecsSinceEpoch() - origin; }
    QStringList names() const
    {
        QStringList out;
        for (const Event &e : events)
            out << e.what;
        return out;
    }

private:
    void run(const QString &name, const JobContext &c)
    {
        events.append({QLatin1Char('+') + name, now()});
        configs.append(c.config);
        const qint64 d = duration.value(name);
        clock->set(clock->now().addMSecs(d / 2));
        if (halfway.contains(name))
            halfway[name](c);
        clock->set(clock->now().addMSecs(d - d / 2));
        events.append({QLatin1Char('-') + name, now()});
    }
};

} // namespace

class TestPelloraService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stopWatch_data();
    void stopWatch();
    void stopSeenWithinOneTick();
    void firstTicks();
    void timersNeverOverlap();
    void stopRequestDuringSlowJob();
    void endRequestWaitsForTheRunningJob();
    void endRequestWhileIdle();
    void noUserNameStopsTimer2And4ForGood();
    void userNameRemovedWhileRunning();
    void eachJobReadsTheConfigurationFirst();
    void jobsWorkInTheFolderResolvedAtStart();
    void jobEndsTheProgram();
    void jobsShareOneGatewayAndItsBasketIsEmptiedAfterEachJob();
    void anUnreadableSendJournalHoldsEveryJob();

private:
    void setStatus(const QVariant &s);
    void setUserName(const QString &user);
    // Moves the fake clock to `ms` (from the start), running every slot as it comes due.
    void advanceTo(qint64 ms);

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<RecordingJobs> m_jobs;
    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<PelloraService> m_service;
    qint64 m_origin = 0;
};

void TestPelloraService::init()
{
    qputenv("TEXTORIA_SECRET_BACKEND", "file");
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->isValid());
    setStatus(QStringLiteral("1"));
    setUserName(QStringLiteral("ali"));
    m_clock = std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    m_origin = m_clock->now().toMSecsSinceEpoch();
    m_jobs = std::make_unique<RecordingJobs>();
    m_jobs->clock = m_clock.get();
    m_jobs->origin = m_origin;
    m_prompt = std::make_unique<ScriptedPrompt>();
    m_service = std::make_unique<PelloraService>(*m_clock, *m_jobs, *m_prompt,
                                                 ProviderSettings::forBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:1"))),
                                                 ServiceFiles{m_db->folder()});
}

void TestPelloraService::cleanup()
{
    m_service.reset();
    m_db.reset();
}

void TestPelloraService::setStatus(const QVariant &s)
{
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = ?"), {s}));
}

void TestPelloraService::setUserName(const QString &user)
{
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM clientconfig")));
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO clientconfig VALUES ('','',?,'','K7','','','','')"),
                      {user}));
}

void TestPelloraService::advanceTo(qint64 ms)
{
    JobScheduler &s = m_service->scheduler();
    for (;;) {
        qint64 next = std::numeric_limits<qint64>::max();
        for (int i = PelloraService::Timer1; i <= PelloraService::Timer4; ++i) {
            if (s.isOn(i))
                next = std::min(next, s.dueAt(i) - m_origin);
        }
        if (next > ms || m_service->hasEnded())
            break;
        if (next > m_clock->now().toMSecsSinceEpoch() - m_origin)
            m_clock->set(QDateTime::fromMSecsSinceEpoch(m_origin + next));
        s.runDue();
    }
    if (ms > m_clock->now().toMSecsSinceEpoch() - m_origin)
        m_clock->set(QDateTime::fromMSecsSinceEpoch(m_origin + ms));
}

void TestPelloraService::stopWatch_data()
{
    QTest::addColumn<QString>("setup"); // how the status table looks at the first tick
    QTest::addColumn<bool>("ends");
    QTest::newRow("running") << "1" << false;
    QTest::newRow("stop") << "0" << true;
    QTest::newRow("null") << "null" << false;
    QTest::newRow("otherText") << "2" << false;
    QTest::newRow("zeroWithBlank") << "0 " << false;
    QTest::newRow("emptyText") << "" << false;
    QTest::newRow("noRow") << "noRow" << true;
    QTest::newRow("noTable") << "noTable" << true;
}

void TestPelloraService::stopWatch()
{
    QFETCH(QString, setup);
    QFETCH(bool, ends);
    if (setup == QLatin1String("null")) {
        // Our schema forbids nulls; a file made elsewhere may still hold one.
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DROP TABLE pellorastatus")));
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("CREATE TABLE pellorastatus (status TEXT)")));
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO pellorastatus VALUES (NULL)")));
    }
    else if (setup == QLatin1String("noRow"))
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM pellorastatus")));
    else if (setup == QLatin1String("noTable"))
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DROP TABLE pellorastatus")));
    else
        setStatus(setup);

    QSignalSpy ended(m_service.get(), &PelloraService::ended);
    advanceTo(100);
    QCOMPARE(m_service->hasEnded(), ends);
    QCOMPARE(ended.count(), ends ? 1 : 0);
    // An ended service runs nothing more; a running one goes on checking.
    advanceTo(61000);
    QCOMPARE(m_jobs->events.isEmpty(), ends);
    QCOMPARE(m_service->scheduler().isOn(PelloraService::Timer1), !ends);
}

void TestPelloraService::stopSeenWithinOneTick()
{
    advanceTo(5000);
    QVERIFY(!m_service->hasEnded());
    setStatus(QStringLiteral("0"));
    advanceTo(5099);
    QVERIFY(!m_service->hasEnded());
    advanceTo(5100);
    QVERIFY(m_service->hasEnded());
    QVERIFY(!m_service->scheduler().isOn(PelloraService::Timer3));
}

void TestPelloraService::firstTicks()
{
    advanceTo(9999);
    QVERIFY(m_jobs->events.isEmpty());
    advanceTo(60000);
    const QList<std::pair<QString, qint64>> starts = [this] {
        QList<std::pair<QString, qint64>> out;
        for (const auto &e : std::as_const(m_jobs->events))
            if (e.what.startsWith(QLatin1Char('+')))
                out.append({e.what, e.at});
        return out;
    }();
    const QList<std::pair<QString, qint64>> expected{
        {"+Timer3", 10000}, {"+Timer3", 20000}, {"+Timer3", 30000}, {"+Timer4", 30000},
        {"+Timer3", 40000}, {"+Timer3", 50000}, {"+Timer2", 60000}, {"+Timer3", 60000}, {"+Timer4", 60000}};
    QCOMPARE(starts, expected);
}

void TestPelloraService::timersNeverOverlap()
{
    // The inbound poll takes 45 s; halfway through, the timers fire inside its
    // network wait (a local event loop), as they would in the running program.
    m_jobs->duration[QStringLiteral("Timer3")] = 45000;
    m_jobs->duration[QStringLiteral("Timer4")] = 2000;
    bool nestedRan = false;
    m_jobs->halfway[QStringLiteral("Timer3")] = [&](const JobContext &) {
        m_service->scheduler().runDue();
        nestedRan = true;
    };
    advanceTo(130000);
    QVERIFY(nestedRan);

    // Strictly one job at a time: every start is followed by its own end.
    const auto &ev = m_jobs->events;
    QVERIFY(ev.size() >= 6);
    for (int i = 0; i + 1 < ev.size(); i += 2) {
        QVERIFY2(ev[i].what.startsWith(QLatin1Char('+')), qPrintable(m_jobs->names().join(u' ')));
        QCOMPARE(ev[i + 1].what, QLatin1Char('-') + ev[i].what.mid(1));
    }
    // Timer3 runs 10 000-55 000; Timer4 (due 30 000) and Timer2 (due 60 000) wait for it.
    // Timer3 comes due a full interval after its job ended: 65 000, not 55 000.
    QCOMPARE(m_jobs->names().mid(0, 6),
             QStringList({"+Timer3", "-Timer3", "+Timer4", "-Timer4", "+Timer2", "-Timer2"}));
    QCOMPARE(ev[0].at, 10000);
    QCOMPARE(ev[1].at, 55000);
    QCOMPARE(ev[2].at, 55000);
    QCOMPARE(ev[4].at, 60000);
    QCOMPARE(ev[6].what, QStringLiteral("+Timer3"));
    QCOMPARE(ev[6].at, 65000);
    // Timer4 ended at 57 000 and came due again at 87 000, inside Timer3's second
    // slow run (65 000-110 000): it waits for that run to end.
    qint64 nextTimer4 = -1;
    for (int i = 4; i < ev.size(); ++i)
        if (ev[i].what == QLatin1String("+Timer4")) {
            nextTimer4 = ev[i].at;
            break;
        }
    QCOMPARE(nextTimer4, 110000);
}

void TestPelloraService::stopRequestDuringSlowJob()
{
    // Textoria's restore writes "0" while the poll waits for a slow gateway: the
    // job finishes, then the stop watch ends the service before anything else runs.
    m_jobs->duration[QStringLiteral("Timer3")] = 40000;
    m_jobs->halfway[QStringLiteral("Timer3")] = [&](const JobContext &) {
        setStatus(QStringLiteral("0"));
        m_service->scheduler().runDue();
    };
    advanceTo(120000);
    QVERIFY(m_service->hasEnded());
    QCOMPARE(m_jobs->names(), QStringList({"+Timer3", "-Timer3"}));
}

void TestPelloraService::endRequestWaitsForTheRunningJob()
{
    // A termination signal during a long poll: the poll finishes, and the
    // reminders that came due meanwhile do not start.
    QSignalSpy ended(m_service.get(), &PelloraService::ended);
    m_jobs->duration[QStringLiteral("Timer3")] = 40000;
    m_jobs->halfway[QStringLiteral("Timer3")] = [&](const JobContext &) {
        m_service->requestEnd();
        QVERIFY(!m_service->hasEnded());
        QCOMPARE(ended.count(), 0);
    };
    advanceTo(120000);
    QVERIFY(m_service->hasEnded());
    QCOMPARE(ended.count(), 1);
    QCOMPARE(m_jobs->names(), QStringList({"+Timer3", "-Timer3"}));
    QVERIFY(m_service->scheduler().isHalted());
}

void TestPelloraService::endRequestWhileIdle()
{
    QSignalSpy ended(m_service.get(), &PelloraService::ended);
    advanceTo(5000);
    m_service->requestEnd();
    QCOMPARE(ended.count(), 1);
    advanceTo(120000);
    QVERIFY(m_jobs->names().isEmpty());
    // The status row is left as it was: a start after log-in runs normally.
    QCOMPARE(Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT status FROM pellorastatus"))->toString(),
             QStringLiteral("1"));
}

void TestPelloraService::noUserNameStopsTimer2And4ForGood()
{
    setUserName(QStringLiteral(""));
    advanceTo(60000);
    QVERIFY(!m_service->scheduler().isOn(PelloraService::Timer2));
    QVERIFY(!m_service->scheduler().isOn(PelloraService::Timer4));
    QVERIFY(m_service->scheduler().isOn(PelloraService::Timer3));
    // A user name entered now counts only from the next start.
    setUserName(QStringLiteral("ali"));
    advanceTo(200000);
    QVERIFY(!m_jobs->names().contains(QStringLiteral("+Timer2")));
    QVERIFY(!m_jobs->names().contains(QStringLiteral("+Timer4")));
    QCOMPARE(m_jobs->names().count(QStringLiteral("+Timer3")), 20);
}

void TestPelloraService::userNameRemovedWhileRunning()
{
    advanceTo(60000);
    QVERIFY(m_jobs->names().contains(QStringLiteral("+Timer4")));
    setUserName(QStringLiteral(""));
    advanceTo(130000);
    QCOMPARE(m_jobs->names().count(QStringLiteral("+Timer4")), 2); // 30 s and 60 s, then off
    QCOMPARE(m_jobs->names().count(QStringLiteral("+Timer2")), 1);
    QVERIFY(!m_service->scheduler().isOn(PelloraService::Timer4));
}

void TestPelloraService::eachJobReadsTheConfigurationFirst()
{
    advanceTo(10000);
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE clientconfig SET company = 'Z9'")));
    QVERIFY(SecretStore(m_db->folder(), SecretStore::Backend::File).write(SecretStore::gatewayKey(), QStringLiteral("pw2")));
    advanceTo(20000);
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM clientconfig")));
    advanceTo(30000);
    QCOMPARE(m_jobs->configs.size(), 3);
    QCOMPARE(m_jobs->configs[0].gatewayUserName(), QStringLiteral("ali-K7"));
    QCOMPARE(m_jobs->configs[1].gatewayUserName(), QStringLiteral("ali-Z9"));
    QCOMPARE(m_jobs->configs[1].VantrelPassword, QStringLiteral("pw2"));
    // At 30 000 the row was missing: inserted empty, the poll still runs, the reminders stop.
    QCOMPARE(m_jobs->configs[2].VantrelUserName, QString());
    QCOMPARE(m_service->config().VantrelUserName, QString());
    QCOMPARE(Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT count(*) FROM clientconfig"))->toInt(), 1);
    QVERIFY(!m_service->scheduler().isOn(PelloraService::Timer4));
}

void TestPelloraService::jobsWorkInTheFolderResolvedAtStart()
{
    QVERIFY(SecretStore(m_db->folder(), SecretStore::Backend::File).write(SecretStore::gatewayKey(), QStringLiteral("pw1")));
    // The environment names another folder once the service runs: the service keeps its own.
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    QVERIFY(SecretStore(elsewhere.path(), SecretStore::Backend::File).write(SecretStore::gatewayKey(), QStringLiteral("pw2")));
    const QByteArray home = qgetenv("TEXTORIA_HOME");
    qputenv("TEXTORIA_HOME", elsewhere.path().toLocal8Bit());
    QString folder;
    m_jobs->halfway[QStringLiteral("Timer3")] = [&](const JobContext &c) { folder = c.files.dataFolder; };
    advanceTo(10000);
    qputenv("TEXTORIA_HOME", home);
    QCOMPARE(folder, m_db->folder());
    QCOMPARE(m_jobs->configs.size(), 1);
    QCOMPARE(m_jobs->configs.first().VantrelPassword, QStringLiteral("pw1"));
}

void TestPelloraService::jobEndsTheProgram()
{
    m_jobs->halfway[QStringLiteral("Timer3")] = [](const JobContext &c) {
        c.prompt.message(QStringLiteral("Dikkat !"), QStringLiteral("Textoria - Uyarı"), Prompt::Icon::Critical);
        c.endProgram();
    };
    QSignalSpy ended(m_service.get(), &PelloraService::ended);
    advanceTo(100000);
    QCOMPARE(ended.count(), 1);
    QCOMPARE(m_jobs->names(), QStringList({"+Timer3", "-Timer3"}));
    QCOMPARE(m_prompt->texts(), QStringList{QStringLiteral("Dikkat !")});
}

void TestPelloraService::jobsShareOneGatewayAndItsBasketIsEmptiedAfterEachJob()
{
    QVERIFY(!m_service->hasGateway()); // made at its first use
    Pellora::Gateway *seen = nullptr;
    int leftForNextJob = -1;
    m_jobs->halfway[QStringLiteral("Timer3")] = [&](const JobContext &c) {
        if (!seen) {
            seen = &c.gateway();
            // A job that stops part-way leaves pairs it never sent.
            QVERIFY(c.gateway().addtosmsbasket(QStringLiteral("Toplantı 10:00"), QStringLiteral("5321112233")));
        } else {
            QCOMPARE(&c.gateway(), seen);
            leftForNextJob = c.gateway().SmsBasket().totalCount();
        }
    };
    advanceTo(20000);
    QCOMPARE(leftForNextJob, 0);
}

// A send journal that cannot be read (a disk error; /proc/self/mem reads as one
// for root too) may name sends a restored data file lost: no job runs while it
// lasts, so nothing can go twice, and it is said once an hour; once it reads, the
// jobs start at the next tick.
void TestPelloraService::anUnreadableSendJournalHoldsEveryJob()
{
    const QString journal = SendJournal::fileIn(m_db->folder());
    QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), journal));
    advanceTo(90000);
    QVERIFY(!m_service->hasEnded());
    QVERIFY2(m_jobs->events.isEmpty(), qPrintable(m_jobs->names().join(u' ')));
    const QStringList said = m_prompt->texts().filter(QStringLiteral("gönderim günlüğü"));
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().contains(journal) && said.first().contains(QStringLiteral("otomatik gönderim yapmıyor")),
             qPrintable(said.first()));
    // Kept where Textoria says it: why, what waits, and what ends it.
    const PelloraHold::Hold hold = PelloraHold::read(m_db->folder());
    QVERIFY(!hold.isNull());
    QVERIFY2(hold.reason.contains(QStringLiteral("gönderim günlüğü")) && hold.reason.contains(QStringLiteral("gelen mesajlar alınmıyor")),
             qPrintable(hold.reason));
    QVERIFY2(hold.step.contains(QStringLiteral("kendiliğinden devam eder")), qPrintable(hold.step));
    QVERIFY(hold.detail.contains(journal));
    QVERIFY(QFile::remove(journal));
    advanceTo(100000);
    QVERIFY2(m_jobs->names().contains(QStringLiteral("+Timer3")), qPrintable(m_jobs->names().join(u' ')));
    QCOMPARE(m_prompt->texts().filter(QStringLiteral("gönderim günlüğü")).size(), 1);
    // The hold is over: nothing is said any more.
    QVERIFY(PelloraHold::read(m_db->folder()).isNull());
    QVERIFY(!QFileInfo::exists(PelloraHold::path(m_db->folder())));
}

QTEST_GUILESS_MAIN(TestPelloraService)
#include "tst_pelloraservice.moc"

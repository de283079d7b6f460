/*
 * Drives the service's gateway client against a local provider simulator and checks both the
 * request it puts on the wire and the message basket it leaves behind. Each test builds a
 * Pellora::Gateway from simulator-derived settings and the shared buffer pool. It fills the basket
 * with addtosmsbasket, sends, and then inspects the simulator's request log and stored packages.
 * The simulator is started once for the whole run and reset before every test. The last test
 * routes two sends through PelloraService's scheduler, using a ServiceJobs subclass, to show that
 * a failed send's messages never reach the next job.
 */
#include "service/pelloraservice.h"
#include "service/servicegateway.h"
#include "service/servicejobs.h"

#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "core/text/bufferpool.h"
#include "provider-sim/providersimulator.h"
#include "support/simulatedprovider.h"
#include "core/platform/secretstore.h"
#include "core/db/sqlutil.h"
#include "support/testdatabase.h"

#include <QTest>

#include <memory>

using SimulatedProvider::DemoPassword;
using SimulatedProvider::DemoUser;

class TestServiceGateway : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void sendRequestIsByteExact();
    void textsOfAtMost160();
    void everyReplyEmptiesTheBasket_data();
    void everyReplyEmptiesTheBasket();
    void failedSendLeavesNothingForTheNextJob();

private:
    ProviderSettings settings() const;
    QStringList bodies() const;

    // One simulator serves every test; its request log and decoded packages are what the
    // assertions read.
    ProviderSimulator m_sim;
    // Handed to every Gateway the tests construct.
    BufferPool m_pool;
};

void TestServiceGateway::initTestCase()
{
    qputenv("TEXTORIA_SECRET_BACKEND", "file");
    // A failed start here skips every test, since each one talks to this simulator.
    QVERIFY(m_sim.start(0));
}

void TestServiceGateway::init()
{
    // Runs before every test; the exact log-size checks below rely on each test starting from an
    // empty log.
    m_sim.reset();
}

ProviderSettings TestServiceGateway::settings() const
{
    // Settings that point the gateway at the running simulator, rebuilt for each Gateway.
    return SimulatedProvider::settings(m_sim);
}

QStringList TestServiceGateway::bodies() const
{
    QStringList out;
    for (const auto &e : m_sim.log())
        out << e.body;
    return out;
}

void TestServiceGateway::textsOfAtMost160()
{
    // The service's variant of the shared client (whose limits tst_gatewayshared covers).
    Pellora::Gateway gateway(settings(), m_pool);
    // The limit counts characters, not encoded bytes: 160 copies of a two-byte UTF-8 letter (320
    // bytes) still fit.
    QVERIFY(gateway.addtosmsbasket(QString(160, QChar(u'ş')), QStringLiteral("5321112233")));
    QString error;
    // One character more is refused and an error text is filled in. The message is not added, so
    // the count stays at 1.
    QVERIFY(!gateway.addtosmsbasket(QString(161, QChar(u'ş')), QStringLiteral("5321112233"), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(gateway.SmsBasket().totalCount(), 1);
}

void TestServiceGateway::sendRequestIsByteExact()
{
    Pellora::Gateway gateway(settings(), m_pool);
    // Automatic messages and replies go uncleaned: Turkish letters, apostrophes,
    // quotes and markup characters arrive escaped, never as broken XML.
    QVERIFY(gateway.addtosmsbasket(QStringLiteral("İyi ki doğdun Ayşe'ciğim"), QStringLiteral("5321112233")));
    QVERIFY(gateway.addtosmsbasket(QStringLiteral("B & <C> \"D\""), QStringLiteral("5332223344")));
    QVERIFY(gateway.addtosmsbasket(QStringLiteral("C\r\nsatır"), QStringLiteral("905443334455")));
    // Empty originator and date still produce their elements, as the expected body below shows.
    const QString reply = gateway.sendsms(DemoUser, DemoPassword, QString(), QString());
    QVERIFY2(reply.startsWith(QLatin1String("ID ")), qPrintable(reply));
    QCOMPARE(gateway.SmsBasket().totalCount(), 0);

    const auto log = m_sim.log();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].path, QStringLiteral("/com.vantrel"));
    QVERIFY(log[0].passwordOk);
    QVERIFY(log[0].requestError.isEmpty());
    // The expected body shows the escaping rules: & < > and " become entities, but the apostrophe
    // stays as is. A CR becomes &#13; while the following LF stays raw. The password is masked in
    // the log; passwordOk checks it separately.
    QCOMPARE(log[0].body,
             QStringLiteral("<MainmsgBody><UserName>demo-DEMO01</UserName><PassWord>***</PassWord><Action>1</Action>"
                            "<Messages>"
                            "<Message><Mesgbody>İyi ki doğdun Ayşe'ciğim</Mesgbody><Number>5321112233</Number></Message>"
                            "<Message><Mesgbody>B &amp; &lt;C&gt; &quot;D&quot;</Mesgbody><Number>5332223344</Number></Message>"
                            "<Message><Mesgbody>C&#13;\nsatır</Mesgbody><Number>905443334455</Number></Message>"
                            "</Messages><Originator></Originator><SDate></SDate></MainmsgBody>"));
    // mid(3) drops the "ID " prefix, leaving the package id. The simulator's package holds the
    // decoded text, so the escaped message reads back as it was added.
    const auto *package = m_sim.package(reply.mid(3).trimmed());
    QVERIFY(package);
    QCOMPARE(package->messages.size(), 3);
    QCOMPARE(package->messages[1].text, QStringLiteral("B & <C> \"D\""));
    // The 12-digit number is stored as given, with no prefix stripped.
    QCOMPARE(package->messages[2].number, QStringLiteral("905443334455"));
}

void TestServiceGateway::everyReplyEmptiesTheBasket_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("param");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("outcome");
    const int taken = int(SendOutcome::Taken), refused = int(SendOutcome::Refused),
              unknown = int(SendOutcome::Unknown);
    // "ID" here is a marker: the test then checks only the prefix, because the package id varies.
    QTest::newRow("accepted") << "" << "" << "ID" << taken;
    QTest::newRow("refused01") << "reply" << "01" << "01" << refused;
    QTest::newRow("credit02") << "reply" << "02" << "02" << refused;
    QTest::newRow("code03") << "reply" << "03" << "03" << refused;
    QTest::newRow("proxy05") << "reply" << "05" << "05" << refused;
    // Only the codes themselves refuse; anything else may have been taken.
    QTest::newRow("untrimmed") << "reply" << " 04 \n" << " 04 \n" << unknown;
    QTest::newRow("lowerCaseId") << "reply" << "id 5" << "id 5" << unknown;
    // A literal "-1" from the provider is Unknown, while the "-1" the client reports for a refused
    // connection is Refused; only outcome tells them apart.
    QTest::newRow("minusOneReply") << "reply" << "-1" << "-1" << unknown;
    QTest::newRow("empty") << "empty" << "" << "" << unknown;
    QTest::newRow("errorPage") << "html500" << "" << QString::fromLatin1(ProviderSimulator::Html500Page) << unknown;
    // A dropped reply also surfaces as "-1", but it counts as Unknown because the request may have
    // been received.
    QTest::newRow("noReply") << "drop" << "" << "-1" << unknown;
    QTest::newRow("connectionRefused") << "refused" << "" << "-1" << refused;
}

void TestServiceGateway::everyReplyEmptiesTheBasket()
{
    QFETCH(QString, kind);
    QFETCH(QString, param);
    QFETCH(QString, reply);
    QFETCH(int, outcome);
    // "refused" closes the listener so the connection itself fails; any other non-empty kind is
    // installed as a simulator switch, and an empty kind keeps the normal accepting answer.
    if (kind == QLatin1String("refused"))
        m_sim.stopListening();
    else if (!kind.isEmpty())
        m_sim.addSwitch({QStringLiteral("gateway"), 1, kind, param, 200, 1});
    Pellora::Gateway gateway(settings(), m_pool);
    QVERIFY(gateway.addtosmsbasket(QStringLiteral("a"), QStringLiteral("5321112233")));
    QVERIFY(gateway.addtosmsbasket(QStringLiteral("b"), QStringLiteral("5332223344")));
    // send returns both the raw reply and its classification, whereas sendsms returns the reply
    // only.
    const auto got = gateway.send(DemoUser, DemoPassword, QString(), QString());
    if (reply == QLatin1String("ID"))
        QVERIFY2(got.reply.startsWith(QLatin1String("ID ")), qPrintable(got.reply));
    else
        QCOMPARE(got.reply, reply);
    QCOMPARE(int(got.outcome), outcome);
    QCOMPARE(gateway.SmsBasket().totalCount(), 0);
    // The next send has nothing to repeat.
    QCOMPARE(gateway.sendsms(DemoUser, DemoPassword, QString(), QString()), QStringLiteral("-2"));
    if (kind == QLatin1String("refused"))
        QVERIFY(m_sim.resumeListening());
}

namespace {
// Two ticks of the inbound timer: the first job's send gets no reply, the second sends its own pair.
class TwoSends : public ServiceJobs
{
public:
    // Must be set before the scheduler runs, because both ticks call it.
    ProviderSimulator *sim = nullptr;
    // Also serves as the tick counter: an empty list means the first tick.
    QStringList replies;
    void InteractiveStart(const JobContext &c) override
    {
        Pellora::Gateway &g = c.gateway();
        if (replies.isEmpty()) {
            g.addtosmsbasket(QStringLiteral("Ajanda 1"), QStringLiteral("5321112233"));
            g.addtosmsbasket(QStringLiteral("Ajanda 2"), QStringLiteral("5332223344"));
            // Stops listening after queuing two messages, so this tick's send fails and returns
            // "-1".
            sim->stopListening();
        } else {
            sim->resumeListening();
            g.addtosmsbasket(QStringLiteral("Cevap"), QStringLiteral("5443334455"));
        }
        // User name and password come from the service's configuration, which the test seeds in
        // the database and the secret store.
        replies << g.sendsms(c.config.gatewayUserName(), c.config.VantrelPassword, QString(), QString());
    }
};
} // namespace

void TestServiceGateway::failedSendLeavesNothingForTheNextJob()
{
    TestDatabase db;
    QVERIFY(db.isValid());
    // The test also sets the status row to '1', the value a normal start leaves behind.
    QVERIFY(Sql::exec(db.db(), QStringLiteral("UPDATE pellorastatus SET status = '1'")));
    // By position the third column is the user name and the fifth the company, so gatewayUserName
    // becomes "demo-DEMO01", as in the logged body.
    QVERIFY(Sql::exec(db.db(), QStringLiteral("INSERT INTO clientconfig VALUES ('','','demo','','DEMO01','','','','')")));
    // The password lives in the secret store; the clientconfig password column stays empty.
    QVERIFY(SecretStore(db.folder(), SecretStore::Backend::File).write(SecretStore::gatewayKey(), DemoPassword));
    FakeClock clock;
    TwoSends jobs;
    jobs.sim = &m_sim;
    ScriptedPrompt prompt;
    PelloraService service(clock, jobs, prompt, settings(), ServiceFiles{db.folder()});
    for (int tick = 1; tick <= 2; ++tick) {
        // Each 10-second step lets runDue fire the inbound job once, giving exactly two
        // InteractiveStart calls.
        clock.advanceSecs(10);
        service.scheduler().runDue();
    }
    QCOMPARE(jobs.replies.size(), 2);
    QCOMPARE(jobs.replies[0], QStringLiteral("-1"));
    QVERIFY2(jobs.replies[1].startsWith(QLatin1String("ID ")), qPrintable(jobs.replies[1]));
    const auto log = m_sim.log();
    // One logged request only: the failed send never reached the simulator. The second body holds
    // just "Cevap", so the two earlier messages were not carried over.
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].body,
             QStringLiteral("<MainmsgBody><UserName>demo-DEMO01</UserName><PassWord>***</PassWord><Action>1</Action>"
                            "<Messages><Message><Mesgbody>Cevap</Mesgbody><Number>5443334455</Number></Message>"
                            "</Messages><Originator></Originator><SDate></SDate></MainmsgBody>"));
}

QTEST_GUILESS_MAIN(TestServiceGateway)
#include "tst_servicegateway.moc"

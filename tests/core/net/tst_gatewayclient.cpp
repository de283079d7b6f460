// The gateway client, PostToGateway and the service clients against the
// simulated provider on 127.0.0.1.
#include "core/net/accountreply.h"
#include "core/net/configservice.h"
#include "core/net/gateway.h"
#include "core/net/gatewayprotocol.h"
#include "core/net/httptransport.h"
#include "core/net/inboundservice.h"
#include "core/net/providersettings.h"
#include "core/text/bufferpool.h"
#include "provider-sim/providersimulator.h"
#include "support/simulatedprovider.h"
#include "support/testca.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using SimulatedProvider::DemoPassword;
using SimulatedProvider::DemoUser;

// Each test function gets a fresh ProviderSimulator from init and loses it in cleanup, so
// switches, accounts, credit and the request log never carry from one test to the next; Gateway,
// ConfigService, InboundService and HttpTransport are pointed at it through settings().
class TestGatewayClient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sendsmsBasketState_data();
    void sendsmsBasketState();
    void replyReadingMinusOneEmptiesBasket();
    void failedSendKeepsBasket();
    void longTextsGoWhole();
    void requestsArriveAsWritten();
    void replyBodyWhateverStatus();
    void timeoutGivesMinusOne();
    void refusedGivesMinusOne();
    void postToGatewayUsesSettings();
    void configService();
    void inboundService();
    void untrustedCertificateFails();
    void longPackageArrivesWhole_data();
    void longPackageArrivesWhole();
    void selfSignedCertificateIsNamed();
    void oversizedAccountReplies_data();
    void oversizedAccountReplies();
    void repliesBoundedByAction();
    void passwordInQueryIsMaskedInLog();

private:
    // Valid only between init and cleanup, since it dereferences m_sim; the 3000 passed here is
    // raised to 60000 where a multi-megabyte package must go out.
    ProviderSettings settings() const { return SimulatedProvider::settings(*m_sim, 3000); }
    std::unique_ptr<ProviderSimulator> m_sim;
    // One pool shared by every Gateway these tests build, across test functions; only the
    // simulator is renewed per test.
    BufferPool m_pool;
};

void TestGatewayClient::init()
{
    // Made anew for each test so that credit spent by one test (1500 falling to 1497, for example)
    // is not seen by the next.
    m_sim = std::make_unique<ProviderSimulator>();
    QVERIFY(m_sim->start(0));
}

void TestGatewayClient::cleanup()
{
    // Any request the simulator counted as faulty fails the test even when the test's own checks
    // passed; the null check covers an init that failed before m_sim was made.
    if (m_sim)
        QCOMPARE(m_sim->requestErrorCount(), 0);
    // Resetting here stops the simulator before the next init starts another.
    m_sim.reset();
}

// Three logins that the simulator answers differently: a package id, a refused login and an
// account without credit; the test expects the basket to be emptied in all three.
void TestGatewayClient::sendsmsBasketState_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("reply");
    QTest::newRow("accepted") << DemoUser << DemoPassword << "ID 100101";
    QTest::newRow("refused-login") << DemoUser << "wrong" << "01";
    QTest::newRow("no-credit") << "poor-DEMO01" << "poor123" << "02";
}

void TestGatewayClient::replyReadingMinusOneEmptiesBasket()
{
    // The gateway answered, so it has the package, even though its answer reads
    // like the client's own "no reply": the basket must not go out a second time.
    m_sim->addSwitch({QStringLiteral("gateway"), 1, QStringLiteral("reply"), QStringLiteral("-1")});
    // The switch above makes the simulator answer the first action-1 request with the text "-1",
    // the same text the client gives when no reply came.
    Gateway gw(settings(), m_pool);
    QVERIFY(gw.addtosmsbasket(QStringLiteral("Merhaba"), QStringLiteral("5321234567")));
    QCOMPARE(gw.sendsms(DemoUser, DemoPassword, QStringLiteral("DEMO"), QString()), QStringLiteral("-1"));
    QCOMPARE(m_sim->log().size(), 1);
    QCOMPARE(gw.SmsBasket().totalCount(), 0);
    // With the basket empty, sendsms answers "-2" without posting anything, which the unchanged
    // log size of one shows.
    QCOMPARE(gw.sendsms(DemoUser, DemoPassword, QStringLiteral("DEMO"), QString()), QStringLiteral("-2"));
    QCOMPARE(m_sim->log().size(), 1);
}

void TestGatewayClient::sendsmsBasketState()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, reply);
    Gateway gw(settings(), m_pool);
    // Three equal 200-character texts: pMsgType reads 1 for these, against 2 for the two different
    // texts in failedSendKeepsBasket.
    for (const char *n : {"5321234560", "5321234561", "5321234562"})
        QVERIFY(gw.addtosmsbasket(QString(200, u'x'), QString::fromLatin1(n)));
    QCOMPARE(int(gw.pMsgType()), 1);
    // The gateway's reply comes back unchanged whatever it says: "ID 100101", "01" or "02".
    QCOMPARE(gw.sendsms(user, password, QStringLiteral("DEMO"), QString()), reply);
    QCOMPARE(gw.SmsBasket().totalCount(), 0);
    // A send that reached the provider empties the basket and sets pMsgType back to 0.
    QCOMPARE(int(gw.pMsgType()), 0);
    QCOMPARE(m_sim->log().size(), 1);
    // The simulator reads the posted document as action 41, one request for the whole basket.
    QCOMPARE(m_sim->log().constFirst().parsed.value(QStringLiteral("action")).toInt(), 41);
}

void TestGatewayClient::failedSendKeepsBasket()
{
    // With nothing listening the connection is refused, so the request never left and the basket
    // may safely go again.
    m_sim->stopListening();
    Gateway gw(settings(), m_pool);
    QVERIFY(gw.addtosmsbasket(QString(200, u'a'), QStringLiteral("5321234560")));
    QVERIFY(gw.addtosmsbasket(QStringLiteral("kisa"), QStringLiteral("5321234561")));
    QCOMPARE(gw.sendsms(DemoUser, DemoPassword, QStringLiteral("DEMO"), QString()), QStringLiteral("-1"));
    // Unlike a time-out or a dropped connection, a refused connection keeps both entries and the
    // message type.
    QCOMPARE(gw.SmsBasket().totalCount(), 2);
    QCOMPARE(int(gw.pMsgType()), 2);

    // The same basket goes out once the provider is back.
    QVERIFY(m_sim->resumeListening());
    // The second sendsms reuses the kept basket, with no new addtosmsbasket calls.
    QVERIFY(gw.sendsms(DemoUser, DemoPassword, QStringLiteral("DEMO"), QString()).startsWith(QLatin1String("ID")));
    QCOMPARE(gw.SmsBasket().totalCount(), 0);
}

void TestGatewayClient::longTextsGoWhole()
{
    Gateway gw(settings(), m_pool);
    // 200 characters go as one text, not split into parts by the client.
    const QString longText = QString(200, u'L');
    const QString shortText = QString(100, u's');
    QVERIFY(gw.addtosmsbasket(longText, QStringLiteral("5321234560")));
    QVERIFY(gw.addtosmsbasket(shortText, QStringLiteral("5321234561")));
    QVERIFY(gw.sendsms(DemoUser, DemoPassword, QStringLiteral("DEMO"), QString()).startsWith(QLatin1String("ID ")));
    const auto entry = m_sim->log().constFirst();
    QCOMPARE(entry.parsed.value(QStringLiteral("action")).toInt(), 41);
    const QJsonArray messages = entry.parsed.value(QStringLiteral("messages")).toArray();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0].toObject().value(QStringLiteral("text")).toString(), longText);
    QCOMPARE(messages[1].toObject().value(QStringLiteral("text")).toString(), shortText);
    // No warnings means the simulator found the document well formed for action 41.
    QVERIFY(entry.warnings.isEmpty());
    // 200 characters cost two credits, 100 one.
    QCOMPARE(m_sim->gatewayAccount(DemoUser)->credit, qint64(1497));
}

void TestGatewayClient::requestsArriveAsWritten()
{
    Gateway gw(settings(), m_pool);
    // The account reply is the credit, then one sender name per line, each ending in a newline.
    QCOMPARE(gw.getinfo(DemoUser, DemoPassword), QStringLiteral("1500\nDEMO\nFIRMA\n"));
    QVERIFY(gw.addtosmsbasket(QStringLiteral("0123456789"), QStringLiteral("5321234567")));
    QCOMPARE(gw.sendsms(DemoUser, DemoPassword, QStringLiteral("DEMO"), QString()), QStringLiteral("ID 100101"));
    QCOMPARE(gw.getmsgstatus(DemoUser, DemoPassword, QStringLiteral("100101")), QStringLiteral("100101-1 905321234567 2\n"));
    QCOMPARE(gw.getmsgstatusundelivered(DemoUser, DemoPassword, QStringLiteral("100001")),
             QStringLiteral("100001-6 905321234565 5\n100001-7 905321234566 6\n100001-8 905321234567 2\n"
                            "100001-9 905321234568 1\n100001-10 905321234569 0\n"));
    QCOMPARE(gw.getmsgstatustodate(DemoUser, DemoPassword, QStringLiteral("2024-03-05"), QStringLiteral("2024-03-01")),
             QStringLiteral("17"));
    // Quotes, ampersands and angle brackets in the login must reach the simulator as the same
    // characters, so they have to be escaped in the XML; the empty warnings below confirm the
    // document parsed.
    QCOMPARE(gw.getinfo(QStringLiteral("o'neil&co-T<1>"), QStringLiteral("p&<>'\"")), QStringLiteral("50\nA&B\n"));
    // Non-ASCII names and passwords go in the UTF-8 body and come back the same way.
    QCOMPARE(gw.getinfo(QStringLiteral("şule-İZMİR"), QStringLiteral("çğış")), QStringLiteral("50\nŞİRKET\n"));
    // A locked account's code comes back as the bare reply text.
    QCOMPARE(gw.getinfo(QStringLiteral("locked-DEMO01"), QStringLiteral("locked123")), QStringLiteral("03"));

    const auto log = m_sim->log();
    // Eight requests: four getinfo calls, one sendsms and three status queries, each a separate
    // post.
    QCOMPARE(log.size(), 8);
    // The second entry is the sendsms document; the log shows the password as *** though
    // passwordOk below confirms the real one arrived.
    QCOMPARE(log[1].body, QStringLiteral("<MainmsgBody><UserName>demo-DEMO01</UserName><PassWord>***</PassWord><Action>1</Action>"
                                         "<Messages><Message><Mesgbody>0123456789</Mesgbody><Number>5321234567</Number></Message>"
                                         "</Messages><Originator>DEMO</Originator><SDate></SDate></MainmsgBody>"));
    QCOMPARE(log[1].contentType, QStringLiteral("text/xml; charset=utf-8"));
    for (const auto &e : log) {
        QVERIFY2(e.warnings.isEmpty(), qPrintable(e.warnings.join(u';')));
        QVERIFY(e.passwordOk);
        // The log never holds the password in clear, whichever request wrote the entry.
        QVERIFY(!e.body.contains(DemoPassword));
    }
}

void TestGatewayClient::replyBodyWhateverStatus()
{
    Gateway gw(settings(), m_pool);
    // Action 4 is the one getinfo posts; its 500 page is handed back as the reply text, not turned
    // into "-1".
    m_sim->addSwitch({QStringLiteral("gateway"), 4, QStringLiteral("html500")});
    QCOMPARE(gw.getinfo(DemoUser, DemoPassword), QString::fromLatin1(ProviderSimulator::Html500Page));
    // A 503 status with a body still yields that body.
    m_sim->addSwitch({QStringLiteral("gateway"), 11, QStringLiteral("reply"), QStringLiteral("05"), 503});
    QCOMPARE(gw.getmsgstatus(DemoUser, DemoPassword, QStringLiteral("100001")), QStringLiteral("05"));
    // An empty body yields an empty string, which is kept apart from the "-1" of a request that
    // got no answer.
    m_sim->addSwitch({QStringLiteral("gateway"), -1, QStringLiteral("empty")});
    QCOMPARE(gw.getinfo(DemoUser, DemoPassword), QString());
}

void TestGatewayClient::timeoutGivesMinusOne()
{
    ProviderSettings s = settings();
    // 300 ms overrides the 3000 that settings() gives.
    s.timeoutMs = 300;
    Gateway gw(s, m_pool);
    QVERIFY(gw.addtosmsbasket(QStringLiteral("x"), QStringLiteral("5321234567")));
    // A reply ten minutes away: only the 300 ms timeout ends the wait within
    // the generous hang guard below.
    m_sim->addSwitch({QStringLiteral("gateway"), -1, QStringLiteral("delay"), QStringLiteral("600000")});
    QElapsedTimer t;
    t.start();
    // A time-out reads like a refused connection, "-1", yet the basket is emptied, since the
    // provider may have taken it.
    QCOMPARE(gw.sendsms(DemoUser, DemoPassword, QStringLiteral("DEMO"), QString()), QStringLiteral("-1"));
    QVERIFY2(t.elapsed() < 60000, qPrintable(QString::number(t.elapsed())));
    // The provider may have taken the timed-out package: this basket never goes again.
    QCOMPARE(gw.SmsBasket().totalCount(), 0);

    // A delay inside the timeout is a slow success.
    m_sim->addSwitch({QStringLiteral("gateway"), 4, QStringLiteral("delay"), QStringLiteral("50")});
    // The timed-out one-character send was taken and charged: 1500 minus one credit gives 1499,
    // after a 50 ms delay well inside the 300 ms time-out.
    QCOMPARE(gw.getinfo(DemoUser, DemoPassword), QStringLiteral("1499\nDEMO\nFIRMA\n"));
}

void TestGatewayClient::refusedGivesMinusOne()
{
    // An address where nothing listens; each request fails at connect, so no simulator log entry
    // is expected.
    Gateway gw(SimulatedProvider::settingsAt(ProviderSimulator::refusedUrl()), m_pool);
    QElapsedTimer t;
    t.start();
    QCOMPARE(gw.getinfo(DemoUser, DemoPassword), QStringLiteral("-1"));
    QCOMPARE(gw.getmsgstatus(DemoUser, DemoPassword, QStringLiteral("1")), QStringLiteral("-1"));
    QCOMPARE(gw.getmsgstatustodate(DemoUser, DemoPassword, QStringLiteral("2024-03-01"), QStringLiteral("2024-03-02")),
             QStringLiteral("-1"));
    QVERIFY2(t.elapsed() < 60000, qPrintable(QString::number(t.elapsed()))); // a hang guard, generous for a busy machine

    // A connection closed without a reply is a failure, and the request is not
    // sent again: a send the gateway took but did not answer must not go twice.
    m_sim->clearLog();
    // The drop switch makes the simulator close the first action-1 connection without writing a
    // reply.
    m_sim->addSwitch({QStringLiteral("gateway"), 1, QStringLiteral("drop"), QString(), 200, 1});
    Gateway sender(settings(), m_pool);
    QVERIFY(sender.addtosmsbasket(QStringLiteral("Merhaba"), QStringLiteral("5321234567")));
    QCOMPARE(sender.sendsms(DemoUser, DemoPassword, QStringLiteral("FIRMA"), QString()), QStringLiteral("-1"));
    // One entry shows the client did not post the document a second time after the drop.
    QCOMPARE(m_sim->log().size(), 1);
    QCOMPARE(sender.SmsBasket().totalCount(), 0); // it may have gone: not offered again
}

void TestGatewayClient::postToGatewayUsesSettings()
{
    // The numbers go as one comma-separated string, trailing comma included, and the simulator
    // reads them back unchanged.
    const QString doc = GatewayProtocol::bulkDocument(GatewayProtocol::BulkSms, DemoUser, DemoPassword, QStringLiteral("Merhaba"),
                                                      QStringLiteral("5321234560,5321234561,"),
                                                      QStringLiteral("FIRMA"), QStringLiteral("010320991200"));
    GatewayProtocol::SendResult sent;
    // PostToGateway returns the reply and also fills the SendResult, whose outcome tells a taken
    // package from the others.
    const QString reply = PostToGateway(settings(), doc, &sent);
    QCOMPARE(reply, QStringLiteral("ID 100101"));
    QCOMPARE(sent.reply, reply);
    QCOMPARE(sent.outcome, SendOutcome::Taken);
    const auto parsed = m_sim->log().constFirst().parsed;
    QCOMPARE(parsed.value(QStringLiteral("numbers")).toString(), QStringLiteral("5321234560,5321234561,"));
    QCOMPARE(parsed.value(QStringLiteral("sDate")).toString(), QStringLiteral("010320991200"));
    // Scheduled in the future: every number still pending.
    QCOMPARE(m_sim->deliveryStatus(*m_sim->package(QStringLiteral("100101")), QStringLiteral("5321234560")), 0);
}

void TestGatewayClient::configService()
{
    // Branding::parse returns Ok, MissingElement or Unreadable depending on the company's stored
    // answer.
    ConfigService cs(settings());
    Branding b;
    const ConfigService::Reply demo = cs.ClientConfigRequest(QStringLiteral("DEMO01"));
    QVERIFY(demo.delivered);
    QCOMPARE(Branding::parse(demo.text, &b), Branding::Outcome::Ok);
    QCOMPARE(b.name, QStringLiteral("Demo Bayi Ltd."));
    QCOMPARE(b.version, QStringLiteral("3.5"));
    QVERIFY(Branding::parse(cs.ClientConfigRequest(QStringLiteral("İZMİR")).text, &b) == Branding::Outcome::Ok);
    QCOMPARE(b.name, QStringLiteral("İzmir İletişim"));
    QCOMPARE(Branding::parse(cs.ClientConfigRequest(QStringLiteral("NOABT")).text, &b), Branding::Outcome::MissingElement);
    QCOMPARE(Branding::parse(cs.ClientConfigRequest(QStringLiteral("BADXML")).text, &b), Branding::Outcome::Unreadable);
    QCOMPARE(cs.VersionRequest(QStringLiteral("DEMO01")).text, QStringLiteral("3.6"));
    // An unknown company yields "err" as its version text, still delivered.
    QCOMPARE(cs.VersionRequest(QStringLiteral("YOK")).text, QStringLiteral("err"));
    const auto last = m_sim->log().constLast();
    // The configuration service sends its request in the query, with a body of "0".
    QCOMPARE(last.query, QStringLiteral("Action=3&Company=YOK"));
    QCOMPARE(last.body, QStringLiteral("0"));
    QVERIFY(last.warnings.isEmpty());

    // A refused connection shows up as delivered being false, not as an error text.
    const ConfigService refused(ProviderSettings::forBaseUrl(ProviderSimulator::refusedUrl()));
    QVERIFY(!refused.VersionRequest(QStringLiteral("DEMO01")).delivered);
}

void TestGatewayClient::inboundService()
{
    InboundService in(settings());
    // The read list starts empty: "ok 08" is what the simulator answers when no messages are
    // listed.
    QCOMPARE(in.requestList(QStringLiteral("inbox"), QStringLiteral("inbox123"), InboundService::ReadList).text,
             QStringLiteral("ok 08"));
    const InboundMessageList unread = InboundMessageList::parse(
        in.requestList(QStringLiteral("inbox"), QStringLiteral("inbox123"), InboundService::UnreadList).text);
    // Two unread messages parsed from the list, their sender number and text kept as sent.
    QCOMPARE(unread.messages.size(), 2);
    QCOMPARE(unread.messages[1].gsmno, QStringLiteral("905551112233"));
    QCOMPARE(unread.messages[1].msgbody, QStringLiteral("Merhaba, saat kaçta?"));
    // Listed once: the next poll finds nothing new, the read list has them.
    QCOMPARE(in.requestList(QStringLiteral("inbox"), QStringLiteral("inbox123"), InboundService::UnreadList).text,
             QStringLiteral("ok 08"));
    QCOMPARE(InboundMessageList::parse(in.requestList(QStringLiteral("inbox"), QStringLiteral("inbox123"),
                                                      InboundService::ReadList).text).messages.size(), 2);
    // A wrong password parses as the Refused kind rather than as an empty list.
    QCOMPARE(InboundMessageList::parse(in.requestList(QStringLiteral("inbox"), QStringLiteral("yanlis"),
                                                      InboundService::UnreadList).text).kind,
             InboundMessageList::Kind::Refused);
    // The first request of the test was the read list, sent as "REC READ" with the password masked
    // in the log.
    QCOMPARE(m_sim->log().constFirst().body,
             QStringLiteral("<GathrixMain><UserName>inbox</UserName><PassWord>***</PassWord><Action>0</Action>"
                            "<List>REC READ</List></GathrixMain>"));
}

void TestGatewayClient::untrustedCertificateFails()
{
    TestCa ca;
    QVERIFY(ca.create());
    const TestCa::Issued server = ca.issueLocalhost();
    QVERIFY(!server.isNull());

    ProviderSimulator tls;
    tls.setTls(server.certificate, server.key);
    QVERIFY(tls.start(0));
    ProviderSettings s = SimulatedProvider::settings(tls);
    QCOMPARE(s.gatewayUrl.scheme(), QStringLiteral("https"));
    // Without the test authority the handshake fails and getinfo gives "-1"; the log size of one
    // afterwards shows that failed attempt never reached the simulator.
    QCOMPARE(Gateway(s, m_pool).getinfo(DemoUser, DemoPassword), QStringLiteral("-1"));
    // Trusting the issuing authority in addition to the system's ones makes the same server
    // accepted.
    s.extraCaCertificates = {ca.certificate()};
    QCOMPARE(Gateway(s, m_pool).getinfo(DemoUser, DemoPassword), QStringLiteral("1500\nDEMO\nFIRMA\n"));
    QCOMPARE(tls.log().size(), 1);

    // A certificate from the trusted CA that names another host is refused too.
    const TestCa::Issued other = ca.issue(QStringLiteral("sms.example.com"), QStringLiteral("DNS:sms.example.com"));
    QVERIFY(!other.isNull());
    ProviderSimulator otherHost;
    otherHost.setTls(other.certificate, other.key);
    QVERIFY(otherHost.start(0));
    ProviderSettings o = SimulatedProvider::settings(otherHost);
    o.extraCaCertificates = {ca.certificate()};
    // Trust in the authority is not enough: the certificate must also name the host being reached.
    QCOMPARE(Gateway(o, m_pool).getinfo(DemoUser, DemoPassword), QStringLiteral("-1"));
    QCOMPARE(otherHost.log().size(), 0);
}

void TestGatewayClient::longPackageArrivesWhole_data()
{
    // The same long post is made once in plain HTTP and once over TLS.
    QTest::addColumn<bool>("tls");
    QTest::newRow("http") << false;
    QTest::newRow("https") << true;
}

// A package of many megabytes goes out a block at a time as the connection
// takes it: every message arrives, in order, in one request.
void TestGatewayClient::longPackageArrivesWhole()
{
    QFETCH(bool, tls);
    TestCa ca;
    ProviderSimulator sim;
    if (tls) {
        QVERIFY(ca.create());
        const TestCa::Issued server = ca.issueLocalhost();
        QVERIFY(!server.isNull());
        sim.setTls(server.certificate, server.key);
    }
    QVERIFY(sim.start(0));
    ProviderSimulator::GatewayAccount account = *sim.gatewayAccount(DemoUser);
    // 40000 long messages cost far more than the demo account's 1500 credits, so the credit is
    // raised before the send.
    account.credit = 100000;
    sim.setGatewayAccount(account);
    // A 60000 time-out leaves room for several megabytes to go out on a busy machine.
    ProviderSettings s = SimulatedProvider::settings(sim, 60000);
    s.extraCaCertificates = {ca.certificate()};
    const int rows = 40000; // about 7 MB: a few blocks, and not a round number of them
    // The document is built row by row from the callback, given each index in turn; returning true
    // keeps the row.
    const QByteArray document = GatewayProtocol::sendDocumentUtf8(
        GatewayProtocol::SendSms, DemoUser, DemoPassword, rows,
        [](qsizetype i, GatewayProtocol::Message *m) {
            // Numbers run upward from the index, so the first and last rows can be checked by
            // value.
            m->number = QString::number(5320000000LL + i);
            m->text = QStringLiteral("Sayın müşterimiz %1, şubemiz açıldı; İzmir'de görüşmek üzere. ").arg(i).repeated(2);
            return true;
        },
        QStringLiteral("DEMO"), QString());
    // More than 5 MiB makes sure the body takes several blocks rather than one write.
    QVERIFY(document.size() > 5 * 1024 * 1024);
    const GatewayProtocol::SendResult sent = GatewayProtocol::postSendDocument(s.gatewayUrl, document, s);
    QVERIFY2(sent.delivered, qPrintable(sent.reply));
    QVERIFY2(sent.reply.startsWith(QStringLiteral("ID")), qPrintable(sent.reply));
    QCOMPARE(sim.log().size(), 1);
    // The package id is read out of the "ID" reply and used to find what the simulator stored.
    const ProviderSimulator::Package *package = sim.package(GatewayProtocol::packageIdFromReply(sent.reply));
    QVERIFY(package);
    QCOMPARE(package->messages.size(), rows);
    QCOMPARE(package->messages.first().number, QStringLiteral("5320000000"));
    // Last number 5320000000 + 39999 shows no row was lost or reordered at the end.
    QCOMPARE(package->messages.last().number, QString::number(5320000000LL + rows - 1));
    QVERIFY(package->messages.last().text.startsWith(QStringLiteral("Sayın müşterimiz %1, şubemiz").arg(rows - 1)));
}

void TestGatewayClient::selfSignedCertificateIsNamed()
{
    // A provider stand-in with a certificate that signs itself.
    TestCa maker;
    ProviderSimulator tls;
    // startSelfSigned serves TLS with a certificate signed by itself, which nothing in the
    // settings trusts.
    QVERIFY(SimulatedProvider::startSelfSigned(tls, maker));
    const ProviderSettings s = SimulatedProvider::settings(tls);
    QCOMPARE(s.gatewayUrl.scheme(), QStringLiteral("https"));

    Gateway gw(s, m_pool);
    QCOMPARE(gw.getinfo(DemoUser, DemoPassword), QStringLiteral("-1"));
    QVERIFY(gw.lastCertificateRejected());
    // A rejected certificate sets lastCertificateRejected and a failure text naming the host.
    QCOMPARE(gw.lastFailure(), HttpResult::certificateText(s.gatewayUrl.host()));
    QVERIFY2(gw.lastFailure().contains(QStringLiteral("sertifikası doğrulanamadı"))
                 && gw.lastFailure().contains(s.gatewayUrl.host()),
             qPrintable(gw.lastFailure()));
    // Nothing reached the stand-in: no request, no body.
    QCOMPARE(tls.log().size(), 0);

    // Another failure is not called a certificate one.
    Gateway refused(SimulatedProvider::settingsAt(ProviderSimulator::refusedUrl(), 2000), m_pool);
    QCOMPARE(refused.getinfo(DemoUser, DemoPassword), QStringLiteral("-1"));
    QVERIFY(!refused.lastCertificateRejected());
    QVERIFY(!refused.lastFailure().isEmpty());
}

void TestGatewayClient::oversizedAccountReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<int>("senders");
    // Builds an account reply of credit 1500 followed by n sender names, each the name plus its
    // index; reserve sizes it at about eight bytes a line beyond the name.
    auto senders = [](int n, QByteArray name) {
        QByteArray b = "1500\n";
        b.reserve(b.size() + n * (name.size() + 8));
        for (int i = 0; i < n; ++i)
            b += name + QByteArray::number(i) + '\n';
        return b;
    };
    QByteArray fifty = "1500\n";
    // One sender line of 50 MiB, far past the small reply bound for account information.
    fifty += QByteArray(50 * 1024 * 1024, 'A');
    fifty += '\n';
    QTest::newRow("fiftyMegabytes") << fifty << false << 0;
    QTest::newRow("hundredThousandSenders") << senders(100000, "FIRMA") << false << 0;
    // Within the small bound; the count decides.
    QTest::newRow("oneSenderTooMany") << senders(AccountInfoReply::MaxOriginators + 1, "F") << false << 0;
    // Exactly MaxOriginators senders is still usable and all of them are counted.
    QTest::newRow("mostSenders") << senders(AccountInfoReply::MaxOriginators, "F") << true
                                 << AccountInfoReply::MaxOriginators;
}

void TestGatewayClient::oversizedAccountReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, usable);
    QFETCH(int, senders);
    // The body replaces the next action-4 reply, which is the account request the child makes.
    m_sim->addSwitch({QStringLiteral("gateway"), 4, QStringLiteral("reply"), QString::fromLatin1(body)});
    // A child under a memory limit far below what reading the whole reply took.
    QProcess child;
    // The child is accountunderlimit with a 300 MiB address-space bound, pointed at this
    // simulator.
    child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/accountunderlimit"),
                {QStringLiteral("300"), m_sim->baseUrl().toString()});
    QElapsedTimer wait;
    wait.start();
    // The simulator runs in this process, so the wait must keep turning the event loop, or the
    // child would never get its answer.
    while (child.state() != QProcess::NotRunning && wait.elapsed() < 60000)
        QTest::qWait(20); // the simulator answers from this event loop
    QCOMPARE(child.state(), QProcess::NotRunning);
    const QString said = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(said + QString::fromUtf8(child.readAllStandardError())));
    // The child prints four words: usable or refused, the sender count, the milliseconds taken and
    // the peak resident KiB.
    const QStringList parts = said.split(QLatin1Char(' '));
    QCOMPARE(parts.size(), 4);
    qInfo().noquote() << QTest::currentDataTag() << "answered in" << parts.at(2) << "ms, peak" << parts.at(3) << "KiB";
    QCOMPARE(parts.at(0), usable ? QStringLiteral("usable") : QStringLiteral("refused"));
    QCOMPARE(parts.at(1).toInt(), senders);
    // A hang guard, not a speed figure.
    QVERIFY2(parts.at(2).toLongLong() < 60000, qPrintable(said));
}

void TestGatewayClient::repliesBoundedByAction()
{
    // The short answers get the small bound; reports keep the large one.
    QCOMPARE(GatewayProtocol::replyLimits(GatewayProtocol::AccountInfo).maxBody, HttpReplyLimits::SmallBody);
    QVERIFY(HttpReplyLimits::SmallBody <= 1024 * 1024);
    for (int action : {GatewayProtocol::PackageStatus, GatewayProtocol::UndeliveredStatus,
                       GatewayProtocol::DateRangeStatus, GatewayProtocol::NumberHistory})
        QCOMPARE(GatewayProtocol::replyLimits(action).maxBody, HttpReplyLimits::LargeBody);
    // A delivery report larger than the small bound still comes whole.
    QByteArray report;
    // A report of lines "5321234567 1", grown until twice the small bound, so it would fail if
    // status replies had the small bound.
    while (report.size() < 2 * HttpReplyLimits::SmallBody)
        report += "5321234567 1\n";
    m_sim->addSwitch({QStringLiteral("gateway"), GatewayProtocol::PackageStatus, QStringLiteral("reply"),
                      QString::fromLatin1(report)});
    Gateway gw(settings(), m_pool);
    // The whole report comes back, byte count for byte count.
    QCOMPARE(gw.getmsgstatus(DemoUser, DemoPassword, QStringLiteral("1")).size(), report.size());
    // The configuration service's two answers are small ones.
    m_sim->addSwitch({QStringLiteral("config"), -1, QStringLiteral("reply"), QString(HttpReplyLimits::SmallBody + 1, u'x')});
    QVERIFY(!ConfigService(settings()).VersionRequest(QStringLiteral("DEMO01")).delivered);
}

void TestGatewayClient::passwordInQueryIsMaskedInLog()
{
    QUrl page = settings().webClientUrl;
    // The password rides in the query of a post with an empty body.
    page.setQuery(QStringLiteral("company=DEMO01&Username=demo&Password=demo123"));
    const HttpResult r = HttpTransport(settings()).post(page, QByteArray(), "text/plain; charset=utf-8");
    QVERIFY(r.delivered);
    // The reply echoes the query, username kept but password not.
    QVERIFY(r.body.contains("Username=demo"));
    QVERIFY(!r.body.contains("demo123"));
    const auto entry = m_sim->log().constLast();
    QCOMPARE(entry.query, QStringLiteral("company=DEMO01&Username=demo&Password=***"));
    // Neither the log entry nor its JSON form holds the password.
    QVERIFY(!entry.toJson().value(QStringLiteral("query")).toString().contains(DemoPassword));
}

// No GUI is needed; the simulator and the requests share this process's event loop.
QTEST_GUILESS_MAIN(TestGatewayClient)
#include "tst_gatewayclient.moc"

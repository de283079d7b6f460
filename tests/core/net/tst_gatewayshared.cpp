// The gateway client both programs share (GatewayClient), against the simulated
// provider, for each of the two variants the programs use: Textoria's (secure
// address, texts up to 1000 characters, basket kept when no reply came) and
// Pellora's (service address, texts up to 160, basket emptied after every send).
#include "core/net/gatewayclient.h"

#include "core/text/bufferpool.h"
#include "provider-sim/providersimulator.h"
#include "support/simulatedprovider.h"

#include <QtTest>

using SimulatedProvider::DemoPassword;
using SimulatedProvider::DemoUser;

// Drives the shared GatewayClient against a ProviderSimulator, once for each of the two setups
// that client() builds: gatewayUrl with a 1000-character text bound and false, or plainGatewayUrl
// with a 160-character bound and true. Each test has a _data twin whose rows name the variant and
// the path the simulator should log. init() resets the simulator before every row, and cleanup()
// then demands zero simulator request errors and no BufferPool slot still in use. Switches added
// to the simulator force an error page, a chosen reply or no reply, and the tests read the
// simulator's log to see what was posted.
class TestGatewayShared : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void reportRequests_data();
    void reportRequests();
    void emptyBasketPostsNothing_data();
    void emptyBasketPostsNothing();
    void basketLimits_data();
    void basketLimits();
    void basketAfterSend_data();
    void basketAfterSend();
    void longTextsGoWhole();

private:
    GatewayClient client(const QString &variant) const;
    static void addVariants();

    // One simulator for the whole class, started in initTestCase and reset before each row.
    ProviderSimulator m_sim;
    // Shared by every client a row builds; mutable so the const client() can pass it by reference,
    // and cleanup() can check it afterwards.
    mutable BufferPool m_pool;
};

void TestGatewayShared::initTestCase()
{
    // A failed start stops the whole class, since every row needs the simulator listening.
    QVERIFY(m_sim.start(0));
}

void TestGatewayShared::init()
{
    // Runs before each row so the log-size checks below count only that row's requests.
    m_sim.reset();
}

void TestGatewayShared::cleanup()
{
    // A nonzero request error count from the simulator fails the row that just ran.
    QCOMPARE(m_sim.requestErrorCount(), 0);
    QVERIFY(!m_pool.inUse(0)); // every slot went back
}

// Builds a fresh client for a variant name; any name other than the first variant's, not only
// "pellora", gets the 160-character setup.
GatewayClient TestGatewayShared::client(const QString &variant) const
{
    const ProviderSettings s = SimulatedProvider::settings(m_sim);
    if (variant == u"textoria")
        return GatewayClient(s, m_pool, {s.gatewayUrl, 1000, false});
    return GatewayClient(s, m_pool, {s.plainGatewayUrl, 160, true});
}

void TestGatewayShared::addVariants()
{
    // Every _data function starts with these two columns; rows that post nothing leave the path
    // empty.
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("path");
}

void TestGatewayShared::reportRequests_data()
{
    addVariants();
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("body");
    // The expected logged bodies share this prefix and differ only in their Action number and
    // trailing fields.
    const QString head = QStringLiteral("<MainReportRoot><UserName>demo-DEMO01</UserName><PassWord>***</PassWord>");
    const QList<std::pair<QString, QString>> calls = {
        {QStringLiteral("getinfo"), head + "<Action>4</Action></MainReportRoot>"},
        {QStringLiteral("getmsgstatus"), head + "<Action>11</Action><MsgID>100001</MsgID></MainReportRoot>"},
        {QStringLiteral("getmsgstatusundelivered"), head + "<Action>9</Action><MsgID>100001</MsgID></MainReportRoot>"},
        {QStringLiteral("getmsgstatustodate"),
         head + "<Action>17</Action><FDate>2024-03-01</FDate><LDate>2024-03-31</LDate></MainReportRoot>"},
    };
    // Both variants crossed with the four calls give eight rows, named like "pellora-getinfo".
    for (const auto &[variant, path] : {std::pair{QStringLiteral("textoria"), QStringLiteral("/sms/com.vantrel")},
                                        std::pair{QStringLiteral("pellora"), QStringLiteral("/com.vantrel")}}) {
        for (const auto &[call, body] : calls)
            QTest::newRow(qPrintable(variant + QLatin1Char('-') + call)) << variant << path << call << body;
    }
}

void TestGatewayShared::reportRequests()
{
    QFETCH(QString, variant);
    QFETCH(QString, path);
    QFETCH(QString, call);
    QFETCH(QString, body);
    GatewayClient gateway = client(variant);
    const QString id = QStringLiteral("100001");
    // Chooses the client method from the row's call name; anything not matched first is the
    // date-range report. It is called again below for the error-page and no-reply cases.
    auto request = [&](GatewayClient &g) {
        if (call == u"getinfo")
            return g.getinfo(DemoUser, DemoPassword);
        if (call == u"getmsgstatus")
            return g.getmsgstatus(DemoUser, DemoPassword, id);
        if (call == u"getmsgstatusundelivered")
            return g.getmsgstatusundelivered(DemoUser, DemoPassword, id);
        return g.getmsgstatustodate(DemoUser, DemoPassword, QStringLiteral("2024-03-01"), QStringLiteral("2024-03-31"));
    };
    const QString reply = request(gateway);
    const auto log = m_sim.log();
    // Exactly one POST per call, to the variant's path with the expected body; the client returns
    // the simulator's reply body verbatim.
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].path, path);
    QCOMPARE(log[0].body, body);
    QCOMPARE(reply, log[0].replyBody); // unchanged, whatever it says

    // An error page is handed back as it came; no reply at all is "-1".
    m_sim.addSwitch({QStringLiteral("gateway"), -1, QStringLiteral("html500"), QString(), 200, 1});
    QCOMPARE(request(gateway), QString::fromLatin1(ProviderSimulator::Html500Page));
    m_sim.addSwitch({QStringLiteral("gateway"), -1, QStringLiteral("drop"), QString(), 200, 1});
    QCOMPARE(request(gateway), QStringLiteral("-1"));
}

void TestGatewayShared::emptyBasketPostsNothing_data()
{
    addVariants();
    // Path is left empty because neither row sends anything.
    QTest::newRow("textoria") << "textoria" << "";
    QTest::newRow("pellora") << "pellora" << "";
}

void TestGatewayShared::emptyBasketPostsNothing()
{
    QFETCH(QString, variant);
    GatewayClient gateway = client(variant);
    // An empty basket answers "-2" without a request. The second send shows that clearsmsbasket
    // brings a filled basket back to that state.
    QCOMPARE(gateway.sendsms(DemoUser, DemoPassword, QString(), QString()), QStringLiteral("-2"));
    QVERIFY(gateway.addtosmsbasket(QStringLiteral("a"), QStringLiteral("5321112233")));
    gateway.clearsmsbasket();
    QCOMPARE(gateway.sendsms(DemoUser, DemoPassword, QString(), QString()), QStringLiteral("-2"));
    // Neither send reached the simulator.
    QVERIFY(m_sim.log().isEmpty());
}

void TestGatewayShared::basketLimits_data()
{
    addVariants();
    QTest::addColumn<int>("textLength");
    QTest::addColumn<int>("numberLength");
    QTest::addColumn<bool>("taken");
    // Text rows probe each variant's own bound (for 160: 160 taken, 161 refused); number rows
    // probe 20 and 21 digits, the same for both variants.
    for (const auto &[variant, max] : {std::pair{QStringLiteral("textoria"), 1000}, std::pair{QStringLiteral("pellora"), 160}}) {
        const QByteArray v = variant.toLatin1();
        QTest::newRow(v + "-textAtLimit") << variant << "" << max << 10 << true;
        QTest::newRow(v + "-textOverLimit") << variant << "" << max + 1 << 10 << false;
        QTest::newRow(v + "-number20") << variant << "" << 10 << 20 << true;
        QTest::newRow(v + "-number21") << variant << "" << 10 << 21 << false;
        // A zero-length text and number are still taken.
        QTest::newRow(v + "-empty") << variant << "" << 0 << 0 << true;
    }
}

void TestGatewayShared::basketLimits()
{
    QFETCH(QString, variant);
    QFETCH(int, textLength);
    QFETCH(int, numberLength);
    QFETCH(bool, taken);
    GatewayClient gateway = client(variant);
    // A first pair goes in beforehand so that a refused second pair can be seen to leave one
    // entry, not zero.
    QVERIFY(gateway.addtosmsbasket(QStringLiteral("önce"), QStringLiteral("5321112233")));
    QString error;
    // Each 'ş' is one QChar, so the bound counts characters; error is filled only when the pair is
    // refused.
    QCOMPARE(gateway.addtosmsbasket(QString(textLength, QChar(u'ş')), QString(numberLength, QLatin1Char('5')), &error),
             taken);
    QCOMPARE(error.isEmpty(), taken);
    // A refused pair leaves nothing behind; nothing is ever cut.
    QCOMPARE(gateway.SmsBasket().totalCount(), taken ? 2 : 1);
    // Row 1, column 0 holds the added text, and its length shows an accepted text is stored uncut.
    if (taken)
        QCOMPARE(gateway.SmsBasket().sourceValue(1, 0).toString().size(), textLength);
}

void TestGatewayShared::basketAfterSend_data()
{
    addVariants();
    QTest::addColumn<QString>("kind"); // simulator switch; "" = the real answer
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("left");
    for (const QString &variant : {QStringLiteral("textoria"), QStringLiteral("pellora")}) {
        const QByteArray v = variant.toLatin1();
        // "ID" means the reply need only start with "ID "; every row expects the basket emptied,
        // whatever the answer.
        QTest::newRow(v + "-accepted") << variant << "" << "" << "ID" << 0;
        // A reply is a reply even when it refuses or reads "-1": the gateway had the package.
        QTest::newRow(v + "-refused") << variant << "" << "reply:01" << "01" << 0;
        QTest::newRow(v + "-minusOne") << variant << "" << "reply:-1" << "-1" << 0;
        QTest::newRow(v + "-errorPage") << variant << "" << "html500"
                                        << QString::fromLatin1(ProviderSimulator::Html500Page) << 0;
        // Sent without a reply: it may have gone, so this basket never goes again.
        QTest::newRow(v + "-noReply") << variant << "" << "drop" << "-1" << 0;
    }
}

void TestGatewayShared::basketAfterSend()
{
    QFETCH(QString, variant);
    QFETCH(QString, kind);
    QFETCH(QString, reply);
    QFETCH(int, left);
    // kind is name:argument, so "reply:01" gives switch "reply" with "01"; "html500" and "drop"
    // have no colon and get an empty argument.
    if (!kind.isEmpty()) {
        const QString name = kind.section(QLatin1Char(':'), 0, 0);
        m_sim.addSwitch({QStringLiteral("gateway"), 1, name, kind.section(QLatin1Char(':'), 1), 200, 1});
    }
    GatewayClient gateway = client(variant);
    QVERIFY(gateway.addtosmsbasket(QStringLiteral("a"), QStringLiteral("5321112233")));
    QVERIFY(gateway.addtosmsbasket(QStringLiteral("b"), QStringLiteral("5332223344")));
    const QString got = gateway.sendsms(DemoUser, DemoPassword, QStringLiteral("DEMO"), QString());
    if (reply == u"ID")
        QVERIFY2(got.startsWith(QLatin1String("ID ")), qPrintable(got));
    else
        QCOMPARE(got, reply);
    QCOMPARE(gateway.SmsBasket().totalCount(), left);
    QCOMPARE(m_sim.log().size(), 1);
    // Two one-letter texts go as action 1, unlike the long-text basket below, which goes as 41.
    QCOMPARE(m_sim.log().constFirst().parsed.value(QStringLiteral("action")).toInt(), 1);
}

void TestGatewayShared::longTextsGoWhole()
{
    // A short text after a long one: the whole basket goes as action 41, no text cut.
    GatewayClient gateway = client(QStringLiteral("textoria"));
    // 400 characters fits this variant's 1000 bound yet is long enough to make sendAction return
    // 41.
    const QString longText = QString(400, QLatin1Char('u'));
    QVERIFY(gateway.addtosmsbasket(longText, QStringLiteral("5321112233")));
    QVERIFY(gateway.addtosmsbasket(QStringLiteral("kısa"), QStringLiteral("5332223344")));
    // The action is decided from the basket's contents before anything is sent.
    QCOMPARE(gateway.sendAction(), 41);
    QVERIFY(gateway.sendsms(DemoUser, DemoPassword, QStringLiteral("DEMO"), QString()).startsWith(QLatin1String("ID ")));
    const auto parsed = m_sim.log().constFirst().parsed;
    QCOMPARE(parsed.value(QStringLiteral("action")).toInt(), 41);
    const auto messages = parsed.value(QStringLiteral("messages")).toArray();
    // Texts keep their insertion order, and the 400-character one arrives whole.
    QCOMPARE(messages.at(0).toObject().value(QStringLiteral("text")).toString(), longText);
    QCOMPARE(messages.at(1).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("kısa"));
    QCOMPARE(gateway.sendAction(), 1); // an emptied basket starts over
}

QTEST_GUILESS_MAIN(TestGatewayShared)
#include "tst_gatewayshared.moc"

// The simulated gateway's report fixtures: generated packages (in-process and
// over the control interface) and the switches that bend delivery reports.
#include "provider-sim/providersimulator.h"
#include "provider-sim/simgateway.h"

#include "core/net/httptransport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Replaces the base URL's path with `path` and posts `body` with a 10-second timeout. The tests
// read the result's status, body and delivered flag.
HttpResult post(const QUrl &base, const QString &path, const QByteArray &body, const QByteArray &type)
{
    QUrl u = base;
    u.setPath(path);
    HttpTransport t;
    t.setTimeoutMs(10000);
    return t.post(u, body, type);
}

// A report request for package `id`, sent with the demo account's login and Action 11. Every
// report the tests read is fetched through this body.
QByteArray statusRequest(const QString &id)
{
    return "<MainReportRoot><UserName>demo-DEMO01</UserName><PassWord>demo123</PassWord><Action>11</Action><MsgID>"
           + id.toUtf8() + "</MsgID></MainReportRoot>";
}

} // namespace

// Each slot starts its own ProviderSimulator, so no package, switch or log entry carries from one
// test into the next.
class TestSimReports : public QObject
{
    Q_OBJECT

private slots:
    void generatedPackage();
    void packageOverControl();
    void packageControlRefusesBadValues();
    void reportSwitches_data();
    void reportSwitches();
};

void TestSimReports::generatedPackage()
{
    ProviderSimulator sim;
    QVERIFY(sim.start());
    const QString id = sim.service<SimGateway>()->generatePackage(
        QStringLiteral("demo-DEMO01"), QDateTime(QDate(2024, 4, 1), QTime(8, 0)), 100000, QStringLiteral("5320000000"),
        QStringLiteral("Kampanya"));
    QCOMPARE(id, QStringLiteral("100101"));
    const HttpResult r = post(sim.baseUrl(), QStringLiteral("/sms/com.vantrel"), statusRequest(id), "text/xml");
    QVERIFY(r.delivered);
    const QList<QByteArray> lines = r.body.split('\n');
    // The last line also ends in LF, so splitting 100000 lines leaves an empty element after it:
    // 100000 + 1 = 100001.
    QCOMPARE(lines.size(), 100001); // every line ended by LF
    QCOMPARE(lines.first(), QByteArray("100101-1 905320000000 3"));
    // Index 99999 is message 100000. Its number is 5320000000 + 99999 = 5320099999, reported with
    // the 90 prefix.
    QCOMPARE(lines.at(99999), QByteArray("100101-100000 905320099999 0"));
    QCOMPARE(lines.at(5), QByteArray("100101-6 905320000005 5"));
    // Lines run from 24 bytes ("100101-1 905320000000 3\n") to 29 bytes (at "100101-100000 …"), so
    // 100000 lines land between these bounds.
    QVERIFY(r.body.size() > 2700000 && r.body.size() < 3000000);
    QCOMPARE(sim.requestErrorCount(), 0);
}

void TestSimReports::packageOverControl()
{
    ProviderSimulator sim;
    QVERIFY(sim.start());
    const QByteArray in = R"({"account":"demo-DEMO01","sent":"2024-04-01T08:00:00","count":3,)"
                          R"("firstNumber":"5321234565","text":"Merhaba"})";
    // The same kind of package as generatePackage, asked for over the control interface. The reply
    // is JSON whose "id" names the stored package.
    const HttpResult r = post(sim.baseUrl(), QStringLiteral("/_sim/package"), in, "application/json");
    QCOMPARE(r.status, 200);
    const QString id = QJsonDocument::fromJson(r.body).object().value(QStringLiteral("id")).toString();
    const ProviderSimulator::Package *p = sim.package(id);
    QVERIFY(p);
    QCOMPARE(p->messages.size(), 3);
    // Numbers count up from firstNumber, so with a count of 3 from 5321234565 the third is
    // 5321234567.
    QCOMPARE(p->messages.at(2).number, QStringLiteral("5321234567"));
    QCOMPARE(p->messages.at(0).text, QStringLiteral("Merhaba"));
    QCOMPARE(p->sent, QDateTime(QDate(2024, 4, 1), QTime(8, 0)));
    const HttpResult report = post(sim.baseUrl(), QStringLiteral("/sms/com.vantrel"), statusRequest(id), "text/xml");
    QCOMPARE(report.body, QByteArray(id.toUtf8() + "-1 905321234565 5\n" + id.toUtf8() + "-2 905321234566 6\n"
                                     + id.toUtf8() + "-3 905321234567 2\n"));
}

void TestSimReports::packageControlRefusesBadValues()
{
    ProviderSimulator sim;
    QVERIFY(sim.start());
    // Each body is wrong in one field: an unknown account, an unreadable sent time, a count of 0,
    // or a first number starting with 4.
    for (const QByteArray &in : {QByteArray(R"({"account":"nobody","sent":"2024-04-01T08:00:00","count":3,"firstNumber":"5321234565"})"),
                                 QByteArray(R"({"account":"demo-DEMO01","sent":"x","count":3,"firstNumber":"5321234565"})"),
                                 QByteArray(R"({"account":"demo-DEMO01","sent":"2024-04-01T08:00:00","count":0,"firstNumber":"5321234565"})"),
                                 QByteArray(R"({"account":"demo-DEMO01","sent":"2024-04-01T08:00:00","count":3,"firstNumber":"4321234565"})")}) {
        QCOMPARE(post(sim.baseUrl(), QStringLiteral("/_sim/package"), in, "application/json").status, 400);
    }
}

void TestSimReports::reportSwitches_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("body");
    // The unbent report of package 100002 is two lines, both with status 3. Each row bends only
    // its second line, except nationalNumbers, which drops the 90 prefix from both.
    const QByteArray head = "100002-1 905321234560 3\n";
    QTest::newRow("noFinalLF") << "noFinalLF" << head + "100002-2 905551112233 3";
    QTest::newRow("twoFields") << "twoFields" << head + "100002-2 905551112233\n";
    QTest::newRow("nonNumericStatus") << "nonNumericStatus" << head + "100002-2 905551112233 x\n";
    QTest::newRow("status13") << "status13" << head + "100002-2 905551112233 13\n";
    QTest::newRow("nationalNumbers") << "nationalNumbers"
                                     << QByteArray("100002-1 5321234560 3\n100002-2 5551112233 3\n");
}

void TestSimReports::reportSwitches()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, body);
    ProviderSimulator sim;
    QVERIFY(sim.start());
    // The switch is aimed at the gateway's Action 11, the report request that statusRequest
    // builds.
    const QByteArray sw = R"({"service":"gateway","action":11,"switch":")" + kind.toUtf8() + R"("})";
    QCOMPARE(post(sim.baseUrl(), QStringLiteral("/_sim/switch"), sw, "application/json").status, 200);
    const HttpResult r =
        post(sim.baseUrl(), QStringLiteral("/sms/com.vantrel"), statusRequest(QStringLiteral("100002")), "text/xml");
    QCOMPARE(r.body, body);
    // The log's last entry is the report just fetched, and it records which switch bent it.
    QCOMPARE(sim.log().last().switchApplied, kind);
    // Once only.
    const HttpResult again =
        post(sim.baseUrl(), QStringLiteral("/sms/com.vantrel"), statusRequest(QStringLiteral("100002")), "text/xml");
    // The switch is used up by one report, so this second request gets the unbent body.
    QCOMPARE(again.body, QByteArray("100002-1 905321234560 3\n100002-2 905551112233 3\n"));
}

QTEST_GUILESS_MAIN(TestSimReports)
#include "tst_simreports.moc"

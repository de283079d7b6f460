// The simulated provider's own guards: passwords masked in the log whatever form
// the XML takes, the request size limit, the bounded log, the "refused" switch,
// and the demo program's version answer.
#include "provider-sim/providersimulator.h"
#include "support/signwaits.h"
#include "provider-sim/simxml.h"

#include "core/net/httptransport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Sends one POST and waits for its answer, using a fresh HttpTransport with a 5000 ms timeout per
// call. The path may carry a query, so it is split at the first '?' to keep the query out of the
// URL path: "/getClientConfig.asp?Action=3&Company=DEMO01" becomes path "/getClientConfig.asp" and
// query "Action=3&Company=DEMO01". Without a '?', only the path is set and the base URL's query is
// left as it is.
HttpResult post(const QUrl &base, const QString &path, const QByteArray &body,
                const QByteArray &type = "text/xml; charset=utf-8")
{
    QUrl u = base;
    const qsizetype q = path.indexOf(QLatin1Char('?'));
    u.setPath(q < 0 ? path : path.left(q));
    if (q >= 0)
        u.setQuery(path.mid(q + 1));
    HttpTransport t;
    t.setTimeoutMs(5000);
    return t.post(u, body, type);
}

const QByteArray AccountInfo = "<MainReportRoot><UserName>demo-DEMO01</UserName><PassWord>demo123</PassWord>"
                               "<Action>4</Action></MainReportRoot>";

} // namespace

// QtTest runs each private slot as one test; a slot ending in _data supplies the rows for the slot
// of the same name.
class TestProviderSim : public QObject
{
    Q_OBJECT

private slots:
    void masksPasswords_data();
    void masksPasswords();
    void logShowsNoPassword();
    void requestOverTheLimitIsRefused();
    void logKeepsTheLatestEntries();
    void refusedWithBadPauseKeepsListening_data();
    void refusedWithBadPauseKeepsListening();
    void refusedReopens();
    void endlessSwitchesKeepTheListenerAnswering();
    void dropEveryAndCutWithholdTheReply();
    void demoAnswersTheCurrentVersion();
    void inboundKeepUnreadAndEcho();
    void inboundRenderings_data();
    void inboundRenderings();
};

// Each row pairs a raw request body with the text the log must show for it.
void TestProviderSim::masksPasswords_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("logged");

    QTest::newRow("element") << "<R><UserName>u</UserName><PassWord>gizli</PassWord></R>"
                             << "<R><UserName>u</UserName><PassWord>***</PassWord></R>";
    // The masking keeps the blank inside the end tag rather than normalising it.
    QTest::newRow("blankInEndTag") << "<R><PassWord>gizli</PassWord ></R>" << "<R><PassWord>***</PassWord ></R>";
    // Element names are matched without regard to case, and every such element in the body is
    // masked, not only the first.
    QTest::newRow("otherCase") << "<R><password>gizli</password><PASSWORD>x</PASSWORD></R>"
                               << "<R><password>***</password><PASSWORD>***</PASSWORD></R>";
    QTest::newRow("attribute") << "<R user=\"u\" password=\"gizli\"/>" << "<R user=\"u\" password=\"***\"/>";
    // The Password attribute is masked despite the blanks around '=', the single quotes and a
    // double quote inside its value. The text "password=\"b\"" lies inside the value of attribute
    // a, so it is left alone.
    QTest::newRow("attributeSingleQuotesBlanks") << "<R Password = 'giz\"li' a='password=\"b\"'/>"
                                                 << "<R Password = '***' a='password=\"b\"'/>";
    QTest::newRow("namespaced") << "<s:R xmlns:s=\"urn:x\"><s:PassWord>gizli</s:PassWord></s:R>"
                                << "<s:R xmlns:s=\"urn:x\"><s:PassWord>***</s:PassWord></s:R>";
    // CDATA and entity content is replaced as a whole by a single "***".
    QTest::newRow("cdataAndEntities") << "<R><PassWord><![CDATA[a<b]]>&amp;c</PassWord></R>"
                                      << "<R><PassWord>***</PassWord></R>";
    // A self-closed element has no content, so it stays as written; the empty pair still gets
    // "***".
    QTest::newRow("emptyElement") << "<R><PassWord/><PassWord></PassWord></R>" << "<R><PassWord/><PassWord>***</PassWord></R>";
    QTest::newRow("notXmlNoPassword") << "0" << "0";
    // When the body cannot be parsed, the whole body is replaced by a note giving its length: the
    // body here is 3+10+5+11+3 = 32 characters.
    QTest::newRow("brokenXmlWithPassword") << "<R><PassWord>gizli</PassWord><R>"
                                           << "*** (not well-formed XML, 32 characters)";
}

// Calls SimXml::maskPasswords directly, with no server involved.
void TestProviderSim::masksPasswords()
{
    QFETCH(QString, body);
    QFETCH(QString, logged);
    QCOMPARE(SimXml::maskPasswords(body), logged);
}

// Sends the password through the running server, so the masking is checked on the stored log entry
// as well as in SimXml.
void TestProviderSim::logShowsNoPassword()
{
    ProviderSimulator sim;
    QVERIFY(sim.start());
    // An attribute and a blank in the end tag: refused by the gateway, logged masked.
    const QByteArray body = "<MainReportRoot><UserName>demo-DEMO01</UserName><PassWord>demo123</PassWord ><Key password=\"demo123\"/>"
                            "<Action>4</Action></MainReportRoot>";
    // Only a delivered answer is required; the status is not checked because the gateway refuses
    // this body.
    QVERIFY(post(sim.baseUrl(), QStringLiteral("/sms/com.vantrel"), body).delivered);
    QCOMPARE(sim.log().size(), 1);
    // The raw body is printed on failure so the unmasked spot can be seen.
    QVERIFY2(!sim.log().constFirst().body.contains(QLatin1String("demo123")), qPrintable(sim.log().constFirst().body));
}

// The X element alone holds 1000 bytes, so the body is over the 1000-byte limit whatever the rest
// of the request holds.
void TestProviderSim::requestOverTheLimitIsRefused()
{
    ProviderSimulator sim;
    sim.setRequestLimit(1000);
    QVERIFY(sim.start());
    const QByteArray big = "<MainReportRoot><UserName>demo-DEMO01</UserName><PassWord>demo123</PassWord><Action>4"
                           "</Action><X>" + QByteArray(1000, 'x') + "</X></MainReportRoot>";
    const HttpResult refused = post(sim.baseUrl(), QStringLiteral("/sms/com.vantrel"), big);
    QVERIFY(refused.delivered);
    QCOMPARE(refused.status, 413);
    // The refused request still gets a log entry, with the error and without the body.
    const ProviderSimulator::LogEntry e = sim.log().constLast();
    QCOMPARE(e.requestError, QStringLiteral("request body over the limit"));
    QVERIFY(!e.body.contains(QLatin1String("xxxx"))); // not kept
    QVERIFY(e.parsed.isEmpty());                       // not read by the gateway

    // The limit refuses only the oversized request; a normal request on the same server is
    // answered afterwards.
    const HttpResult ok = post(sim.baseUrl(), QStringLiteral("/sms/com.vantrel"), AccountInfo);
    QCOMPARE(ok.status, 200);
    QCOMPARE(ok.body, QByteArray("1500\nDEMO\nFIRMA\n"));
}

// With a limit of 3 and 5 requests, the oldest two entries are dropped. The seq numbers start at 1
// and are not renumbered on drop, so the log holds 3, 4 and 5.
void TestProviderSim::logKeepsTheLatestEntries()
{
    ProviderSimulator sim;
    sim.setLogLimit(3);
    QVERIFY(sim.start());
    for (int i = 0; i < 5; ++i)
        QVERIFY(post(sim.baseUrl(), QStringLiteral("/sms/com.vantrel"), AccountInfo).delivered);
    QList<int> seqs;
    for (const auto &e : sim.log())
        seqs << e.seq;
    QCOMPARE(seqs, (QList<int>{3, 4, 5}));
}

// Pause values the refused switch must reject: a negative number, a JSON string and a value too
// large to accept.
void TestProviderSim::refusedWithBadPauseKeepsListening_data()
{
    QTest::addColumn<QByteArray>("param");
    QTest::newRow("negative") << QByteArray("-5");
    QTest::newRow("notANumber") << QByteArray("\"soon\"");
    QTest::newRow("tooLong") << QByteArray("86400000");
}

// A rejected switch request gets status 400 with a message. The gateway request that follows
// checks that the rejection did not leave the listener closed.
void TestProviderSim::refusedWithBadPauseKeepsListening()
{
    QFETCH(QByteArray, param);
    ProviderSimulator sim;
    QVERIFY(sim.start());
    const HttpResult r = post(sim.baseUrl(), QStringLiteral("/_sim/switch"),
                              "{\"switch\":\"refused\",\"param\":" + param + "}", "application/json");
    QCOMPARE(r.status, 400);
    QVERIFY(r.body.contains("refused takes a pause"));
    // The listener stays open: the next request is answered.
    const HttpResult next = post(sim.baseUrl(), QStringLiteral("/sms/com.vantrel"), AccountInfo);
    // next.error is printed on failure to show why the connection failed.
    QVERIFY2(next.delivered, qPrintable(next.error));
}

// A valid pause closes the listener for a while and then reopens it.
void TestProviderSim::refusedReopens()
{
    ProviderSimulator sim;
    QVERIFY(sim.start());
    QCOMPARE(post(sim.baseUrl(), QStringLiteral("/_sim/switch"), "{\"switch\":\"refused\",\"param\":300}",
                  "application/json")
                 .status,
             200);
    // QTRY re-evaluates the expression and posts a new request on each try. It waits up to 60 s
    // for a request to go undelivered, then up to 60 s for one to be delivered again.
    QTRY_VERIFY_WITH_TIMEOUT(!post(sim.baseUrl(), QStringLiteral("/sms/com.vantrel"), AccountInfo).delivered, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(post(sim.baseUrl(), QStringLiteral("/sms/com.vantrel"), AccountInfo).delivered, 60000);
}

// With "times" 0 a switch does not wear off. Two requests in a row both get the forced reply "01"
// after the delay.
void TestProviderSim::endlessSwitchesKeepTheListenerAnswering()
{
    ProviderSimulator sim;
    QVERIFY(sim.start());
    const auto control = [&](const QByteArray &json) {
        return post(sim.baseUrl(), QStringLiteral("/_sim/switch"), json, "application/json").status;
    };
    // Switches without end: every gateway request is held a moment and refused.
    QCOMPARE(control(R"({"switch":"delay","param":100,"times":0,"service":"gateway"})"), 200);
    QCOMPARE(control(R"({"switch":"reply","param":"01","times":0,"service":"gateway"})"), 200);
    for (int i = 0; i < 2; ++i) {
        const HttpResult r = post(sim.baseUrl(), QStringLiteral("/sms/com.vantrel"), AccountInfo);
        QVERIFY2(r.delivered, qPrintable(r.error));
        QCOMPARE(r.body, QByteArray("01"));
    }
    // A gateway that never answers: the control requests are still answered meanwhile.
    sim.clearSwitches();
    QCOMPARE(control(R"({"switch":"delay","param":600000,"times":0,"service":"gateway"})"), 200);
    HttpTransport quick;
    quick.setTimeoutMs(300);
    QUrl gateway = sim.baseUrl();
    gateway.setPath(QStringLiteral("/sms/com.vantrel"));
    // The 300 ms client timeout ends long before the 600000 delay. The request was sent, but no
    // answer arrives.
    const HttpResult held = quick.post(gateway, AccountInfo, "text/xml; charset=utf-8");
    QVERIFY(!held.delivered);
    QVERIFY(held.requestSent);
    // While the gateway request is still held, a control request is answered at once, so one held
    // reply does not block the server.
    QCOMPARE(control(R"({"switch":"empty","times":1,"service":"config"})"), 200);
}

// dropEvery n withholds the reply of every n-th request and lets the others
// through; cut sends half the announced body. Both act after the request was
// handled, as a reply lost on its way would.
void TestProviderSim::dropEveryAndCutWithholdTheReply()
{
    // Each test starts its own simulator, so switches and the log do not carry over between tests.
    ProviderSimulator sim;
    QVERIFY(sim.start());
    const auto control = [&](const QByteArray &json) {
        return post(sim.baseUrl(), QStringLiteral("/_sim/switch"), json, "application/json").status;
    };
    // With dropEvery 3, the 3rd and 6th requests (indices 2 and 5) go unanswered and the rest are
    // answered.
    QCOMPARE(control(R"({"switch":"dropEvery","param":"3","times":0,"service":"gateway"})"), 200);
    QList<bool> answered;
    for (int i = 0; i < 6; ++i)
        answered << post(sim.baseUrl(), QStringLiteral("/sms/com.vantrel"), AccountInfo).delivered;
    QCOMPARE(answered, QList<bool>({true, true, false, true, true, false}));
    // All six requests are logged, because the drop happens after handling. Only the dropped
    // entries name the switch that acted.
    QCOMPARE(sim.log().size(), 6);
    QCOMPARE(sim.log().at(2).switchApplied, QStringLiteral("dropEvery"));
    QVERIFY(sim.log().at(1).switchApplied.isEmpty());

    sim.clearSwitches();
    // The cut switch is set before the account and the message exist. It acts on the next inbound
    // request.
    QCOMPARE(control(R"({"switch":"cut","service":"inbound"})"), 200);
    sim.setInboundAccount(QStringLiteral("gelen"), QStringLiteral("g"));
    sim.queueInbound(QStringLiteral("gelen"), QStringLiteral("905321234567"), QStringLiteral("merhaba"));
    const QByteArray unread = "<GathrixMain><UserName>gelen</UserName><PassWord>g</PassWord><Action>0</Action>"
                              "<List>REC UNREAD</List></GathrixMain>";
    // The request reached the server, but the cut reply cannot be read as a complete answer.
    const HttpResult cut = post(sim.baseUrl(), QStringLiteral("/xmlapi.aspx"), unread);
    QVERIFY(!cut.delivered);
    QVERIFY(cut.requestSent);
    // The service marked the message read all the same: "REC READ" lists it.
    const HttpResult read = post(sim.baseUrl(), QStringLiteral("/xmlapi.aspx"),
                                 QByteArray(unread).replace("REC UNREAD", "REC READ"));
    QVERIFY(read.delivered);
    QVERIFY(read.body.contains("merhaba"));
}

// Runs the simulator program as a separate process in demo mode. Port 0 lets the system choose the
// port, which is read back from the first output line "listening on <url>".
void TestProviderSim::demoAnswersTheCurrentVersion()
{
    // The demo program: the version check of the demo client code names the
    // version its branding gives, so the demo login is not asked to update.
    QProcess sim;
    sim.start(QStringLiteral(PROVIDER_SIM_PROGRAM), {QStringLiteral("--demo"), QStringLiteral("--port"), QStringLiteral("0")});
    QVERIFY(sim.waitForStarted());
    // Waits up to 60 s for the program to print its first line.
    QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine(), 60000);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("listening on (\\S+)")).match(QString::fromUtf8(sim.readLine()));
    QVERIFY(m.hasMatch());
    const QUrl base(m.captured(1));
    const HttpResult branding = post(base, QStringLiteral("/getClientConfig.asp?Action=0&Company=DEMO01"), "0");
    const HttpResult version = post(base, QStringLiteral("/getClientConfig.asp?Action=3&Company=DEMO01"), "0");
    // The process is stopped once both answers have been read, before any check can return from
    // the test.
    sim.kill();
    sim.waitForFinished();
    QVERIFY(branding.body.contains("<Version>3.5</Version>"));
    QCOMPARE(version.body, QByteArray("3.5"));

    // The fixtures the tests start from still offer an update.
    ProviderSimulator fixtures;
    QVERIFY(fixtures.start());
    QCOMPARE(post(fixtures.baseUrl(), QStringLiteral("/getClientConfig.asp?Action=3&Company=DEMO01"), "0").body,
             QByteArray("3.6"));
}

// Accounts, inbound messages and switches are set through the /_sim/ control endpoints over HTTP,
// not through method calls.
void TestProviderSim::inboundKeepUnreadAndEcho()
{
    ProviderSimulator sim;
    QVERIFY(sim.start());
    auto control = [&](const QString &path, const QByteArray &json) {
        return post(sim.baseUrl(), path, json, "application/json").status;
    };
    const QByteArray unread = "<GathrixMain><UserName>u</UserName><PassWord>p</PassWord><Action>0</Action>"
                              "<List>REC UNREAD</List></GathrixMain>";
    auto list = [&] { return QString::fromUtf8(post(sim.baseUrl(), QStringLiteral("/xmlapi.aspx"), unread).body); };

    QCOMPARE(control(QStringLiteral("/_sim/account"), R"({"kind":"inbound","user":"u","password":"p"})"), 200);
    QCOMPARE(control(QStringLiteral("/_sim/inbound/keepunread"), R"({"on":true})"), 200);
    QCOMPARE(control(QStringLiteral("/_sim/inbound"), R"({"user":"u","gsmno":"5321111111","msgbody":"a"})"), 200);
    // Listed and still unread: the next list has it again, with the same id.
    const QString first = list();
    QVERIFY2(first.contains(QLatin1String("<msgbody>a</msgbody>")), qPrintable(first));
    // With keepunread on, listing does not mark the message read, so a repeated list returns the
    // identical text, ids included.
    QCOMPARE(list(), first);
    QCOMPARE(control(QStringLiteral("/_sim/inbound/keepunread"), R"({"on":false})"), 200);
    // With keepunread off, this list still shows the message, because it was still unread, and it
    // marks the message read. The list after it is empty, which the service answers with "ok 08".
    QCOMPARE(list(), first);
    QCOMPARE(list(), QStringLiteral("ok 08"));

    // Every SMS the gateway takes for the echo number comes back from it.
    QCOMPARE(control(QStringLiteral("/_sim/inbound/echo"), R"({"number":"5329998877","user":"u"})"), 200);
    // Sends two messages in one request, one to the echo number and one to another number.
    const QByteArray send = "<MainmsgBody><UserName>demo-DEMO01</UserName><PassWord>demo123</PassWord><Action>1</Action>"
                            "<Messages><Message><Mesgbody>yankı</Mesgbody><Number>5329998877</Number></Message>"
                            "<Message><Mesgbody>başka</Mesgbody><Number>5321111111</Number></Message></Messages>"
                            "<Originator></Originator><SDate></SDate></MainmsgBody>";
    const HttpResult sent = post(sim.baseUrl(), QStringLiteral("/sms/com.vantrel"), send);
    QVERIFY2(sent.body.startsWith("ID "), sent.body.constData());
    const QString echoed = list();
    // Only the message to the echo number comes back into user u's unread list; the other is not
    // echoed.
    QVERIFY2(echoed.contains(QStringLiteral("<gsmno>5329998877</gsmno><msgbody>yankı</msgbody>")), qPrintable(echoed));
    QVERIFY(!echoed.contains(QStringLiteral("başka")));
}

// The three messages are dated so that the first arrives just before midnight and the other two on
// the next day. This lets per-day renumbering and reformatting be seen across a day boundary.
void TestProviderSim::inboundRenderings_data()
{
    QTest::addColumn<QStringList>("switches"); // on "REC READ", until cleared
    // The read list's three messages, one per line: id|gsmno|msgbody|date ("-": none).
    QTest::addColumn<QStringList>("read");
    const QString a = QStringLiteral("905321111111|a|");
    const QString b = QStringLiteral("905322222222|b|");
    const QString c = QStringLiteral("905323333333|c|");
    QTest::addRow("asWritten") << QStringList{}
                               << QStringList{"7001|" + a + "05.03.2026 23:59:30", "7002|" + b + "06.03.2026 00:00:10",
                                              "7003|" + c + "06.03.2026 09:00:00"};
    QTest::addRow("datesAbsent") << QStringList{"datesAbsent"}
                                 << QStringList{"7001|" + a + "-", "7002|" + b + "-", "7003|" + c + "-"};
    QTest::addRow("datesReformatted") << QStringList{"datesReformatted"}
                                      << QStringList{"7001|" + a + "2026-03-05T23:59", "7002|" + b + "2026-03-06T00:00",
                                                     "7003|" + c + "2026-03-06T09:00"};
    // Restamping gives every message the simulator's clock at the time of listing, which setNow
    // sets to 10:00 on the second day.
    QTest::addRow("datesRestamped") << QStringList{"datesRestamped"}
                                    << QStringList{"7001|" + a + "06.03.2026 10:00:00", "7002|" + b + "06.03.2026 10:00:00",
                                                   "7003|" + c + "06.03.2026 10:00:00"};
    // Numbered per day: the day's first message is 1, another day's first message too.
    QTest::addRow("idsRenumbered") << QStringList{"idsRenumbered"}
                                   << QStringList{"1|" + a + "05.03.2026 23:59:30", "1|" + b + "06.03.2026 00:00:10",
                                                  "2|" + c + "06.03.2026 09:00:00"};
    QTest::addRow("idsAbsent") << QStringList{"idsAbsent"}
                               << QStringList{"-|" + a + "05.03.2026 23:59:30", "-|" + b + "06.03.2026 00:00:10",
                                              "-|" + c + "06.03.2026 09:00:00"};
    // Two switches act together: ids renumbered per day and dates restamped.
    QTest::addRow("idsRenumberedDatesRestamped")
        << QStringList{"idsRenumbered", "datesRestamped"}
        << QStringList{"1|" + a + "06.03.2026 10:00:00", "1|" + b + "06.03.2026 10:00:00", "2|" + c + "06.03.2026 10:00:00"};
}

// The read list written as the switches say, over HTTP; the unread list beside it
// as the service writes it, and the read list as written once they are cleared.
void TestProviderSim::inboundRenderings()
{
    QFETCH(QStringList, switches);
    QFETCH(QStringList, read);
    ProviderSimulator sim;
    sim.clearState(); // the ids from 7001
    QVERIFY(sim.start());
    const auto control = [&](const QString &path, const QByteArray &json) {
        return post(sim.baseUrl(), path, json, "application/json").status;
    };
    QCOMPARE(control(QStringLiteral("/_sim/account"), R"({"kind":"inbound","user":"u","password":"p"})"), 200);
    const QStringList senders{"905321111111", "905322222222", "905323333333"};
    const QList<QDateTime> when{QDateTime(QDate(2026, 3, 5), QTime(23, 59, 30)), QDateTime(QDate(2026, 3, 6), QTime(0, 0, 10)),
                                QDateTime(QDate(2026, 3, 6), QTime(9, 0))};
    for (int i = 0; i < 3; ++i) {
        // Each message takes its date from the simulator clock at the moment it is queued.
        sim.setNow(when.at(i));
        QCOMPARE(control(QStringLiteral("/_sim/inbound"),
                         QStringLiteral(R"({"user":"u","gsmno":"%1","msgbody":"%2"})")
                             .arg(senders.at(i), QString(QLatin1Char('a' + i)))
                             .toUtf8()),
                 200);
    }
    // The listing time, which datesRestamped writes into every message.
    sim.setNow(QDateTime(QDate(2026, 3, 6), QTime(10, 0)));
    const QByteArray unread = "<GathrixMain><UserName>u</UserName><PassWord>p</PassWord><Action>0</Action>"
                              "<List>REC UNREAD</List></GathrixMain>";
    const QByteArray readList = QByteArray(unread).replace("REC UNREAD", "REC READ");
    // Each switch is sent with action 1, so it acts only on "REC READ" lists, and with times 0, so
    // it stays until cleared.
    for (const QString &kind : switches)
        QCOMPARE(control(QStringLiteral("/_sim/switch"),
                         QStringLiteral(R"({"service":"inbound","action":1,"switch":"%1","times":0})").arg(kind).toUtf8()),
                 200);
    // The messages of a list, as the lines of the table.
    const auto lines = [](const QByteArray &body) {
        QStringList out;
        static const QRegularExpression message(QStringLiteral("<message>(.*?)</message>"));
        static const QRegularExpression field(QStringLiteral("<(id|gsmno|msgbody|date)>([^<]*)</"));
        for (auto m = message.globalMatch(QString::fromUtf8(body)); m.hasNext();) {
            QHash<QString, QString> f;
            for (auto g = field.globalMatch(m.next().captured(1)); g.hasNext();) {
                const auto one = g.next();
                f.insert(one.captured(1), one.captured(2));
            }
            out << QStringList{f.value(QStringLiteral("id"), QStringLiteral("-")), f.value(QStringLiteral("gsmno")),
                               f.value(QStringLiteral("msgbody")), f.value(QStringLiteral("date"), QStringLiteral("-"))}
                       .join(QLatin1Char('|'));
        }
        return out;
    };
    const QStringList asWritten{"7001|905321111111|a|05.03.2026 23:59:30", "7002|905322222222|b|06.03.2026 00:00:10",
                                "7003|905323333333|c|06.03.2026 09:00:00"};
    // The unread list is not touched by the switches and lists all three messages as stored.
    // Listing them also marks them read, which fills the read list that follows.
    QCOMPARE(lines(post(sim.baseUrl(), QStringLiteral("/xmlapi.aspx"), unread).body), asWritten);
    QCOMPARE(lines(post(sim.baseUrl(), QStringLiteral("/xmlapi.aspx"), readList).body), read);
    // The last log entry names the switches that acted, joined by commas in the order they were
    // set.
    QCOMPARE(sim.log().last().switchApplied, switches.join(QLatin1Char(',')));
    // A switch request naming no switch is rejected with status 400.
    QCOMPARE(control(QStringLiteral("/_sim/switch"), "{}"), 400); // no such switch
    sim.clearSwitches();
    // After the switches are cleared, the same read list is written as stored again.
    QCOMPARE(lines(post(sim.baseUrl(), QStringLiteral("/xmlapi.aspx"), readList).body), asWritten);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestProviderSim)
#include "tst_providersim.moc"

// The real program's sends and receipts when it is killed, stopped or left
// without a reply: every send on record before it leaves, no request after a
// stop, nothing received lost.
#include "pelloraprocessfixture.h"
#include "support/childsignal.h"
#include "support/signwaits.h"

#include "core/db/database.h"
#include "core/db/sqlutil.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

class TestPelloraSends : public PelloraProcessFixture
{
    Q_OBJECT

private slots:
    void init() { setUpFolder(); }
    void cleanup() { tearDownFolder(); }
    void killedWhileARequestIsHeldLeavesItOnRecord_data();
    void killedWhileARequestIsHeldLeavesItOnRecord();
    void terminationWithMixedDueWorkStartsNoRequest_data();
    void terminationWithMixedDueWorkStartsNoRequest();
    void pollWhoseReplyIsLostIsMadeGood_data();
    void pollWhoseReplyIsLostIsMadeGood();
};

// Killed while the gateway holds the request of each kind: started again, nothing
// goes twice, the request has its log row without package id (the report page
// lists it), and one notice names its kind, number and moment.
void TestPelloraSends::killedWhileARequestIsHeldLeavesItOnRecord_data()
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

void TestPelloraSends::killedWhileARequestIsHeldLeavesItOnRecord()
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
        QCOMPARE(signalChild(service, SIGKILL), 0);
        QVERIFY(finished.wait(10000));
    }
    sim.clearSwitches();
    QCOMPARE(count(QStringLiteral("GidenMesaj WHERE msgid = ''")), 1);

    QProcess service;
    QVERIFY(startFast(service, sim, start));
    QTRY_VERIFY_WITH_TIMEOUT(notices().contains(QStringLiteral("program durdu")), 10000);
    // The job has run again: the reminder is marked sent unsent, the day's greetings
    // are through; a few more polls give every job its chance to send it again.
    if (kind == QLatin1String("agenda"))
        QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("Ajanda WHERE status = '1'")), 1, 60000);
    else if (kind != QLatin1String("reply"))
        QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("OtoMesaj")), 1, 60000);
    QVERIFY(waitForPolls(sim, 4));
    QCOMPARE(requests(sim, QStringLiteral("gateway")), 1);
    QCOMPARE(count(QStringLiteral("GidenMesaj")), 1);
    QCOMPARE(count(QStringLiteral("GidenMesaj WHERE msgid = ''")), 1);
    QCOMPARE(count(QStringLiteral("PelloraSend")), 0);
    const QString text = notices();
    QCOMPARE(text.count(QStringLiteral("program durdu")), 1);
    const QString line = text.mid(text.indexOf(QStringLiteral("program durdu")) - 60, 200);
    QVERIFY2(text.contains(said + QStringLiteral(" gönderilirken program durdu (02.03.2026 10:00")), qPrintable(text));
    QVERIFY2(line.contains(QStringLiteral("1 numara: ") + number), qPrintable(line));
    if (kind == QLatin1String("reply"))
        QCOMPARE(count(QStringLiteral("int_return")), 1);

    QSignalSpy finished(&service, &QProcess::finished);
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = '0'")));
    QVERIFY(finished.wait(10000));
}

// Log-out with every kind of work due: the request on its way is waited for, no
// other one starts, and the program ends. The signal comes while the greetings'
// first request is held by a gateway that never answers (after a reply and the
// reminders have timed out), or while a gateway that answers slowly takes the
// first of the waiting replies.
void TestPelloraSends::terminationWithMixedDueWorkStartsNoRequest_data()
{
    QTest::addColumn<QString>("holdMs");
    QTest::addColumn<QString>("signalDuring"); // the text of the request the signal comes during
    QTest::newRow("silent-gateway-greetings") << "600000" << "İyi ki doğdun Ayşe";
    QTest::newRow("slow-gateway-replies") << "500" << "Teşekkürler";
}

void TestPelloraSends::terminationWithMixedDueWorkStartsNoRequest()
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
    const int timeoutMs = 1000;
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
    QCOMPARE(signalChild(service, SIGTERM), 0);
    // Within the request's time-out and a generous minute more for a busy machine.
    QVERIFY(finished.wait(timeoutMs + 60000));
    QVERIFY2(waited.elapsed() < timeoutMs + 60000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(service.exitStatus(), QProcess::NormalExit);
    // No request of any service started after the signal.
    QCOMPARE(int(sim.log().size()) - before, 0);
    QCOMPARE(count(QStringLiteral("PelloraSend")), 0);
    QCOMPARE(count(QStringLiteral("OtoMesaj")), 0); // the day's greetings are not through
}

// A poll whose reply does not arrive whole: the service has marked what it listed
// as read, so the next poll asks for the read ones too, and every message is
// stored and answered once.
void TestPelloraSends::pollWhoseReplyIsLostIsMadeGood_data()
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

void TestPelloraSends::pollWhoseReplyIsLostIsMadeGood()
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
            QCOMPARE(signalChild(service, SIGKILL), 0);
        } else {
            QVERIFY(waitForPolls(sim, 3));
            QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = '0'")));
        }
        QVERIFY(finished.wait(10000));
    }
    sim.clearSwitches();
    if (killed) {
        QCOMPARE(count(QStringLiteral("int_msgbox")), 1); // the listed ones were lost on the way
        QProcess service;
        QVERIFY(startFast(service, sim, {}, timeoutMs));
        QVERIFY(waitForPolls(sim, 3));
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

QTEST_GUILESS_MAIN(TestPelloraSends)
#include "tst_pellorasends.moc"

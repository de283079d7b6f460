// The simulated provider's state file: the demo program, killed and started again
// on the same file, answers a report, a credit, an MMS report and the inbound
// lists as before and goes on numbering its packages; a file it cannot read
// stops it with the reason and is left as it was.
#include "core/net/httptransport.h"
#include "core/net/inboundservice.h"
#include "core/net/providersettings.h"
#include "mms/mmsclient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString Program = QStringLiteral(PROVIDER_SIM_PROGRAM);

// The demo program (or, with `demo` false, the program without accounts) on a free
// port with `stateFile`; its base address, or an empty URL.
QUrl startDemo(QProcess &sim, const QString &stateFile, bool demo = true)
{
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state"), stateFile};
    if (demo)
        arguments << QStringLiteral("--demo");
    sim.start(Program, arguments);
    if (!sim.waitForStarted())
        return {};
    QElapsedTimer wait;
    wait.start();
    while (!sim.canReadLine() && sim.state() == QProcess::Running && wait.elapsed() < 60000)
        sim.waitForReadyRead(1000);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("listening on (\\S+)")).match(QString::fromUtf8(sim.readLine()));
    return m.hasMatch() ? QUrl(m.captured(1)) : QUrl();
}

// Ended without a chance to write anything more, as a killed demo is.
void kill(QProcess &sim)
{
    sim.kill();
    sim.waitForFinished();
}

QString gateway(const QUrl &base, const QByteArray &body)
{
    QUrl u = base;
    u.setPath(QStringLiteral("/sms/com.vantrel"));
    HttpTransport t;
    t.setTimeoutMs(10000);
    return QString::fromUtf8(t.post(u, body, "text/xml; charset=utf-8").body);
}

const QByteArray Login = "<UserName>demo-DEMO01</UserName><PassWord>demo123</PassWord>";

// A delivery status the provider's operator set by hand.
bool setStatus(const QUrl &base, const QString &id, const QString &number, int status)
{
    QUrl u = base;
    u.setPath(QStringLiteral("/_sim/status"));
    HttpTransport t;
    t.setTimeoutMs(10000);
    const QByteArray body = "{\"package\":\"" + id.toUtf8() + "\",\"number\":\"" + number.toUtf8()
                            + "\",\"status\":" + QByteArray::number(status) + "}";
    return t.post(u, body, "application/json").status == 200;
}

QString credit(const QUrl &base)
{
    return gateway(base, "<MainReportRoot>" + Login + "<Action>4</Action></MainReportRoot>");
}

QString report(const QUrl &base, const QString &id)
{
    return gateway(base, "<MainReportRoot>" + Login + "<Action>11</Action><MsgID>" + id.toUtf8()
                             + "</MsgID></MainReportRoot>");
}

// A package of two texts; its id, or the gateway's answer when it took none.
QString send(const QUrl &base)
{
    const QString reply = gateway(base, "<MainmsgBody>" + Login
                                            + "<Action>1</Action><Messages>"
                                              "<Message><Mesgbody>Yarın açığız</Mesgbody><Number>5321234563</Number></Message>"
                                              "<Message><Mesgbody>Yarın açığız</Mesgbody><Number>5321234568</Number></Message>"
                                              "</Messages><Originator>DEMO</Originator><SDate></SDate></MainmsgBody>");
    return reply.startsWith(QLatin1String("ID ")) ? reply.mid(3).trimmed() : reply;
}

QString inbound(const QUrl &base, const QString &list)
{
    const InboundService::Reply r =
        InboundService(ProviderSettings::forBaseUrl(base)).requestList(QStringLiteral("demo"), QStringLiteral("demo123"), list);
    return r.text;
}

MmsClient mms(const QUrl &base)
{
    return MmsClient(ProviderSettings::forBaseUrl(base),
                     {QStringLiteral("demo"), QStringLiteral("DEMO01"), QStringLiteral("demo123")});
}

QStringList mmsReport(const QUrl &base, const QString &packetId)
{
    QStringList out;
    for (const MmsOutcome::NumberStatus &n : mms(base).getReportDetails(packetId).numbers)
        out << n.gsmNo + QLatin1Char('=') + n.status;
    return out;
}

} // namespace

class TestSimState : public QObject
{
    Q_OBJECT
private slots:
    void restartAnswersAsBefore();
    void unreadableStateStopsTheStart_data();
    void unreadableStateStopsTheStart();
};

void TestSimState::restartAnswersAsBefore()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString stateFile = dir.filePath(QStringLiteral("provider-sim-state.json"));
    QFile picture(dir.filePath(QStringLiteral("kart.jpg")));
    QVERIFY(picture.open(QIODevice::WriteOnly));
    picture.write(QByteArray(2048, 'x'));
    picture.close();

    QProcess first;
    QUrl base = startDemo(first, stateFile);
    QVERIFY(base.isValid());
    const QString creditBefore = credit(base);
    QVERIFY2(creditBefore.startsWith(QLatin1String("1500\n")), qPrintable(creditBefore));
    const QString id = send(base);
    QCOMPARE(id, QStringLiteral("100101"));
    QVERIFY(setStatus(base, id, QStringLiteral("5321234568"), 4));
    const QString sentReport = report(base, id);
    QCOMPARE(sentReport, QStringLiteral("100101-1 905321234563 3\n100101-2 905321234568 4\n"));
    const QString creditAfter = credit(base);
    QVERIFY2(creditAfter.startsWith(QLatin1String("1498\n")), qPrintable(creditAfter));
    const MmsOutcome sentMms =
        mms(base).SendMMS(QStringLiteral("DEMO"), QStringLiteral("Açılış"),
                          {{QStringLiteral("5321234560"), QStringLiteral("OK")},
                           {QStringLiteral("5321234567"), QStringLiteral("OK")}},
                          picture.fileName(), QDateTime::currentDateTime().addSecs(-60));
    QVERIFY2(sentMms.isStatus(u"00"), qPrintable(sentMms.status));
    const QStringList sentMmsReport = mmsReport(base, QStringLiteral("M5101"));
    QCOMPARE(sentMmsReport, (QStringList{QStringLiteral("5321234560=0"), QStringLiteral("5321234567=1")}));
    const QString mmsCredit = mms(base).getUserInfo().credit;
    QCOMPARE(mmsCredit, QStringLiteral("146"));
    // The demo's inbound account: its two messages listed, and so read.
    const QString unread = inbound(base, InboundService::UnreadList);
    QVERIFY2(unread.contains(QLatin1String("BILGI kampanya")) && unread.contains(QStringLiteral("teşekkürler")),
             qPrintable(unread));
    QCOMPARE(inbound(base, InboundService::UnreadList), QStringLiteral("ok 08"));
    const QString read = inbound(base, InboundService::ReadList);
    kill(first);
    // Owner-only: the file holds what the demo user sent to whom.
    QCOMPARE(QFile::permissions(stateFile) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());

    QProcess second;
    base = startDemo(second, stateFile);
    QVERIFY(base.isValid());
    QCOMPARE(report(base, id), sentReport);
    QCOMPARE(credit(base), creditAfter);
    QCOMPARE(mmsReport(base, QStringLiteral("M5101")), sentMmsReport);
    QCOMPARE(mms(base).getUserInfo().credit, mmsCredit);
    QCOMPARE(inbound(base, InboundService::UnreadList), QStringLiteral("ok 08"));
    QCOMPARE(inbound(base, InboundService::ReadList), read);
    // The demo's own packages are there as before, and a new package takes a new number.
    QVERIFY(report(base, QStringLiteral("100001")).startsWith(QLatin1String("100001-1 905321234560 3\n")));
    QCOMPARE(send(base), QStringLiteral("100102"));
    kill(second);

    // A start without the demo accounts holds no credit or message of theirs,
    // and loses none of them from the file either.
    QProcess plain;
    base = startDemo(plain, stateFile, false);
    QVERIFY(base.isValid());
    QCOMPARE(credit(base), QStringLiteral("01"));
    QCOMPARE(send(base), QStringLiteral("01"));
    kill(plain);

    // A third start still has both packages, the credit and the messages read.
    QProcess third;
    base = startDemo(third, stateFile);
    QVERIFY(base.isValid());
    QCOMPARE(report(base, id), sentReport);
    QVERIFY(credit(base).startsWith(QLatin1String("1496\n")));
    QCOMPARE(mms(base).getUserInfo().credit, mmsCredit);
    QCOMPARE(inbound(base, InboundService::ReadList), read);
    kill(third);
}

void TestSimState::unreadableStateStopsTheStart_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not-json") << QByteArray("{\"gateway\": {\"packages\": [");
    QTest::newRow("other-format") << QByteArray("{\"format\": 99, \"gateway\": {}}");
    QTest::newRow("a-list") << QByteArray("[1, 2]");
    QTest::newRow("empty") << QByteArray();
}

void TestSimState::unreadableStateStopsTheStart()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString stateFile = dir.filePath(QStringLiteral("provider-sim-state.json"));
    QFile file(stateFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    QProcess sim;
    QVERIFY(!startDemo(sim, stateFile).isValid());
    QVERIFY(sim.state() == QProcess::NotRunning || sim.waitForFinished(60000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 1);
    const QString said = QString::fromUtf8(sim.readAllStandardError());
    QVERIFY2(said.contains(stateFile) && said.contains(QLatin1String("move it away")), qPrintable(said));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
}

QTEST_GUILESS_MAIN(TestSimState)
#include "tst_simstate.moc"

// The simulated provider's state file: the demo program, killed and started again
// on the same file, answers a report, a credit, an MMS report and the inbound
// lists as before and goes on numbering its packages; a file it cannot read, or
// a pipe or folder in its place, stops it with the reason and is left as it was;
// a full disk answers 503 rather than a package number it could not keep; killed
// at any moment, it never gives a number twice.
#include "core/net/httptransport.h"
#include "support/childsignal.h"
#include "support/signwaits.h"
#include "core/net/inboundservice.h"
#include "core/net/providersettings.h"
#include "mms/mmsclient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>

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

HttpResult gatewayResult(const QUrl &base, const QByteArray &body)
{
    QUrl u = base;
    u.setPath(QStringLiteral("/sms/com.vantrel"));
    HttpTransport t;
    t.setTimeoutMs(60000);
    return t.post(u, body, "text/xml; charset=utf-8");
}

QString gateway(const QUrl &base, const QByteArray &body)
{
    return QString::fromUtf8(gatewayResult(base, body).body);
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

const QByteArray SendTwo = "<MainmsgBody>" + Login
                           + "<Action>1</Action><Messages>"
                             "<Message><Mesgbody>Yarın açığız</Mesgbody><Number>5321234563</Number></Message>"
                             "<Message><Mesgbody>Yarın açığız</Mesgbody><Number>5321234568</Number></Message>"
                             "</Messages><Originator>DEMO</Originator><SDate></SDate></MainmsgBody>";

// A package of two texts; its id, or the gateway's answer when it took none.
QString send(const QUrl &base)
{
    const QString reply = gateway(base, SendTwo);
    return reply.startsWith(QLatin1String("ID ")) ? reply.mid(3).trimmed() : reply;
}

// The simulator's stderr so far, kept whole in `said`.
QString stderrOf(QProcess &sim, QString &said)
{
    said += QString::fromUtf8(sim.readAllStandardError());
    return said;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// The size a file of the running simulator may grow to (its "disk" fills there).
bool limitFiles(const QProcess &sim, rlim_t bytes)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return false;
    limit.rlim_cur = std::min(bytes, limit.rlim_max);
    return ::prlimit(pid_t(sim.processId()), RLIMIT_FSIZE, &limit, nullptr) == 0;
}

// A write past the limit fails as on a full disk, instead of the signal ending it.
void ignoreFileSizeSignal(QProcess &sim)
{
    sim.setChildProcessModifier([] { ::signal(SIGXFSZ, SIG_IGN); });
}

// A package made by the operator's control request; its id, or empty.
QString generatePackage(const QUrl &base, int count)
{
    QUrl u = base;
    u.setPath(QStringLiteral("/_sim/package"));
    HttpTransport t;
    t.setTimeoutMs(60000);
    const QByteArray body = "{\"account\":\"demo-DEMO01\",\"sent\":\"2026-03-02T10:00:00\",\"count\":"
                            + QByteArray::number(count) + ",\"firstNumber\":\"5320000000\",\"text\":\"Toplu\"}";
    const HttpResult r = t.post(u, body, "application/json");
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\"id\":\"(\\d+)\"")).match(QString::fromUtf8(r.body));
    return r.status == 200 && m.hasMatch() ? m.captured(1) : QString();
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
    void fileOfTheFirstFormatIsRead();
    void notAFileStopsTheStart_data();
    void notAFileStopsTheStart();
    void fullDiskAnswersNoNumberItCannotKeep();
    void requestRefusedOnAFullDiskChangesNothing();
    void endedBySignalLeavesTheStateFileWhole_data();
    void endedBySignalLeavesTheStateFileWhole();
    void killLoopGivesNoNumberTwice();
    void aSecondSimulatorOnTheSameStateFileEnds();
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

// A state file as the simulator wrote it before its journal (the whole state in
// one file, the packages, MMS packets and inbound accounts each in one part) is
// read, and kept on in the new form.
void TestSimState::fileOfTheFirstFormatIsRead()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString stateFile = dir.filePath(QStringLiteral("provider-sim-state.json"));
    QFile file(stateFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"format": 1, "gateway": {"nextPackage": 100102, "credit": {"demo-DEMO01": 1498},
        "packages": [{"id": "100101", "userName": "demo-DEMO01", "sent": "2026-03-02T10:00:00.000", "action": 1,
                      "messages": [["5321234563", "Yarın"], ["5321234567", "Yarın"]],
                      "statusOverride": {"5321234563": 4}}]},
        "inbound": {"nextId": 7010, "accounts": {"demo": {"unread": [], "read": [{"id": 7003,
                    "gsmno": "905321234560", "msgbody": "Eski mesaj", "date": "2026-03-01T09:00:00.000"}]}}},
        "mms": {"nextPacket": 5102, "credit": {"demo": "146"}, "packets": [{"id": "M5101", "userName": "demo",
                "date": "2026-03-01T11:00:00.000", "subject": "Açılış", "numbers": ["5321234560"],
                "statusOverride": {}, "fileName": "kart.jpg", "fileBytes": 2048}]}})");
    file.close();

    for (int start = 0; start < 2; ++start) {
        QProcess sim;
        const QUrl base = startDemo(sim, stateFile);
        QVERIFY(base.isValid());
        QCOMPARE(report(base, QStringLiteral("100101")), QStringLiteral("100101-1 905321234563 4\n100101-2 905321234567 2\n"));
        QVERIFY(credit(base).startsWith(QString::number(1498 - 2 * start) + QLatin1Char('\n')));
        QCOMPARE(inbound(base, InboundService::UnreadList), QStringLiteral("ok 08"));
        QVERIFY2(inbound(base, InboundService::ReadList).contains(QLatin1String("Eski mesaj")),
                 qPrintable(inbound(base, InboundService::ReadList)));
        const QStringList mmsNumbers = mmsReport(base, QStringLiteral("M5101"));
        QVERIFY2(mmsNumbers.size() == 1 && mmsNumbers.first().startsWith(QLatin1String("5321234560=")),
                 qPrintable(mmsNumbers.join(u' ')));
        QCOMPARE(mms(base).getUserInfo().credit, QStringLiteral("146"));
        if (start == 0)
            QCOMPARE(send(base), QStringLiteral("100102"));
        kill(sim);
    }
}

void TestSimState::notAFileStopsTheStart_data()
{
    QTest::addColumn<QString>("name"); // what is made in the file's place
    QTest::addColumn<bool>("pipe");
    QTest::newRow("pipe as the state file") << QStringLiteral("provider-sim-state.json") << true;
    QTest::newRow("folder as the state file") << QStringLiteral("provider-sim-state.json") << false;
    QTest::newRow("pipe as its journal") << QStringLiteral("provider-sim-state.json.journal") << true;
    QTest::newRow("folder as its journal") << QStringLiteral("provider-sim-state.json.journal") << false;
}

// Two simulators on one state file would each give the same package numbers to
// different packages: the second says so and ends; once the first has ended,
// another starts on the file and goes on from its numbers.
void TestSimState::aSecondSimulatorOnTheSameStateFileEnds()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString stateFile = dir.filePath(QStringLiteral("provider-sim-state.json"));
    QProcess first;
    const QUrl base = startDemo(first, stateFile);
    QVERIFY(base.isValid());
    QProcess second;
    QVERIFY(!startDemo(second, stateFile).isValid());
    QVERIFY(second.state() == QProcess::NotRunning || second.waitForFinished(60000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 1);
    const QString said = QString::fromUtf8(second.readAllStandardError());
    QVERIFY2(said.contains(QStringLiteral("another provider-sim keeps the state file")) && said.contains(stateFile),
             qPrintable(said));
    QCOMPARE(first.state(), QProcess::Running);
    kill(first);
    QProcess third;
    QVERIFY(startDemo(third, stateFile).isValid());
    kill(third);
}

// Said and refused at once: a pipe is never opened to wait for a writer.
void TestSimState::notAFileStopsTheStart()
{
    QFETCH(QString, name);
    QFETCH(bool, pipe);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString stateFile = dir.filePath(QStringLiteral("provider-sim-state.json"));
    const QString made = dir.filePath(name);
    if (pipe)
        QCOMPARE(::mkfifo(QFile::encodeName(made).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(made));

    QProcess sim;
    QVERIFY(!startDemo(sim, stateFile).isValid());
    QVERIFY(sim.state() == QProcess::NotRunning || sim.waitForFinished(60000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 1);
    const QString said = QString::fromUtf8(sim.readAllStandardError());
    QVERIFY2(said.contains(made) && said.contains(pipe ? QStringLiteral("FIFO") : QStringLiteral("klasör")),
             qPrintable(said));
    const QFileInfo after(made);
    QVERIFY(pipe ? !after.isFile() && !after.isDir() && after.exists() : after.isDir());
}

// The disk fills while the demo runs: every request that changed something is
// answered 503 and said, the files stay as they were, and once there is room the
// next send takes a number no one was told before, kept across a kill.
void TestSimState::fullDiskAnswersNoNumberItCannotKeep()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString stateFile = dir.filePath(QStringLiteral("provider-sim-state.json"));
    const QString journal = stateFile + QStringLiteral(".journal");
    QSet<QString> answered;

    QProcess sim;
    ignoreFileSizeSignal(sim);
    QUrl base = startDemo(sim, stateFile);
    QVERIFY(base.isValid());
    const QString first = send(base);
    QCOMPARE(first, QStringLiteral("100101"));
    answered << first;
    const QByteArray stateBefore = contentOf(stateFile);
    const QByteArray journalBefore = contentOf(journal);

    QVERIFY(limitFiles(sim, 0));
    QString said;
    for (int i = 0; i < 3; ++i) {
        const HttpResult r = gatewayResult(base, SendTwo);
        QCOMPARE(r.status, 503);
        QVERIFY2(!r.body.contains("ID "), r.body.constData());
    }
    // A question meanwhile is answered, with nothing of the refused sends in it.
    QVERIFY2(credit(base).startsWith(QLatin1String("1498\n")), qPrintable(credit(base)));
    QTRY_VERIFY_WITH_TIMEOUT(stderrOf(sim, said).count(QStringLiteral("cannot write the state journal")) >= 3, 60000);
    QVERIFY2(said.contains(journal) && said.contains(QLatin1String("503")), qPrintable(said));
    QCOMPARE(contentOf(stateFile), stateBefore);
    QCOMPARE(contentOf(journal), journalBefore);

    // Room again: the next send takes a number no one was told.
    QVERIFY(limitFiles(sim, RLIM_INFINITY));
    const QString after = send(base);
    QVERIFY2(after.toInt() > first.toInt(), qPrintable(after));
    QVERIFY(!answered.contains(after));
    answered << after;
    QTRY_VERIFY_WITH_TIMEOUT(stderrOf(sim, said).contains(QLatin1String("is written again")), 60000);
    kill(sim);

    QProcess second;
    base = startDemo(second, stateFile);
    QVERIFY(base.isValid());
    for (const QString &id : std::as_const(answered))
        QVERIFY2(report(base, id).startsWith(id + QStringLiteral("-1 ")), qPrintable(id));
    const QString next = send(base);
    QVERIFY2(next.toInt() > after.toInt(), qPrintable(next));
    kill(second);
}

// A request answered 503 is one the provider did not take: the inbound messages a
// refused poll would have handed stay unread for the next poll, a refused send
// takes no credit and leaves no package, and questions meanwhile are answered.
void TestSimState::requestRefusedOnAFullDiskChangesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString stateFile = dir.filePath(QStringLiteral("provider-sim-state.json"));

    QProcess sim;
    ignoreFileSizeSignal(sim);
    QUrl base = startDemo(sim, stateFile);
    QVERIFY(base.isValid());
    const QString creditBefore = credit(base);
    QVERIFY2(creditBefore.startsWith(QLatin1String("1500\n")), qPrintable(creditBefore));

    QVERIFY(limitFiles(sim, 0));
    QCOMPARE(gatewayResult(base, SendTwo).status, 503);
    const InboundService service(ProviderSettings::forBaseUrl(base));
    const InboundService::Reply refused =
        service.requestList(QStringLiteral("demo"), QStringLiteral("demo123"), InboundService::UnreadList);
    QVERIFY2(!refused.text.contains(QLatin1String("BILGI kampanya")), qPrintable(refused.text));
    // What the refused requests would have changed is not there to be told.
    QCOMPARE(credit(base), creditBefore);
    QVERIFY2(!report(base, QStringLiteral("100101")).startsWith(QLatin1String("100101-1 ")),
             qPrintable(report(base, QStringLiteral("100101"))));

    QVERIFY(limitFiles(sim, RLIM_INFINITY));
    const QString unread = inbound(base, InboundService::UnreadList);
    QVERIFY2(unread.contains(QLatin1String("BILGI kampanya")) && unread.contains(QStringLiteral("teşekkürler")),
             qPrintable(unread));
    QCOMPARE(send(base), QStringLiteral("100101"));
    QVERIFY(credit(base).startsWith(QLatin1String("1498\n")));
    kill(sim);

    QProcess second;
    base = startDemo(second, stateFile);
    QVERIFY(base.isValid());
    QVERIFY(credit(base).startsWith(QLatin1String("1498\n")));
    QCOMPARE(inbound(base, InboundService::UnreadList), QStringLiteral("ok 08"));
    QVERIFY(report(base, QStringLiteral("100101")).startsWith(QLatin1String("100101-1 ")));
    kill(second);
}

void TestSimState::endedBySignalLeavesTheStateFileWhole_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM: the demo script's end, a log-out") << int(SIGTERM);
    QTest::newRow("SIGINT: Ctrl+C") << int(SIGINT);
    QTest::newRow("SIGHUP: the terminal closed") << int(SIGHUP);
}

// Ended the ordinary way, the demo leaves everything in the state file itself: a
// copy of that file alone answers as the demo did, and deleting it alone (with
// data.mdb, as the demo's users always have) starts afresh.
void TestSimState::endedBySignalLeavesTheStateFileWhole()
{
    QFETCH(int, signalNumber);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString stateFile = dir.filePath(QStringLiteral("provider-sim-state.json"));
    const QString journal = stateFile + QStringLiteral(".journal");

    QProcess sim;
    QUrl base = startDemo(sim, stateFile);
    QVERIFY(base.isValid());
    const QString id = send(base);
    QCOMPARE(id, QStringLiteral("100101"));
    QVERIFY(inbound(base, InboundService::UnreadList).contains(QLatin1String("BILGI kampanya")));
    QVERIFY(QFileInfo(journal).size() > 0);
    QCOMPARE(signalChild(sim, signalNumber), 0);
    QVERIFY(sim.waitForFinished(60000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    QCOMPARE(QFileInfo(journal).size(), 0);

    QTemporaryDir other;
    QVERIFY(other.isValid());
    const QString copy = other.filePath(QStringLiteral("provider-sim-state.json"));
    QVERIFY(QFile::copy(stateFile, copy));
    QProcess copied;
    base = startDemo(copied, copy);
    QVERIFY(base.isValid());
    QVERIFY2(report(base, id).startsWith(id + QStringLiteral("-1 ")), qPrintable(report(base, id)));
    QVERIFY(credit(base).startsWith(QLatin1String("1498\n")));
    QCOMPARE(inbound(base, InboundService::UnreadList), QStringLiteral("ok 08"));
    QCOMPARE(send(base), QStringLiteral("100102"));
    kill(copied);

    QVERIFY(QFile::remove(stateFile));
    QProcess fresh;
    base = startDemo(fresh, stateFile);
    QVERIFY2(base.isValid(), fresh.readAllStandardError().constData());
    QVERIFY(credit(base).startsWith(QLatin1String("1500\n")));
    QCOMPARE(send(base), QStringLiteral("100101"));
    kill(fresh);
}

// Killed at any moment (starting, answering, folding its journal), the demo gives
// no package number twice, and every number it gave is kept.
void TestSimState::killLoopGivesNoNumberTwice()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString stateFile = dir.filePath(QStringLiteral("provider-sim-state.json"));
    QStringList answered;
    for (int round = 0; round < 60; ++round) {
        QProcess sim;
        sim.start(Program, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state"), stateFile,
                            QStringLiteral("--demo")});
        QVERIFY(sim.waitForStarted(60000));
        // Every other round killed as it starts, the others as they answer.
        const pid_t pid = pid_t(sim.processId());
        const int afterMs = int(QRandomGenerator::global()->bounded(60));
        std::thread killer;
        const auto arm = [&killer, pid, afterMs] {
            killer = std::thread([pid, afterMs] {
                std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
                ::kill(pid, SIGKILL);
            });
        };
        if (round % 2 == 0)
            arm();
        QElapsedTimer wait;
        wait.start();
        while (!sim.canReadLine() && sim.state() == QProcess::Running && wait.elapsed() < 60000)
            sim.waitForReadyRead(100);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("listening on (\\S+)")).match(QString::fromUtf8(sim.readLine()));
        if (round % 2 == 1)
            arm();
        // Answered until the kill: sends, and every third request a package big
        // enough that two fold the journal into the state file.
        for (int i = 0; m.hasMatch(); ++i) {
            const QString id =
                (i + round) % 3 == 0 ? generatePackage(QUrl(m.captured(1)), 20000) : send(QUrl(m.captured(1)));
            if (id.isEmpty() || !id.front().isDigit())
                break;
            answered << id;
        }
        killer.join();
        QVERIFY(sim.state() == QProcess::NotRunning || sim.waitForFinished(60000));
        // Ended by the kill alone, never by a file it could not read.
        QVERIFY2(sim.exitStatus() == QProcess::CrashExit, sim.readAllStandardError().constData());
    }
    qInfo("%lld numbers answered across 60 kills", qlonglong(answered.size()));
    QVERIFY(!answered.isEmpty());
    QCOMPARE(QSet<QString>(answered.cbegin(), answered.cend()).size(), answered.size());

    QProcess last;
    const QUrl base = startDemo(last, stateFile);
    QVERIFY(base.isValid());
    for (const QString &id : std::as_const(answered))
        QVERIFY2(report(base, id).startsWith(id + QStringLiteral("-1 ")), qPrintable(id));
    const QString next = send(base);
    QVERIFY2(!answered.contains(next) && next.toInt() > 100100, qPrintable(next));
    kill(last);
}

QTEST_GUILESS_MAIN(TestSimState)
#include "tst_simstate.moc"

// The MMS client against a SOAP stack that is not ours: a Spyne service
// (Debian's python3-spyne, lxml validation on) started on 127.0.0.1. Its replies
// differ from the simulator's in form (declaration, line break, other
// prefixes), and it records every call as it understood it.
#include "core/net/httptransport.h"
#include "core/net/providersettings.h"
#include "mms/mmsclient.h"
#include "mmsuserinfo.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using Kind = MmsOutcome::Kind;
using Op = MmsClient::Operation;

// Each private slot runs in the order declared, and all of them share the one peer process and its
// record file. initTestCase starts the peer and cleanupTestCase stops it.
class TestMmsPeer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void userInfo_data();
    void userInfo();
    void send();
    void reports();
    void wsdlParameterOrder();
    void swappedParametersFault();

private:
    // Built fresh on every call from m_base, so it is only meaningful after initTestCase has read
    // the port. The 10 s timeout leaves room for the peer's lxml validation on each call.
    ProviderSettings settings() const
    {
        ProviderSettings s = ProviderSettings::forBaseUrl(m_base);
        s.timeoutMs = 10000;
        return s;
    }
    // The peer's record of the last call.
    QJsonObject lastRecord() const;

    // Holds record.jsonl, the file the peer appends to as it handles each call. lastRecord reads
    // its last line.
    QTemporaryDir m_dir;
    QProcess m_peer;
    QUrl m_base;
};

void TestMmsPeer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Debian's interpreter, where python3-spyne lives (the first python3 on PATH may be another).
    m_peer.setProgram(QStringLiteral("/usr/bin/python3"));
    m_peer.setArguments({QStringLiteral(MMS_PEER_SCRIPT), QStringLiteral(MMS_PEER_FIXTURE),
                         m_dir.filePath(QStringLiteral("record.jsonl"))});
    // Keeps stderr apart, so stdout carries only the "PORT n" line, and the script's import error
    // can still be shown on its own when startup fails.
    m_peer.setProcessChannelMode(QProcess::SeparateChannels);
    m_peer.start();
    QVERIFY2(m_peer.waitForStarted(5000), "cannot start /usr/bin/python3");
    // "PORT n" once it listens; without Spyne the script ends with its import error.
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    // Waits in 500 ms slices, at most 20 s in all, and stops early once the process is no longer
    // running.
    while (!out.contains('\n') && clock.elapsed() < 20000 && m_peer.state() == QProcess::Running)
        m_peer.waitForReadyRead(500);
    // Standard output is read in one piece after the wait. It must begin with "PORT " for the test
    // case to go on.
    out += m_peer.readAllStandardOutput();
    QVERIFY2(out.startsWith("PORT "), qPrintable("the Spyne peer did not start (scripts/install-deps installs "
                                                 "python3-spyne): " + QString::fromUtf8(m_peer.readAllStandardError())));
    m_base = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(out.mid(5).trimmed().toInt()));
}

void TestMmsPeer::cleanupTestCase()
{
    // terminate asks the peer to stop. If it has not exited within 3 s, kill forces it.
    m_peer.terminate();
    if (!m_peer.waitForFinished(3000)) {
        m_peer.kill();
        m_peer.waitForFinished(3000);
    }
}

// Yields an empty object when the file cannot be opened. A last line that is not valid JSON also
// yields an empty object, so field checks then fail rather than crash.
QJsonObject TestMmsPeer::lastRecord() const
{
    QFile f(m_dir.filePath(QStringLiteral("record.jsonl")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // trimmed drops the final newline, so the last element of the split is the last complete
    // record and not an empty string.
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    return QJsonDocument::fromJson(lines.last()).object();
}

void TestMmsPeer::userInfo_data()
{
    // The first three values of each row are the login (user, company code, password) that the
    // peer must record exactly as given.
    MmsUserInfo::addColumns();
    QTest::newRow("demo") << "demo" << "DEMO01" << "demo123" << "00" << "150" << QStringList{"DEMO"};
    // Apostrophe, ampersand, angle brackets and quotes have to be escaped in the envelope and
    // still reach the peer unchanged.
    QTest::newRow("hostile") << "o'neil&co" << "T<1>" << "p&<>'\"" << "00" << "10" << QStringList{"A&B"};
    QTest::newRow("turkish") << "şule" << "İZMİR" << "çğış" << "00" << "10" << QStringList{"ŞİRKET", "İKİ"};
    // A wrong password. The peer still records the call, so the login fields are checked here too.
    QTest::newRow("refused") << "demo" << "DEMO01" << "yanlış" << "01" << "" << QStringList{};
}

void TestMmsPeer::userInfo()
{
    // check makes its own comparisons against the current row. A failure there ends the test, so
    // the record checks do not pile further messages on top.
    MmsUserInfo::check(settings());
    if (QTest::currentTestFailed())
        return;
    QFETCH(QString, user);
    QFETCH(QString, code);
    QFETCH(QString, password);
    // The record shows the call as the peer parsed it, which proves the client's escaping
    // round-trips through a different SOAP stack.
    const QJsonObject rec = lastRecord();
    QCOMPARE(rec.value(QStringLiteral("operation")).toString(), QStringLiteral("getUserInfo"));
    QCOMPARE(rec.value(QStringLiteral("UserName")).toString(), user);
    QCOMPARE(rec.value(QStringLiteral("CompanyCode")).toString(), code);
    QCOMPARE(rec.value(QStringLiteral("Password")).toString(), password);
}

void TestMmsPeer::send()
{
    QByteArray content;
    // Gives 5000 varied bytes from a fixed formula, so the size and SHA-256 checks below catch any
    // change to the file data in transit.
    for (int i = 0; i < 5000; ++i)
        content += char((i * 131) >> 3);
    // A folder name with non-ASCII letters and a dot, and an upper-case extension. FileName is
    // expected as "mms.GIF", so only the extension, with its case, is taken from the path.
    const QString path = m_dir.filePath(QStringLiteral("klasör.d/kart.GIF"));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    // Only rows marked OK are expected in Numbers: the PASS row in the middle is left out.
    const QList<MmsRecipient> rows{{QStringLiteral("5321234560"), QStringLiteral("OK")},
                                   {QStringLiteral("5551112233"), QStringLiteral("PASS")},
                                   {QStringLiteral("5339998877"), QStringLiteral("OK")}};
    const MmsOutcome o = MmsClient(settings(), {QStringLiteral("o'neil&co"), QStringLiteral("T<1>"), QStringLiteral("p&<>'\"")})
                             .SendMMS(QStringLiteral("A&B"), QStringLiteral("Yeni <ürün> & \"fırsat\""), rows, path,
                                      QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3)));
    QVERIFY(o.isStatus(u"00"));
    const QJsonObject rec = lastRecord();
    QCOMPARE(rec.value(QStringLiteral("operation")).toString(), QStringLiteral("SendMMS"));
    QCOMPARE(rec.value(QStringLiteral("UserName")).toString(), QStringLiteral("o'neil&co"));
    QCOMPARE(rec.value(QStringLiteral("CompanyCode")).toString(), QStringLiteral("T<1>"));
    QCOMPARE(rec.value(QStringLiteral("Password")).toString(), QStringLiteral("p&<>'\""));
    QCOMPARE(rec.value(QStringLiteral("Originator")).toString(), QStringLiteral("A&B"));
    QCOMPARE(rec.value(QStringLiteral("Subject")).toString(), QStringLiteral("Yeni <ürün> & \"fırsat\""));
    QCOMPARE(rec.value(QStringLiteral("Numbers")).toVariant().toStringList(), (QStringList{"5321234560", "5339998877"}));
    QCOMPARE(rec.value(QStringLiteral("FileName")).toString(), QStringLiteral("mms.GIF"));
    QCOMPARE(rec.value(QStringLiteral("FileBytes")).toInt(), content.size());
    QCOMPARE(rec.value(QStringLiteral("FileSha256")).toString(),
             QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(rec.value(QStringLiteral("SDate")).toString(), QStringLiteral("05.03.2024 09:07:03"));
}

void TestMmsPeer::reports()
{
    MmsClient client(settings(), {QStringLiteral("demo"), QStringLiteral("DEMO01"), QStringLiteral("demo123")});
    // The dates are expected to reach the peer without zero padding, as in "2024-3-5".
    const MmsOutcome report = client.getReport(QDate(2024, 3, 5), QDate(2024, 11, 12));
    QVERIFY(report.isStatus(u"00"));
    QCOMPARE(report.packets.size(), 1);
    QCOMPARE(report.packets.first().id, QStringLiteral("P7001"));
    QCOMPARE(report.packets.first().date, QStringLiteral("05.03.2024 10:00:00"));
    QCOMPARE(report.packets.first().subject, QStringLiteral("Bahar & yaz <kampanyası>"));
    QCOMPARE(lastRecord().value(QStringLiteral("SDate")).toString(), QStringLiteral("2024-3-5"));
    QCOMPARE(lastRecord().value(QStringLiteral("EDate")).toString(), QStringLiteral("2024-11-12"));
    // Starting one day later makes the peer answer status "10", and the client passes that status
    // through.
    QVERIFY(client.getReport(QDate(2024, 3, 6), QDate(2024, 11, 12)).isStatus(u"10"));

    const MmsOutcome details = client.getReportDetails(QStringLiteral("P7001"));
    QVERIFY(details.isStatus(u"00"));
    QStringList got;
    for (const auto &n : details.numbers)
        got << n.gsmNo + u':' + n.status;
    // Each number is written as gsmNo:status, in the order the reply lists them.
    QCOMPARE(got, (QStringList{"5321234560:0", "5321234566:1", "5339998877:2"}));
    QCOMPARE(lastRecord().value(QStringLiteral("ID")).toString(), QStringLiteral("P7001"));
    // An ID the peer does not know also gives status "10".
    QVERIFY(client.getReportDetails(QStringLiteral("P0000")).isStatus(u"10"));
}

void TestMmsPeer::wsdlParameterOrder()
{
    QNetworkAccessManager nam;
    QUrl url = settings().mmsServiceUrl;
    url.setQuery(QStringLiteral("wsdl"));
    QNetworkReply *reply = nam.get(QNetworkRequest(url));
    // wait runs the event loop until the reply finishes or 10 s pass.
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(done.wait(10000));
    const QByteArray wsdl = reply->readAll();
    reply->deleteLater();

    // The request types of the schema: each operation's elements in their order.
    QHash<QString, QStringList> sequences;
    QXmlStreamReader r(wsdl);
    QString type;
    while (!r.atEnd()) {
        r.readNext();
        // Any element read while inside a named complexType is added to that type's list. Clearing
        // at the type's end keeps top-level element declarations out of all lists.
        if (r.isStartElement() && r.name() == u"complexType")
            type = r.attributes().value(QStringLiteral("name")).toString();
        else if (r.isStartElement() && r.name() == u"element" && !type.isEmpty())
            sequences[type] << r.attributes().value(QStringLiteral("name")).toString();
        else if (r.isEndElement() && r.name() == u"complexType")
            type.clear();
    }
    QVERIFY2(!r.hasError(), qPrintable(r.errorString()));
    // Every request type is expected to start with these three login elements, in this order.
    const QStringList login{"UserName", "CompanyCode", "Password"};
    QCOMPARE(sequences.value(QStringLiteral("getUserInfo")), login);
    QCOMPARE(sequences.value(QStringLiteral("SendMMS")),
             (login + QStringList{"Originator", "Subject", "GSMNumbers", "FileName", "FileData", "SDate"}));
    QCOMPARE(sequences.value(QStringLiteral("getReport")), (login + QStringList{"SDate", "EDate"}));
    QCOMPARE(sequences.value(QStringLiteral("getReportDetails")), (login + QStringList{"ID"}));
    // The response type holds the single result element.
    QCOMPARE(sequences.value(QStringLiteral("getUserInfoResponse")), QStringList{"getUserInfoResult"});
}

void TestMmsPeer::swappedParametersFault()
{
    // The client's own envelope with two parameters in each other's place.
    const QString ns = MmsClient::serviceNamespace(settings().mmsServiceUrl);
    // EDate comes before SDate here, which is the reverse of the order the WSDL declares. envelope
    // writes the parameters in the order given.
    const QByteArray body = MmsClient::envelope(Op::GetReport, ns,
                                                {{"UserName", "demo"}, {"CompanyCode", "DEMO01"}, {"Password", "demo123"},
                                                 {"EDate", "2024-11-12"}, {"SDate", "2024-3-5"}});
    // Sent straight through the transport, bypassing the client's own call path. The SOAPAction
    // header is the namespace plus the operation name, inside double quotes.
    const HttpResult r = HttpTransport(settings()).post(settings().mmsServiceUrl, body, "text/xml; charset=utf-8",
                                                        {{"SOAPAction", '"' + (ns + "getReport").toUtf8() + '"'}});
    QVERIFY(r.delivered);
    // With schema validation on, the out-of-order sequence is refused with HTTP 500 and a SOAP
    // Fault.
    QCOMPARE(r.status, 500);
    QVERIFY(r.body.contains("Fault"));
    // readReply turns the Fault body into a Failed outcome rather than a status.
    QCOMPARE(MmsClient::readReply(Op::GetReport, r.body).kind, Kind::Failed);
}

QTEST_GUILESS_MAIN(TestMmsPeer)
#include "tst_mmspeer.moc"

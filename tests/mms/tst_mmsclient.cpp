// The MMS web service client: the exact requests it writes (through a fake
// transport), how it reads replies, and its outcomes against the simulated
// provider on 127.0.0.1.
#include "core/net/providersettings.h"
#include "core/text/base64.h"
#include "mms/mmsclient.h"
#include "mmsuserinfo.h"
#include "provider-sim/providersimulator.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using Kind = MmsOutcome::Kind;
using Delivery = MmsOutcome::Delivery;
using Op = MmsClient::Operation;

// Registering the three enums with Qt's meta-type system is what lets them serve as QTest data
// columns through addColumn<Kind>, addColumn<Delivery> and addColumn<Op>, and be read back with
// QFETCH in the row-driven tests below.
Q_DECLARE_METATYPE(MmsOutcome::Kind)
Q_DECLARE_METATYPE(MmsOutcome::Delivery)
Q_DECLARE_METATYPE(MmsClient::Operation)

namespace {
// The exact envelope opening that every expected request body must start with and that replyFor
// wraps replies in. Request bodies are compared byte for byte, so any change to the client's
// declaration, namespace prefixes or spacing fails those comparisons.
const QByteArray Head = "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>";
// Closes what Head opens, so Head plus one body element plus Tail is a complete envelope.
const QByteArray Tail = "</soap:Body></soap:Envelope>";

// Records every post and answers with a fixed result.
struct FakeTransport
{
    // One recorded post. It keeps the four arguments the poster received, so a test can compare
    // the URL, body, content type and headers exactly.
    struct Call
    {
        QUrl url;
        QByteArray body;
        QByteArray contentType;
        HttpTransport::Headers headers;
    };
    // Kept in posting order. Tests use its size to tell whether the client posted at all: it stays
    // 0 when a file check stops a send before any request is written.
    QList<Call> calls;
    // Left default-constructed unless a test sets it. The tests expect a default HttpResult to end
    // every operation as Kind::Failed. transportFailure sets requestSent and error to choose which
    // delivery is reported.
    HttpResult answer;

    // The callable captures this, so the FakeTransport must outlive any MmsClient holding it.
    // Every test keeps both in the same scope, with the fake declared first. Each call appends one
    // Call and returns a copy of answer.
    MmsClient::Poster poster()
    {
        return [this](const QUrl &url, const QByteArray &body, const QByteArray &contentType,
                      const HttpTransport::Headers &headers) {
            calls.append({url, body, contentType, headers});
            return answer;
        };
    }
};

// Replaces only the MMS endpoint. The namespace and SOAPAction in the expected requests come from
// this address with its last path segment dropped, giving the folder the endpoint sits in.
ProviderSettings fakeSettings()
{
    ProviderSettings s = ProviderSettings::defaults();
    s.mmsServiceUrl = QUrl(QStringLiteral("https://h:8443/mms/mmsws.asmx"));
    return s;
}

// The login in the order user, company code, password. It matches the UserName, CompanyCode and
// Password elements in that order in every expected body.
MmsLogin demoLogin()
{
    return {QStringLiteral("demo"), QStringLiteral("DEMO01"), QStringLiteral("demo123")};
}

// A reply envelope around an inner document, escaped once as the service does.
QByteArray replyFor(const QString &operation, const QString &inner)
{
    // Ampersands are replaced first, so the & that &lt; and &gt; bring in is not escaped a second
    // time. For example, "<a>&" becomes "&lt;a&gt;&amp;". Quotes are left as they are.
    QString escaped = inner;
    escaped.replace(u'&', QLatin1String("&amp;")).replace(u'<', QLatin1String("&lt;")).replace(u'>', QLatin1String("&gt;"));
    // Builds an opResponse element holding an opResult element, in the same namespace fakeSettings
    // gives the client. readReply is fed these bytes directly, with no request made.
    return Head + "<" + operation.toUtf8() + "Response xmlns=\"https://h:8443/mms/\"><" + operation.toUtf8()
           + "Result>" + escaped.toUtf8() + "</" + operation.toUtf8() + "Result></" + operation.toUtf8() + "Response>"
           + Tail;
}

// The body with a document type declaration right after its XML declaration.
QByteArray withDoctype(QByteArray body, const QString &doctype)
{
    // Relies on the body starting with an XML declaration, as every envelope built from Head does.
    // indexOf finds its closing "?>", and adding 2 inserts the doctype just past it.
    return body.insert(body.indexOf("?>") + 2, doctype.toUtf8());
}

// Returns the written path as UTF-8 bytes, or empty bytes if opening the file or writing all of it
// fails. Callers test isEmpty before they use the path.
QByteArray writeFile(const QTemporaryDir &dir, const QString &relative, const QByteArray &content)
{
    const QString path = dir.filePath(relative);
    // Creates any folders in the relative path first. Rows such as "x.d/photo.gif" and
    // "a.d/video.3gp" need them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A short write counts as a failure, not only a failed open, so a returned path always holds
    // the whole content.
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return {};
    return path.toUtf8();
}

// Three recipients, with the middle one carrying "PASS". Both the expected SendMMS body and the
// simulator's logged numbers list only the first and third, so the tests expect only "OK" rows to
// be sent.
QList<MmsRecipient> mixedRows()
{
    return {{QStringLiteral("5321234560"), QStringLiteral("OK")},
            {QStringLiteral("5551112233"), QStringLiteral("PASS")},
            {QStringLiteral("5339998877"), QStringLiteral("OK")}};
}
} // namespace

// QtTest runs init before and cleanup after every test function, including the fake-transport and
// byte-reading ones. So each test starts with a fresh simulator on a free port, and each ends by
// checking that the simulator logged no malformed request.
class TestMmsClient : public QObject
{
    Q_OBJECT

private slots:
    // Requests, through the fake transport.
    void namespaceFromAddress_data();
    void namespaceFromAddress();
    void getUserInfoRequest_data();
    void getUserInfoRequest();
    void sendMmsRequest();
    void fileName_data();
    void fileName();
    void fileChecksSendNothing_data();
    void fileChecksSendNothing();
    void reportRequests();
    void transportFailure_data();
    void transportFailure();

    // Replies, read from bytes.
    void readReply_data();
    void readReply();
    void replyData();
    // Checks that entity definitions which multiply at every level are rejected rather than
    // expanded, whether they sit in the inner document or in the envelope.
    void nestedEntitiesUnreadableAtOnce();

    // Against the simulated provider.
    void init();
    void cleanup();
    void simAccounts_data();
    void simAccounts();
    void simReports();
    void simSend();
    void simSwitches_data();
    void simSwitches();
    // A real HttpTransport with a tiny body limit, showing that an oversized reply becomes
    // NoReply.
    void simBodyOverBound();
    // Shows that getUserInfo uses a smaller reply bound than getReportDetails, with one and the
    // same oversized reply.
    void simAccountReplyBoundedSmall();
    void simRefusesBadRequests_data();
    // Posts hand-built requests past the client to check what the simulator itself refuses.
    void simRefusesBadRequests();

private:
    // Built afresh from the running simulator's base URL on each call, so it is only usable
    // between init and cleanup. The 3000 ms default is lowered to 800 by simSwitches. With that
    // bound, a 1500 ms delay outlasts the timeout while a 100 ms delay does not.
    ProviderSettings simSettings(int timeoutMs = 3000) const
    {
        ProviderSettings s = ProviderSettings::forBaseUrl(m_sim->baseUrl());
        s.timeoutMs = timeoutMs;
        return s;
    }
    // Runs one operation with fixed arguments chosen to match the simulator's demo account and its
    // stored report data.
    MmsOutcome callSim(Op op, const MmsClient &client);

    // Created in init and reset in cleanup, so every test function sees an empty request log and
    // no switches left over from an earlier test.
    std::unique_ptr<ProviderSimulator> m_sim;
    // One folder for the whole test object. callSim rewrites "kart.gif" in it on each call, and
    // simSend writes its video there. The files are removed when the object is destroyed.
    QTemporaryDir m_files;
};

// Each row expects the namespace to be the endpoint minus its last path segment, keeping the
// scheme, host, port and any deeper folders. "hostCalledMms" shows that a host with the same name
// as the folder does not change the result.
void TestMmsClient::namespaceFromAddress_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("ns");
    QTest::newRow("port") << "https://h:8443/mms/mmsws.asmx" << "https://h:8443/mms/";
    QTest::newRow("plain") << "http://127.0.0.1:5000/mms/mmsws.asmx" << "http://127.0.0.1:5000/mms/";
    QTest::newRow("hostCalledMms") << "https://mms/mms/mmsws.asmx" << "https://mms/mms/";
    QTest::newRow("deeper") << "https://p.example/api/mms/mmsws.asmx" << "https://p.example/api/mms/";
}

void TestMmsClient::namespaceFromAddress()
{
    QFETCH(QString, endpoint);
    QFETCH(QString, ns);
    QCOMPARE(MmsClient::serviceNamespace(QUrl(endpoint)), ns);
}

// "hostile" expects &, < and > escaped and the double quote written as &quot;, while the
// apostrophe stays as it is. "turkish" expects non-ASCII text sent as raw UTF-8 rather than as
// character references. "empty" expects each empty field written as an open and a close tag.
void TestMmsClient::getUserInfoRequest_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("params");
    QTest::newRow("demo") << "demo" << "DEMO01" << "demo123"
                          << QByteArray("<UserName>demo</UserName><CompanyCode>DEMO01</CompanyCode>"
                                        "<Password>demo123</Password>");
    QTest::newRow("hostile") << "o'neil&co" << "T<1>" << "p&<>'\""
                             << QByteArray("<UserName>o'neil&amp;co</UserName><CompanyCode>T&lt;1&gt;</CompanyCode>"
                                           "<Password>p&amp;&lt;&gt;'&quot;</Password>");
    QTest::newRow("turkish") << "şule" << "İZMİR" << "çğış"
                             << QStringLiteral("<UserName>şule</UserName><CompanyCode>İZMİR</CompanyCode>"
                                               "<Password>çğış</Password>")
                                    .toUtf8();
    QTest::newRow("empty") << "" << "" << ""
                           << QByteArray("<UserName></UserName><CompanyCode></CompanyCode><Password></Password>");
}

void TestMmsClient::getUserInfoRequest()
{
    QFETCH(QString, user);
    QFETCH(QString, code);
    QFETCH(QString, password);
    QFETCH(QByteArray, params);
    FakeTransport fake;
    MmsClient client(fakeSettings(), {user, code, password}, fake.poster());
    // The fake's default answer carries no reply, so the outcome is Failed. What matters here is
    // the one request that was posted.
    QCOMPARE(client.getUserInfo().kind, Kind::Failed);
    QCOMPARE(fake.calls.size(), 1);
    const auto &call = fake.calls.first();
    QCOMPARE(call.url, QUrl(QStringLiteral("https://h:8443/mms/mmsws.asmx")));
    QCOMPARE(call.contentType, QByteArray("text/xml; charset=utf-8"));
    // The SOAPAction header is the namespace followed by the operation name, inside double quotes,
    // and it is the only extra header sent.
    const HttpTransport::Headers headers{{"SOAPAction", "\"https://h:8443/mms/getUserInfo\""}};
    QCOMPARE(call.headers, headers);
    QCOMPARE(call.body, Head + "<getUserInfo xmlns=\"https://h:8443/mms/\">" + params + "</getUserInfo>" + Tail);
}

void TestMmsClient::sendMmsRequest()
{
    QTemporaryDir dir;
    QByteArray content;
    // char(i * 7) wraps around, so the 400 bytes include many non-text values. The content can
    // only travel as base64, and it is long enough to span several base64 lines.
    for (int i = 0; i < 400; ++i)
        content += char(i * 7);
    const QString path = QString::fromUtf8(writeFile(dir, QStringLiteral("resim.JPG"), content));
    QVERIFY(!path.isEmpty());
    FakeTransport fake;
    MmsClient client(fakeSettings(), demoLogin(), fake.poster());
    // The originator and subject carry &, <, > and ". The send time has a single-digit day, month,
    // hour, minute and second, which checks the zero padding in SDate.
    const MmsOutcome o = client.SendMMS(QStringLiteral("A&B"), QStringLiteral("Bahar <kampanyası> \"yeni\""),
                                        mixedRows(), path, QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3)));
    QCOMPARE(o.kind, Kind::Failed);
    QCOMPARE(fake.calls.size(), 1);
    const HttpTransport::Headers headers{{"SOAPAction", "\"https://h:8443/mms/SendMMS\""}};
    QCOMPARE(fake.calls.first().headers, headers);
    const QString data = FileToBase64(path);
    QVERIFY(data.contains(QLatin1String("\r\n"))); // several lines, so the breaks are checked too
    // Expected parameter order: login, Originator, Subject, GSMNumbers, FileName, FileData, SDate.
    // GSMNumbers is a small XML document escaped once as text and lists only the "OK" rows.
    // FileName is "mms" plus the file's own extension with its case kept. SDate is written as
    // day.month.year hour:minute:second.
    const QByteArray expected =
        Head + "<SendMMS xmlns=\"https://h:8443/mms/\"><UserName>demo</UserName><CompanyCode>DEMO01</CompanyCode>"
        + "<Password>demo123</Password><Originator>A&amp;B</Originator>"
        + QStringLiteral("<Subject>Bahar &lt;kampanyası&gt; &quot;yeni&quot;</Subject>").toUtf8()
        + "<GSMNumbers>&lt;GSMNUMBERS&gt;&lt;GSM&gt;5321234560&lt;/GSM&gt;&lt;GSM&gt;5339998877&lt;/GSM&gt;"
          "&lt;/GSMNUMBERS&gt;</GSMNumbers><FileName>mms.JPG</FileName><FileData>"
        + data.toLatin1() + "</FileData><SDate>05.03.2024 09:07:03</SDate></SendMMS>" + Tail;
    QCOMPARE(fake.calls.first().body, expected);
}

void TestMmsClient::fileName_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("fileName");
    // The extension comes from the file name alone, after its last dot. A dot in a folder name
    // does not count, and a name without an extension, or ending in a dot, yields an empty result.
    QTest::newRow("upperJpg") << "a.JPG" << "mms.JPG";
    QTest::newRow("video") << "b.3gp" << "mms.3gp";
    QTest::newRow("dottedFolder") << "x.d/photo.gif" << "mms.gif";
    QTest::newRow("dottedFolderNoExtension") << "x.d/photo" << "";
    QTest::newRow("trailingDot") << "photo." << "";
    QTest::newRow("twoDots") << "a.b.png" << "mms.png";
}

void TestMmsClient::fileName()
{
    QFETCH(QString, relative);
    QFETCH(QString, fileName);
    QTemporaryDir dir;
    // The content is a few bytes, well inside the size limits, so only the file name decides
    // whether the send goes ahead.
    const QString path = QString::fromUtf8(writeFile(dir, relative, "GIF89a"));
    QCOMPARE(MmsClient::mmsFileName(path), fileName);
    FakeTransport fake;
    MmsClient client(fakeSettings(), demoLogin(), fake.poster());
    const MmsOutcome o = client.SendMMS(QString(), QString(), mixedRows(), path, QDateTime::currentDateTime());
    // An empty expected name means the client stops before posting, with NoExtension and no
    // request recorded.
    if (fileName.isEmpty()) {
        QCOMPARE(o.kind, Kind::NoExtension);
        QVERIFY(fake.calls.isEmpty());
    } else {
        QCOMPARE(fake.calls.size(), 1);
        QVERIFY(fake.calls.first().body.contains("<FileName>" + fileName.toUtf8() + "</FileName>"));
    }
}

void TestMmsClient::fileChecksSendNothing_data()
{
    // The limit is inclusive: 307200 bytes is still sent, and one byte more gives FileTooLarge.
    // Both an empty file and a missing one give FileUnreadable.
    QTest::addColumn<int>("size"); // -1: no such file
    QTest::addColumn<Kind>("kind");
    QTest::newRow("atLimit") << 307200 << Kind::Failed; // sent; the fake gives no reply
    QTest::newRow("overLimit") << 307201 << Kind::FileTooLarge;
    QTest::newRow("empty") << 0 << Kind::FileUnreadable;
    QTest::newRow("missing") << -1 << Kind::FileUnreadable;
}

void TestMmsClient::fileChecksSendNothing()
{
    QFETCH(int, size);
    QFETCH(Kind, kind);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("v.3gp"));
    // For the "missing" row, path names a file that is never written.
    if (size >= 0)
        QVERIFY(!writeFile(dir, QStringLiteral("v.3gp"), QByteArray(size, 'v')).isEmpty());
    FakeTransport fake;
    MmsClient client(fakeSettings(), demoLogin(), fake.poster());
    const MmsOutcome o = client.SendMMS(QString(), QString(), mixedRows(), path, QDateTime::currentDateTime());
    QCOMPARE(o.kind, kind);
    // Only the at-limit row reaches the transport. Every other row must be stopped by the file
    // checks, with nothing posted.
    QCOMPARE(fake.calls.size(), kind == Kind::Failed ? 1 : 0);
    if (kind == Kind::Failed) {
        const QByteArray body = fake.calls.first().body;
        // Adding 10 skips past "<FileData>". The base64 between the tags has its CRLF breaks
        // removed and is then decoded, and the decoded length must equal the file size, which
        // shows the full file was encoded.
        const qsizetype from = body.indexOf("<FileData>") + 10;
        QByteArray data = body.mid(from, body.indexOf("</FileData>") - from);
        data.replace("\r\n", "");
        QCOMPARE(QByteArray::fromBase64(data).size(), size);
    }
}

void TestMmsClient::reportRequests()
{
    FakeTransport fake;
    MmsClient client(fakeSettings(), demoLogin(), fake.poster());
    client.getReport(QDate(2024, 3, 5), QDate(2024, 11, 12));
    client.getReportDetails(QStringLiteral("M5001&<"));
    QCOMPARE(fake.calls.size(), 2);
    const QByteArray login = "<UserName>demo</UserName><CompanyCode>DEMO01</CompanyCode><Password>demo123</Password>";
    // getReport writes its dates as year-month-day without zero padding, so 5 March becomes
    // "2024-3-5". SendMMS's SDate is zero-padded day-first instead.
    QCOMPARE(fake.calls.at(0).body, Head + "<getReport xmlns=\"https://h:8443/mms/\">" + login
                                        + "<SDate>2024-3-5</SDate><EDate>2024-11-12</EDate></getReport>" + Tail);
    // The report id is escaped like any other text parameter.
    QCOMPARE(fake.calls.at(1).body, Head + "<getReportDetails xmlns=\"https://h:8443/mms/\">" + login
                                        + "<ID>M5001&amp;&lt;</ID></getReportDetails>" + Tail);
    // SOAPAction is the first header, and the only one getUserInfoRequest finds, so first().second
    // is its value.
    QCOMPARE(fake.calls.at(1).headers.first().second, QByteArray("\"https://h:8443/mms/getReportDetails\""));
}

void TestMmsClient::transportFailure_data()
{
    QTest::addColumn<bool>("sent");
    QTest::addColumn<Delivery>("delivery");
    // requestSent false with an error maps to NeverLeft, and true with an error to NoReply. Both
    // rows still end as Failed.
    QTest::newRow("neverLeft") << false << Delivery::NeverLeft;
    QTest::newRow("noReply") << true << Delivery::NoReply;
}

void TestMmsClient::transportFailure()
{
    QFETCH(bool, sent);
    QFETCH(Delivery, delivery);
    FakeTransport fake;
    fake.answer.requestSent = sent;
    fake.answer.error = QStringLiteral("x");
    MmsClient client(fakeSettings(), demoLogin(), fake.poster());
    const MmsOutcome o = client.getReport(QDate(2024, 3, 5), QDate(2024, 3, 5));
    QCOMPARE(o.kind, Kind::Failed);
    QCOMPARE(o.delivery, delivery);
}

void TestMmsClient::readReply_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("status");

    // Shared "00" account document. It is reused across rows, so only the envelope or operation
    // around it changes.
    const QString ok = QStringLiteral("<UserInfo><Status>00</Status><Credit>150</Credit></UserInfo>");
    QTest::newRow("status00") << Op::GetUserInfo << replyFor("getUserInfo", ok) << Kind::Status << "00";
    QTest::newRow("status01") << Op::GetReport << replyFor("getReport", "<Result><Status>01</Status></Result>")
                              << Kind::Status << "01";
    // The status text is kept exactly as sent, leading space included, and not trimmed.
    QTest::newRow("statusKeptAsSent") << Op::GetReport << replyFor("getReport", "<R><Status> 00</Status></R>")
                                      << Kind::Status << " 00";
    QTest::newRow("html") << Op::GetReport << QByteArray(ProviderSimulator::Html500Page) << Kind::Unreadable << "";
    QTest::newRow("emptyBody") << Op::GetReport << QByteArray() << Kind::Unreadable << "";
    // Cutting the reply at 200 bytes leaves the envelope unfinished, which must read as Unreadable
    // rather than Failed.
    QTest::newRow("brokenOff") << Op::GetUserInfo << replyFor("getUserInfo", ok).left(200) << Kind::Unreadable << "";
    // A well-formed fault envelope with no result element reads as Failed, not Unreadable.
    QTest::newRow("fault") << Op::GetUserInfo
                           << QByteArray(Head + "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>x"
                                                "</faultstring></soap:Fault>" + Tail)
                           << Kind::Failed << "";
    // A result for a different operation than the one asked for is treated like a missing result
    // and reads as Failed.
    QTest::newRow("otherOperationsResult") << Op::GetReport << replyFor("getUserInfo", ok) << Kind::Failed << "";
    // Empty result text, text that is not XML and an empty Status element all read as Unreadable.
    // A parsed document that simply has no Status element reads as Failed.
    QTest::newRow("emptyResult") << Op::GetUserInfo << replyFor("getUserInfo", "") << Kind::Unreadable << "";
    QTest::newRow("innerNotXml") << Op::GetUserInfo << replyFor("getUserInfo", "Status 00") << Kind::Unreadable << "";
    QTest::newRow("innerNoStatus") << Op::GetUserInfo << replyFor("getUserInfo", "<UserInfo><Credit>1</Credit></UserInfo>")
                                   << Kind::Failed << "";
    QTest::newRow("emptyStatus") << Op::GetUserInfo << replyFor("getUserInfo", "<UserInfo><Status></Status></UserInfo>")
                                 << Kind::Unreadable << "";
    // A declaration at the start of the inner document is accepted and does not stop it being
    // read.
    QTest::newRow("innerDeclaration")
        << Op::GetUserInfo << replyFor("getUserInfo", "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + ok) << Kind::Status
        << "00";
    // Any prefix, any namespace; a declaration and line breaks in the envelope.
    QTest::newRow("prefixedPeer")
        << Op::GetReport
        << QByteArray("<?xml version='1.0' encoding='UTF-8'?>\n<soap11env:Envelope xmlns:soap11env=\"http://schemas."
                      "xmlsoap.org/soap/envelope/\" xmlns:tns=\"urn:x\"><soap11env:Body><tns:getReportResponse>"
                      "<tns:getReportResult>&lt;Report&gt;&lt;Status&gt;10&lt;/Status&gt;&lt;/Report&gt;"
                      "</tns:getReportResult></tns:getReportResponse></soap11env:Body></soap11env:Envelope>\n")
        << Kind::Status << "10";
    // The call's status comes after the per-number ones: still the call's.
    QTest::newRow("statusAfterDetails")
        << Op::GetReportDetails
        << replyFor("getReportDetails", "<ReportDetails><ReturnData><Report><GSMNo>5321234560</GSMNo><Status>1</Status>"
                                        "</Report></ReturnData><Status>12</Status></ReportDetails>")
        << Kind::Status << "12";
    // A Status inside a Report entry belongs to that number. When no Status sits directly under
    // the root, the call has no status and reads as Failed.
    QTest::newRow("onlyPerNumberStatus")
        << Op::GetReportDetails
        << replyFor("getReportDetails", "<ReportDetails><ReturnData><Report><GSMNo>5</GSMNo><Status>1</Status>"
                                        "</Report></ReturnData></ReportDetails>")
        << Kind::Failed << "";
    // Any document type declaration, in the envelope or in the inner document, makes the reply
    // Unreadable, even when its entities would give a valid "00".
    QTest::newRow("outerDoctype")
        << Op::GetReport
        << withDoctype(replyFor("getReport", "<R><Status>00</Status></R>"), "<!DOCTYPE x [<!ENTITY a \"00\">]>")
        << Kind::Unreadable << "";
    QTest::newRow("innerDoctype")
        << Op::GetReport << replyFor("getReport", "<!DOCTYPE R [<!ENTITY s \"00\">]><R><Status>&s;</Status></R>")
        << Kind::Unreadable << "";
    // Only the five predefined entities are decoded. An undeclared entity such as &nbsp; makes the
    // reply Unreadable.
    QTest::newRow("undeclaredEntity") << Op::GetReport << replyFor("getReport", "<R><Status>&nbsp;00</Status></R>")
                                      << Kind::Unreadable << "";
    QTest::newRow("fiveEntities") << Op::GetReport
                                  << replyFor("getReport", "<R><Status>&lt;&gt;&amp;&quot;&apos;</Status></R>")
                                  << Kind::Status << "<>&\"'";
    // Two packet ids but only one subject: with status "00", fewer values of a field than ids
    // makes the reply Failed.
    QTest::newRow("mismatchedPackets")
        << Op::GetReport
        << replyFor("getReport", "<Report><Status>00</Status><Packet><PacketID>M1</PacketID><MDate>d</MDate>"
                                 "<Subject>s</Subject></Packet><Packet><PacketID>M2</PacketID><MDate>d</MDate></Packet>"
                                 "</Report>")
        << Kind::Failed << "";
    // Two numbers but only one per-number status reads as Failed in the same way.
    QTest::newRow("mismatchedNumbers")
        << Op::GetReportDetails
        << replyFor("getReportDetails", "<ReportDetails><Status>00</Status><ReturnData><Report><GSMNo>1</GSMNo>"
                                        "<Status>0</Status></Report><Report><GSMNo>2</GSMNo></Report></ReturnData>"
                                        "</ReportDetails>")
        << Kind::Failed << "";
    // Lists are only read for "00": a refusal with odd lists is still the refusal.
    QTest::newRow("mismatchedButRefused")
        << Op::GetReport << replyFor("getReport", "<Report><Status>10</Status><PacketID>M1</PacketID></Report>")
        << Kind::Status << "10";
}

void TestMmsClient::readReply()
{
    QFETCH(Op, op);
    QFETCH(QByteArray, body);
    QFETCH(Kind, kind);
    QFETCH(QString, status);
    const MmsOutcome o = MmsClient::readReply(op, body);
    QCOMPARE(o.kind, kind);
    // Bytes handed straight to readReply always count as an answer, whatever their content.
    QCOMPARE(o.delivery, Delivery::Answered);
    QCOMPARE(o.status, status);
    // Packet and number lists are filled only for status "00". Every other outcome must leave them
    // empty.
    if (kind != Kind::Status || status != u"00") {
        QVERIFY(o.packets.isEmpty());
        QVERIFY(o.numbers.isEmpty());
    }
}

void TestMmsClient::replyData()
{
    // Credit appears twice, and the first one (150) is the value kept. Originators come back
    // unescaped once more: the inner "A&amp;B" reads as "A&B".
    MmsOutcome info = MmsClient::readReply(
        Op::GetUserInfo, replyFor("getUserInfo", "<UserInfo><Status>00</Status><Credit>150</Credit><Credit>9</Credit>"
                                                 "<Originators><Originator>A&amp;B</Originator><Originator>ŞİRKET"
                                                 "</Originator></Originators></UserInfo>"));
    QVERIFY(info.isStatus(u"00"));
    QCOMPARE(info.credit, QStringLiteral("150"));
    QCOMPARE(info.originators, (QStringList{QStringLiteral("A&B"), QStringLiteral("ŞİRKET")}));

    // More dates and subjects than ids: the extra ones are left over, not an error.
    MmsOutcome report = MmsClient::readReply(
        Op::GetReport, replyFor("getReport", "<Report><Status>00</Status><Packet><PacketID>M5001</PacketID>"
                                             "<MDate>01.03.2024 11:00:00</MDate><Subject>Bahar kampanyası</Subject>"
                                             "</Packet><MDate>x</MDate><Subject>y</Subject></Report>"));
    QVERIFY(report.isStatus(u"00"));
    QCOMPARE(report.packets.size(), 1);
    QCOMPARE(report.packets.first().id, QStringLiteral("M5001"));
    QCOMPARE(report.packets.first().date, QStringLiteral("01.03.2024 11:00:00"));
    QCOMPARE(report.packets.first().subject, QStringLiteral("Bahar kampanyası"));

    // In the second Report entry, Status comes before GSMNo. The pair still lines up, so the order
    // inside an entry does not matter.
    MmsOutcome details = MmsClient::readReply(
        Op::GetReportDetails,
        replyFor("getReportDetails", "<ReportDetails><Status>00</Status><ReturnData><Report><GSMNo>5321234560</GSMNo>"
                                     "<Status>1</Status></Report><Report><Status>0</Status><GSMNo>5321234566</GSMNo>"
                                     "</Report></ReturnData></ReportDetails>"));
    QVERIFY(details.isStatus(u"00"));
    QCOMPARE(details.numbers.size(), 2);
    QCOMPARE(details.numbers.at(0).gsmNo, QStringLiteral("5321234560"));
    QCOMPARE(details.numbers.at(0).status, QStringLiteral("1"));
    QCOMPARE(details.numbers.at(1).gsmNo, QStringLiteral("5321234566"));
    QCOMPARE(details.numbers.at(1).status, QStringLiteral("0"));
}

void TestMmsClient::nestedEntitiesUnreadableAtOnce()
{
    // Ten levels of ten: expanded, the status would be 10^10 characters.
    QString dtd = QStringLiteral("<!DOCTYPE R [<!ENTITY e0 \"00\">");
    // Entity e1 is ten references to e0, e2 is ten references to e1, and so on, so each level
    // multiplies the expansion by ten up to e10.
    for (int i = 1; i <= 10; ++i) {
        dtd += QStringLiteral("<!ENTITY e%1 \"").arg(i);
        for (int k = 0; k < 10; ++k)
            dtd += QStringLiteral("&e%1;").arg(i - 1);
        dtd += QStringLiteral("\">");
    }
    dtd += QStringLiteral("]>");
    QElapsedTimer clock;
    clock.start();
    // Here the declarations sit inside the result text. The second call puts the same declarations
    // in the envelope instead. Both must be refused without being expanded.
    QCOMPARE(MmsClient::readReply(Op::GetReport, replyFor("getReport", dtd + "<R><Status>&e10;</Status></R>")).kind,
             Kind::Unreadable);
    QCOMPARE(MmsClient::readReply(Op::GetReport, withDoctype(replyFor("getReport", "<R><Status>00</Status></R>"), dtd)).kind,
             Kind::Unreadable);
    // A hang guard (a reader that expanded the entities would not end): generous, for a busy machine.
    QVERIFY(clock.elapsed() < 60000);
}

void TestMmsClient::init()
{
    // Port 0 lets the simulator take any free port, and a failed start fails the test before its
    // body runs.
    m_sim = std::make_unique<ProviderSimulator>();
    QVERIFY(m_sim->start(0));
}

void TestMmsClient::cleanup()
{
    // Any request the simulator counted as an error fails the test that sent it.
    // simRefusesBadRequests clears the log before this check runs.
    if (m_sim)
        QCOMPARE(m_sim->requestErrorCount(), 0);
    m_sim.reset();
}

MmsOutcome TestMmsClient::callSim(Op op, const MmsClient &client)
{
    switch (op) {
    case Op::GetUserInfo:
        return client.getUserInfo();
    case Op::SendMMS: {
        // The small gif is rewritten on every call, keeping SendMMS within the size limit and
        // giving it an extension.
        const QString path = QString::fromUtf8(writeFile(m_files, QStringLiteral("kart.gif"), "GIF89a..."));
        return client.SendMMS(QStringLiteral("DEMO"), QStringLiteral("Bahar"), mixedRows(), path,
                              QDateTime(QDate(2024, 4, 1), QTime(12, 0)));
    }
    case Op::GetReport:
        return client.getReport(QDate(2024, 3, 1), QDate(2024, 3, 31));
    case Op::GetReportDetails:
        return client.getReportDetails(QStringLiteral("M5001"));
    }
    // Reached only if op holds a value outside the four cases, since every case returns.
    return {};
}

void TestMmsClient::simAccounts_data()
{
    // Accounts the simulator knows, each with its expected status, credit and originators.
    // Refusals come back as "01" with empty fields. "gatewayForm" shows that user and company code
    // joined into one name are not accepted as a login.
    MmsUserInfo::addColumns();
    QTest::newRow("demo") << "demo" << "DEMO01" << "demo123" << "00" << "150" << QStringList{"DEMO"};
    QTest::newRow("noorig") << "noorig" << "DEMO01" << "noorig123" << "00" << "" << QStringList{};
    QTest::newRow("hostile") << "o'neil&co" << "T<1>" << "p&<>'\"" << "00" << "10" << QStringList{"A&B"};
    QTest::newRow("turkish") << "şule" << "İZMİR" << "çğış" << "00" << "10" << QStringList{"ŞİRKET"};
    QTest::newRow("locked") << "locked" << "DEMO01" << "locked123" << "01" << "" << QStringList{};
    QTest::newRow("wrongPassword") << "demo" << "DEMO01" << "x" << "01" << "" << QStringList{};
    QTest::newRow("gatewayForm") << "demo-DEMO01" << "DEMO01" << "demo123" << "01" << "" << QStringList{};
}

void TestMmsClient::simAccounts()
{
    MmsUserInfo::check(simSettings());
    // Stops here on a failed check, so the log checks below never run against a request that went
    // wrong.
    if (QTest::currentTestFailed())
        return;
    QFETCH(QString, user);
    QFETCH(QString, code);
    QFETCH(QString, password);
    // The last log entry is the single getUserInfo request that check just made.
    const auto entry = m_sim->log().constLast();
    QCOMPARE(entry.parsed.value(QStringLiteral("userName")).toString(), user);
    QCOMPARE(entry.parsed.value(QStringLiteral("companyCode")).toString(), code);
    // The password is judged wrong only in the "wrongPassword" row and in the joined-name row.
    QCOMPARE(entry.passwordOk, password != u"x" && user != u"demo-DEMO01");
    QCOMPARE(entry.soapAction, "\"" + m_sim->baseUrl().toString() + "/mms/getUserInfo\"");
    // The simulator logs the body with the password masked, so the logged body never holds it.
    QVERIFY(entry.body.contains(QLatin1String("<Password>***</Password>")));
    QVERIFY(entry.warnings.isEmpty());
}

void TestMmsClient::simReports()
{
    MmsClient client(simSettings(), demoLogin());
    // The demo data has one packet on 1 March, so that single-day range returns exactly it.
    MmsOutcome report = client.getReport(QDate(2024, 3, 1), QDate(2024, 3, 1));
    QVERIFY(report.isStatus(u"00"));
    QCOMPARE(report.packets.size(), 1);
    QCOMPARE(report.packets.first().id, QStringLiteral("M5001"));
    QCOMPARE(report.packets.first().date, QStringLiteral("01.03.2024 11:00:00"));
    QCOMPARE(report.packets.first().subject, QStringLiteral("Bahar kampanyası"));
    // The logged start date shows the unpadded form "2024-3-1".
    QCOMPARE(m_sim->log().constLast().parsed.value(QStringLiteral("sDate")).toString(), QStringLiteral("2024-3-1"));

    QVERIFY(client.getReport(QDate(2024, 3, 2), QDate(2024, 12, 31)).isStatus(u"10"));
    // A range whose end comes before its start is still sent. The simulator answers "10" for it,
    // just as it does for a range with no packets.
    QVERIFY(client.getReport(QDate(2024, 3, 31), QDate(2024, 3, 1)).isStatus(u"10")); // backwards: sent as chosen

    MmsOutcome details = client.getReportDetails(QStringLiteral("M5001"));
    QVERIFY(details.isStatus(u"00"));
    QCOMPARE(details.numbers.size(), 3);
    QStringList codes;
    for (const auto &n : details.numbers)
        codes << n.gsmNo + QLatin1Char(':') + n.status;
    QCOMPARE(codes, (QStringList{"5321234560:0", "5321234566:1", "5321234567:1"}));
    // M5002 gets "12", while an unknown id and an empty id both get "10".
    QVERIFY(client.getReportDetails(QStringLiteral("M5002")).isStatus(u"12"));
    QVERIFY(client.getReportDetails(QStringLiteral("M9999")).isStatus(u"10"));
    QVERIFY(client.getReportDetails(QString()).isStatus(u"10"));
}

void TestMmsClient::simSend()
{
    // Exactly the inclusive size limit, filled with varied bytes, so the logged SHA-256 proves
    // every byte arrived unchanged.
    QByteArray content(307200, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char((i * 31) ^ (i >> 8));
    const QString path = QString::fromUtf8(writeFile(m_files, QStringLiteral("a.d/video.3gp"), content));
    MmsClient client(simSettings(), demoLogin());
    const MmsOutcome sent =
        client.SendMMS(QStringLiteral("DEMO"), QStringLiteral("Yeni & güzel"), mixedRows(), path,
                       QDateTime(QDate(2024, 4, 1), QTime(12, 0)));
    QVERIFY(sent.isStatus(u"00"));
    const auto entry = m_sim->log().constLast();
    QCOMPARE(entry.parsed.value(QStringLiteral("numbers")).toVariant().toStringList(),
             (QStringList{"5321234560", "5339998877"}));
    QCOMPARE(entry.parsed.value(QStringLiteral("fileName")).toString(), QStringLiteral("mms.3gp"));
    QCOMPARE(entry.parsed.value(QStringLiteral("fileBytes")).toInteger(), 307200);
    QCOMPARE(entry.parsed.value(QStringLiteral("fileSha256")).toString(),
             QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(entry.parsed.value(QStringLiteral("sDate")).toString(), QStringLiteral("01.04.2024 12:00:00"));
    // The logged body must not contain the password.
    QVERIFY(!entry.body.contains(QLatin1String("demo123")));
    QVERIFY(entry.warnings.isEmpty());

    // Two credits a number; the packet is reported under its date.
    QCOMPARE(client.getUserInfo().credit, QStringLiteral("146"));
    const MmsOutcome report = client.getReport(QDate(2024, 4, 1), QDate(2024, 4, 1));
    QVERIFY(report.isStatus(u"00"));
    QCOMPARE(report.packets.size(), 1);
    QCOMPARE(report.packets.first().subject, QStringLiteral("Yeni & güzel"));

    // A refused send: no credit.
    const MmsOutcome poor = MmsClient(simSettings(), {QStringLiteral("poor"), QStringLiteral("DEMO01"),
                                                      QStringLiteral("poor123")})
                                .SendMMS(QString(), QStringLiteral("x"), mixedRows(), path, QDateTime::currentDateTime());
    QVERIFY(poor.isStatus(u"02"));
}

void TestMmsClient::simSwitches_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("param");
    QTest::addColumn<Kind>("outcome");
    QTest::addColumn<QString>("status");
    QTest::addColumn<Delivery>("delivery");
    // Short name for the usual delivery, to keep the row lines short.
    const auto A = Delivery::Answered;
    // Every operation gets the same set of rows, tagged with its short name, such as "info-drop"
    // or "send-delay".
    for (const auto &[op, name] : {std::pair{Op::GetUserInfo, "info"}, std::pair{Op::SendMMS, "send"},
                                   std::pair{Op::GetReport, "report"}, std::pair{Op::GetReportDetails, "details"}}) {
        // Adds a row tagged "<name>-<tag>" with op already filled in, so each line only gives
        // switch, parameter and expectations.
        auto row = [&](const char *tag) -> QTestData & { return QTest::addRow("%s-%s", name, tag) << op; };
        row("none") << "" << "" << Kind::Status << "00" << A;
        row("soapFault") << "soapFault" << "" << Kind::Failed << "" << A;
        row("noResult") << "noResult" << "" << Kind::Failed << "" << A;
        row("emptyResult") << "emptyResult" << "" << Kind::Unreadable << "" << A;
        row("innerNotXml") << "innerNotXml" << "" << Kind::Unreadable << "" << A;
        row("innerNoStatus") << "innerNoStatus" << "" << Kind::Failed << "" << A;
        row("emptyStatus") << "emptyStatus" << "" << Kind::Unreadable << "" << A;
        row("innerDeclaration") << "innerDeclaration" << "" << Kind::Status << "00" << A;
        row("html500") << "html500" << "" << Kind::Unreadable << "" << A;
        row("malformed") << "malformed" << "" << Kind::Unreadable << "" << A;
        row("nestedOuter") << "nestedEntities" << "outer" << Kind::Unreadable << "" << A;
        row("nestedInner") << "nestedEntities" << "inner" << Kind::Unreadable << "" << A;
        // The simulator drops the reply, so the request left but no answer came: NoReply.
        row("drop") << "drop" << "" << Kind::Failed << "" << Delivery::NoReply;
        // A 1500 ms delay outlasts the 800 ms bound from simSettings(800), giving NoReply. A 100
        // ms delay stays within it.
        row("delayPastTimeout") << "delay" << "1500" << Kind::Failed << "" << Delivery::NoReply;
        row("slowButInTime") << "delay" << "100" << Kind::Status << "00" << A;
        // A connection that is refused means the request never left, giving NeverLeft.
        row("refused") << "refused" << "" << Kind::Failed << "" << Delivery::NeverLeft;
        // Each of these status codes must pass through unchanged as a Status outcome.
        for (const char *code : {"01", "02", "10", "12", "99"})
            row(code) << "status" << code << Kind::Status << code << A;
    }
    // Rows only for the operations whose replies carry lists of numbers or packets.
    QTest::newRow("details-statusAfterDetails")
        << Op::GetReportDetails << "statusAfterDetails" << "" << Kind::Status << "00" << Delivery::Answered;
    QTest::newRow("details-mismatchedLists")
        << Op::GetReportDetails << "mismatchedLists" << "" << Kind::Failed << "" << Delivery::Answered;
    QTest::newRow("report-mismatchedLists")
        << Op::GetReport << "mismatchedLists" << "" << Kind::Failed << "" << Delivery::Answered;
}

void TestMmsClient::simSwitches()
{
    QFETCH(Op, op);
    QFETCH(QString, kind);
    QFETCH(QString, param);
    QFETCH(Kind, outcome);
    QFETCH(QString, status);
    QFETCH(Delivery, delivery);
    ProviderSettings settings = simSettings(800);
    // Points the client at an address where nothing accepts connections, so the simulator receives
    // no request. That is why the log checks are skipped for this row.
    if (kind == u"refused")
        settings.mmsServiceUrl = ProviderSimulator::refusedUrl().resolved(QUrl(QStringLiteral("/mms/mmsws.asmx")));
    else if (!kind.isEmpty())
        m_sim->addSwitch({QStringLiteral("mms"), -1, kind, param});
    QElapsedTimer clock;
    clock.start();
    // The client is a temporary and exists only for this one call.
    const MmsOutcome o = callSim(op, MmsClient(settings, demoLogin()));
    // A hang guard for the 800 ms bound: generous, for a busy machine.
    QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(o.kind, outcome);
    QCOMPARE(o.status, status);
    QCOMPARE(o.delivery, delivery);
    if (kind == u"statusAfterDetails")
        QCOMPARE(o.numbers.size(), 3);
    if (o.kind != Kind::Status || o.status != u"00") {
        QVERIFY(o.packets.isEmpty());
        QVERIFY(o.numbers.isEmpty());
        QVERIFY(o.originators.isEmpty());
    }
    if (kind != u"refused") {
        // Exactly one request per call, so a failed or slow call is not retried.
        QCOMPARE(m_sim->log().size(), 1);
        // switchApplied is set exactly when a switch was added, which shows the simulator's reply
        // really came from that switch.
        QCOMPARE(m_sim->log().constFirst().switchApplied.isEmpty(), kind.isEmpty());
    }
}

void TestMmsClient::simBodyOverBound()
{
    // A reply larger than the transport takes is a failure, never read in part.
    HttpTransport transport(simSettings());
    // A 300-byte bound, below the size of the simulator's details reply as checked further down.
    HttpReplyLimits limits;
    limits.maxBody = 300;
    transport.setReplyLimits(limits);
    // The lambda captures transport by reference. The transport is declared first and so outlives
    // the client in this scope.
    MmsClient client(simSettings(), demoLogin(),
                     [&transport](const QUrl &url, const QByteArray &body, const QByteArray &type,
                                  const HttpTransport::Headers &headers) { return transport.post(url, body, type, headers); });
    const MmsOutcome o = client.getReportDetails(QStringLiteral("M5001"));
    QCOMPARE(o.kind, Kind::Failed);
    QCOMPARE(o.delivery, Delivery::NoReply);
    QVERIFY(o.numbers.isEmpty());
    // Confirms the simulator did send more than the bound, so the failure comes from the limit and
    // not from an empty reply.
    QVERIFY(m_sim->log().constFirst().replyBody.size() > 300);
}

void TestMmsClient::simAccountReplyBoundedSmall()
{
    // The account call takes the small bound: a reply past it is no reply, and
    // nothing of it is read. A report of the same size is still taken whole.
    const QString big(HttpReplyLimits::SmallBody + 1, u'x');
    m_sim->addSwitch({QStringLiteral("mms"), -1, QStringLiteral("reply"), big, 200, 2});
    const MmsClient client(simSettings(), demoLogin());
    const MmsOutcome info = client.getUserInfo();
    QCOMPARE(info.kind, Kind::Failed);
    QCOMPARE(info.delivery, Delivery::NoReply);
    QVERIFY(info.credit.isEmpty());
    // The same oversized reply is accepted whole for a details call, which uses a larger bound.
    // Being plain x's, it then reads as Unreadable.
    const MmsOutcome report = client.getReportDetails(QStringLiteral("M5001"));
    QCOMPARE(report.delivery, Delivery::Answered);
    QCOMPARE(report.kind, Kind::Unreadable); // taken whole, then found to be no SOAP envelope
    // Both calls reached the simulator; only the client's handling of the reply differs.
    QCOMPARE(m_sim->log().size(), 2);
}

void TestMmsClient::simRefusesBadRequests_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("soapAction");
    QTest::addColumn<QString>("ns");
    // Each row changes one thing from "wellFormed". In ns and soapAction, "NS" is replaced in the
    // test body by the simulator's real namespace.
    QTest::addColumn<QStringList>("params"); // names, each given the value "v"

    const QStringList login{"UserName", "CompanyCode", "Password"};
    QTest::newRow("wellFormed") << QByteArray("text/xml; charset=utf-8") << QByteArray("\"NS getReportDetails\"") << "NS"
                                << login + QStringList{"ID"};
    QTest::newRow("wrongContentType") << QByteArray("text/plain") << QByteArray("\"NS getReportDetails\"") << "NS"
                                      << login + QStringList{"ID"};
    QTest::newRow("actionWithoutQuotes") << QByteArray("text/xml; charset=utf-8") << QByteArray("NS getReportDetails")
                                         << "NS" << login + QStringList{"ID"};
    QTest::newRow("actionOtherNamespace") << QByteArray("text/xml; charset=utf-8")
                                          << QByteArray("\"http://x/mms/getReportDetails\"") << "NS"
                                          << login + QStringList{"ID"};
    QTest::newRow("namespaceNotMms") << QByteArray("text/xml; charset=utf-8") << QByteArray("\"http://x/sms/getReportDetails\"")
                                     << "http://x/sms/" << login + QStringList{"ID"};
    QTest::newRow("missingParameter") << QByteArray("text/xml; charset=utf-8") << QByteArray("\"NS getReportDetails\"")
                                      << "NS" << login;
    QTest::newRow("swappedParameters") << QByteArray("text/xml; charset=utf-8") << QByteArray("\"NS getReportDetails\"")
                                       << "NS" << QStringList{"CompanyCode", "UserName", "Password", "ID"};
    QTest::newRow("extraParameter") << QByteArray("text/xml; charset=utf-8") << QByteArray("\"NS getReportDetails\"")
                                    << "NS" << login + QStringList{"ID", "ID"};
}

void TestMmsClient::simRefusesBadRequests()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, soapAction);
    QFETCH(QString, ns);
    QFETCH(QStringList, params);
    const QString mmsNs = MmsClient::serviceNamespace(simSettings().mmsServiceUrl);
    if (ns == u"NS")
        ns = mmsNs;
    // The namespace ends in a slash, so replacing "NS " turns "\"NS getReportDetails\"" into the
    // quoted namespace followed directly by the operation name.
    soapAction.replace("NS ", mmsNs.toUtf8());
    QList<QPair<QString, QString>> values;
    for (const QString &p : params)
        values.append({p, QStringLiteral("v")});
    // Builds the envelope with the given namespace and exactly the listed parameters, in their
    // order. This bypasses the client's own request building.
    const QByteArray body = MmsClient::envelope(Op::GetReportDetails, ns, values);
    // A bare HttpTransport lets the test choose the content type and SOAPAction freely.
    const HttpResult r = HttpTransport(simSettings())
                             .post(simSettings().mmsServiceUrl, body, contentType, {{"SOAPAction", soapAction}});
    // A 400 status still counts as delivered. Only good requests get 200.
    QVERIFY(r.delivered);
    // Only the "wellFormed" row is expected to be accepted.
    const bool good = QByteArray(QTest::currentDataTag()) == "wellFormed";
    QCOMPARE(r.status, good ? 200 : 400);
    QCOMPARE(m_sim->log().constFirst().requestError.isEmpty(), good);
    // The simulator's error page is well-formed XHTML without a result element.
    QCOMPARE(MmsClient::readReply(Op::GetReportDetails, r.body).kind, good ? Kind::Status : Kind::Failed);
    m_sim->clearLog(); // refused on purpose
}

QTEST_GUILESS_MAIN(TestMmsClient)
#include "tst_mmsclient.moc"

// Request documents, the basket's kind, and the readers of replies: no network.
#include "core/net/accountreply.h"
#include "core/text/bufferpool.h"
#include "core/net/configservice.h"
#include "core/net/gateway.h"
#include "core/net/gatewayprotocol.h"
#include "core/net/inboundservice.h"
#include "core/net/httptransport.h"
#include "core/net/providersettings.h"
#include "core/net/sendoutcome.h"
#include "core/text/cleantext.h"

#include <QtTest>

using namespace GatewayProtocol;

namespace {
// The text of a document's (last) Mesgbody, as an XML reader reads it.
QString mesgbodyOf(const QString &doc, bool *wellFormed)
{
    QXmlStreamReader xml(doc);
    QString read;
    while (!xml.atEnd()) {
        // Each Mesgbody start tag overwrites `read`, so with several messages only the last body
        // is returned. `readElementText` resolves references, so "&amp;" comes back as "&". It
        // also consumes up to the end tag, so the loop resumes after it.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Mesgbody")
            read = xml.readElementText();
    }
    *wellFormed = !xml.hasError();
    return read;
}
} // namespace

// QtTest runs each `_data` slot to fill rows, then runs its test slot once per row. The tests
// build request documents, decide send outcomes, track the basket's kind and parse replies, all
// without a network.
class TestGatewayProtocol : public QObject
{
    Q_OBJECT

private slots:
    void documents_data();
    void documents();
    void uncleanedTextStaysWellFormed();
    void messageListIsRowsInOrder();
    void textCarriedAsWrittenOrRefused_data();
    void textCarriedAsWrittenOrRefused();
    void sendOutcomes_data();
    void sendOutcomes();
    void oneRuleDecides_data();
    void oneRuleDecides();
    void kind_data();
    void kind();
    void oversizedValuesAreRefused();
    void accountInfo_data();
    void accountInfo();
    void usableAccountReply_data();
    void usableAccountReply();
    void packageId_data();
    void packageId();
    void branding_data();
    void branding();
    void versionReply_data();
    void versionReply();
    void inboundReply_data();
    void inboundReply();
    void settingsOverride();

private:
    // One pool is shared by `messageList` and every `Gateway` in these slots.
    // `messageListIsRowsInOrder` expects slot 0 to be free again, so each user must hand its slot
    // back.
    BufferPool m_pool;
};

// Each row pairs a builder's output with the exact expected string. This pins element order, the
// root element name, empty elements for empty values, and escaping.
void TestGatewayProtocol::documents_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("expected");

    // A one-message list built through the pool. The action1 row embeds it unchanged inside
    // Messages.
    const QString one = messageList(m_pool, {{QStringLiteral("0123456789"), QStringLiteral("5321234567")}});
    // Two messages, the first 200 characters long, sent with SendLongSms to show a long body is
    // written whole.
    const QString two = messageList(m_pool, {{QString(200, u'a'), QStringLiteral("5321234567")},
                                     {QStringLiteral("Kisa"), QStringLiteral("5551112233")}});
    QTest::newRow("action4") << accountInfoDocument(QStringLiteral("abc-X1"), QStringLiteral("pw"))
                             << "<MainReportRoot><UserName>abc-X1</UserName><PassWord>pw</PassWord><Action>4</Action></MainReportRoot>";
    // Escaping as expected here: "&" becomes "&amp;", "<" becomes "&lt;", ">" becomes "&gt;" and a
    // double quote becomes "&quot;", while an apostrophe stays literal.
    QTest::newRow("action4-escaped")
        << accountInfoDocument(QStringLiteral("o'neil&co-T<1>"), QStringLiteral("p&<>'\""))
        << "<MainReportRoot><UserName>o'neil&amp;co-T&lt;1&gt;</UserName><PassWord>p&amp;&lt;&gt;'&quot;</PassWord><Action>4</Action></MainReportRoot>";
    // SendSms writes Action 1. An empty schedule still yields an empty SDate element rather than
    // leaving it out.
    QTest::newRow("action1-one-message")
        << sendDocument(SendSms, QStringLiteral("abc-X1"), QStringLiteral("pw"), one, QStringLiteral("DEMO"), QString())
        << "<MainmsgBody><UserName>abc-X1</UserName><PassWord>pw</PassWord><Action>1</Action><Messages>"
           "<Message><Mesgbody>0123456789</Mesgbody><Number>5321234567</Number></Message>"
           "</Messages><Originator>DEMO</Originator><SDate></SDate></MainmsgBody>";
    // SendLongSms writes Action 41. The originator "A&B" is escaped, while the schedule string
    // "070320081530" is copied verbatim.
    QTest::newRow("action41-two-messages-scheduled")
        << sendDocument(SendLongSms, QStringLiteral("u-C"), QStringLiteral("p"), two, QStringLiteral("A&B"),
                        QStringLiteral("070320081530"))
        << "<MainmsgBody><UserName>u-C</UserName><PassWord>p</PassWord><Action>41</Action><Messages>"
           "<Message><Mesgbody>" + QString(200, u'a') + "</Mesgbody><Number>5321234567</Number></Message>"
           "<Message><Mesgbody>Kisa</Mesgbody><Number>5551112233</Number></Message>"
           "</Messages><Originator>A&amp;B</Originator><SDate>070320081530</SDate></MainmsgBody>";
    // PackageStatus writes Action 11 and the package id in MsgID. The next row shows
    // UndeliveredStatus writing Action 9 in the same shape.
    QTest::newRow("action11") << packageStatusDocument(PackageStatus, QStringLiteral("u-C"), QStringLiteral("p"), QStringLiteral("100001"))
                              << "<MainReportRoot><UserName>u-C</UserName><PassWord>p</PassWord><Action>11</Action><MsgID>100001</MsgID></MainReportRoot>";
    QTest::newRow("action9") << packageStatusDocument(UndeliveredStatus, QStringLiteral("u-C"), QStringLiteral("p"), QStringLiteral("7"))
                             << "<MainReportRoot><UserName>u-C</UserName><PassWord>p</PassWord><Action>9</Action><MsgID>7</MsgID></MainReportRoot>";
    // The two dates are written in the order given, even though the first is later. No ordering
    // check is made.
    QTest::newRow("action17") << dateRangeStatusDocument(QStringLiteral("u-C"), QStringLiteral("p"), QStringLiteral("2008-03-07"), QStringLiteral("2008-03-01"))
                              << "<MainReportRoot><UserName>u-C</UserName><PassWord>p</PassWord><Action>17</Action><FDate>2008-03-07</FDate><LDate>2008-03-01</LDate></MainReportRoot>";
    QTest::newRow("action14") << numberHistoryDocument(QStringLiteral("u-C"), QStringLiteral("p"), QStringLiteral("5321234567"), QStringLiteral("2024-03-01"), QStringLiteral("2024-03-31"))
                              << "<MainReportRoot><UserName>u-C</UserName><PassWord>p</PassWord><Action>14</Action><GsmNo>5321234567</GsmNo><FDate>2024-03-01</FDate><LDate>2024-03-31</LDate></MainReportRoot>";
    QTest::newRow("action15") << messageTextDocument(QStringLiteral("u-C"), QStringLiteral("p"), QStringLiteral("905321234567"), QStringLiteral("100002"))
                              << "<MainReportRoot><UserName>u-C</UserName><PassWord>p</PassWord><Action>15</Action><GsmNo>905321234567</GsmNo><MsgID>100002</MsgID></MainReportRoot>";
    // The numbers string is copied as given, trailing comma included. BulkSms writes Action 0,
    // with a single Mesgbody instead of a Messages list.
    QTest::newRow("action0") << bulkDocument(BulkSms, QStringLiteral("u-C"), QStringLiteral("p"), QStringLiteral("Merhaba"),
                                             QStringLiteral("5321234567,5551112233,"),
                                             QStringLiteral("DEMO"), QString())
                             << "<MainmsgBody><UserName>u-C</UserName><PassWord>p</PassWord><Action>0</Action><Mesgbody>Merhaba</Mesgbody>"
                                "<Numbers>5321234567,5551112233,</Numbers><Originator>DEMO</Originator><SDate></SDate></MainmsgBody>";
    // BulkLongSms writes Action 40. Empty numbers, originator and schedule each still produce an
    // empty element.
    QTest::newRow("action40-no-numbers") << bulkDocument(BulkLongSms, QStringLiteral("u-C"), QStringLiteral("p"), QStringLiteral("x"),
                                                         QString(), QString(), QString())
                                         << "<MainmsgBody><UserName>u-C</UserName><PassWord>p</PassWord><Action>40</Action><Mesgbody>x</Mesgbody>"
                                            "<Numbers></Numbers><Originator></Originator><SDate></SDate></MainmsgBody>";
}

void TestGatewayProtocol::documents()
{
    QFETCH(QString, document);
    QFETCH(QString, expected);
    QCOMPARE(document, expected);
}

// The text is not passed through XmlCarriableText first. Its "<", "&", double quote and ">" must
// be escaped so that an XML reader gets back exactly the same string.
void TestGatewayProtocol::uncleanedTextStaysWellFormed()
{
    const QString text = QStringLiteral("Fiyat < 5 & \"indirim\" > 2");
    const QString doc = sendDocument(SendSms, QStringLiteral("u"), QStringLiteral("p"),
                                     messageList(m_pool, {{text, QStringLiteral("5321234567")}}), QString(), QString());
    bool wellFormed = false;
    const QString read = mesgbodyOf(doc, &wellFormed);
    QVERIFY(wellFormed);
    QCOMPARE(read, text);
}

// The carried column holds what XmlCarriableText returns. CR, LF and tab survive, while other C0
// controls, U+FFFE, U+FFFF and unpaired surrogates are dropped, and a valid surrogate pair is
// kept.
void TestGatewayProtocol::textCarriedAsWrittenOrRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("carried"); // what XmlCarriableText leaves
    const QString emoji = QStringLiteral("a\U0001F600b");
    QTest::newRow("plain") << "Merhaba & <hoş>" << "Merhaba & <hoş>";
    QTest::newRow("cr") << "bir\r\niki\rüç" << "bir\r\niki\rüç";
    QTest::newRow("tab") << "a\tb" << "a\tb";
    // Seven characters in, "abc" out: 0x01, 0x0B, NUL and 0x1F are all removed.
    QTest::newRow("controls") << QStringLiteral("a") + QChar(0x01) + QStringLiteral("b") + QChar(0x0b) + QChar(0)
                                     + QStringLiteral("c") + QChar(0x1f)
                              << "abc";
    QTest::newRow("nonCharacters") << QStringLiteral("a") + QChar(0xFFFE) + QChar(0xFFFF) + QStringLiteral("b") << "ab";
    // U+D800 is followed by "b", not by a low surrogate, and U+DC00 stands alone. Both are
    // unpaired, so both go.
    QTest::newRow("loneSurrogate") << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00) << "ab";
    QTest::newRow("pairedSurrogates") << emoji << emoji;
}

void TestGatewayProtocol::textCarriedAsWrittenOrRefused()
{
    QFETCH(QString, text);
    QFETCH(QString, carried);
    QCOMPARE(XmlCarriableText(text), carried);
    // The cleaned text goes through the request as it is, a carriage return included.
    bool ok = false;
    // The cleaned text must always be accepted, so `ok` has to come back true.
    const QString list = messageList(m_pool, {{XmlCarriableText(text), QStringLiteral("5321234567")}}, &ok);
    QVERIFY(ok);
    const QString doc = sendDocument(SendSms, QStringLiteral("u"), QStringLiteral("p"), list, QString(), QString());
    QVERIFY(!doc.isEmpty());
    QVERIFY(!doc.contains(QLatin1Char('\r'))); // a raw CR would reach the reader as a line feed
    bool wellFormed = false;
    const QString read = mesgbodyOf(doc, &wellFormed);
    QVERIFY(wellFormed);
    // The "cr" row keeps "\r\n" and "\r" in carried. Since no raw CR may appear yet the reader
    // gets the CRs back, the writer must encode them rather than emit them.
    QCOMPARE(read, carried);
    // Uncleaned, a text the writer cannot write makes no request at all.
    const bool writable = text.size() == carried.size();
    // For a text containing an uncarriable character, `messageList` returns an empty string and
    // sets `ok` false, instead of writing a damaged request.
    QCOMPARE(messageList(m_pool, {{text, QStringLiteral("5321234567")}}, &ok).isEmpty(), !writable);
    QCOMPARE(ok, writable);
    // `bulkDocument` refuses the same texts, signalled by an empty result.
    QCOMPARE(bulkDocument(BulkSms, QStringLiteral("u"), QStringLiteral("p"), text, QStringLiteral("5321234567,"),
                          QString(), QString())
                 .isEmpty(),
             !writable);
    // Written straight as bytes, the documents are the same and refuse the same
    // texts, as a message body and as a number alike.
    const QList<Message> rows{{text, QStringLiteral("5321234567")}, {QStringLiteral("iki\rüç &"), text}};
    // The UTF-8 builder pulls each row by index through a callback. The lambda copies the row into
    // `*m` and returns true through the comma operator.
    const QByteArray bytes = sendDocumentUtf8(
        SendSms, QStringLiteral("u"), QStringLiteral("p"), rows.size(),
        [&](qsizetype i, Message *m) { return *m = rows.at(i), true; }, QStringLiteral("O&"), QString());
    QCOMPARE(bytes.isEmpty(), !writable);
    if (writable) {
        // When writable, the byte form must equal the UTF-8 of the string form, including the
        // escaped "O&" originator and the CR in the second body.
        QCOMPARE(bytes, sendDocument(SendSms, QStringLiteral("u"), QStringLiteral("p"), messageList(m_pool, rows),
                                     QStringLiteral("O&"), QString())
                            .toUtf8());
    }
    const QStringList numbers{QStringLiteral("5321234567"), text};
    // The bulk byte builder pulls numbers one by one through a callback. Here the second number is
    // `text`, so a bad character refuses the document.
    const QByteArray bulk = bulkDocumentUtf8(
        BulkSms, QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("Merhaba\r"), numbers.size(),
        [&](qsizetype i, QString *n) { return *n = numbers.at(i), true; }, QString(), QStringLiteral("1"));
    QCOMPARE(bulk.isEmpty(), !writable);
    if (writable) {
        // The string form needs the numbers joined with commas plus a trailing comma to match.
        // This shows the byte form ends each number with a comma.
        QCOMPARE(bulk, bulkDocument(BulkSms, QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("Merhaba\r"),
                                    numbers.join(QLatin1Char(',')) + QLatin1Char(','), QString(), QStringLiteral("1"))
                           .toUtf8());
    }
}

// Each row is an HttpResult (whether a reply came, whether the request went out, HTTP status,
// body) and the outcome ofGateway must give.
void TestGatewayProtocol::sendOutcomes_data()
{
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<bool>("requestSent");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("outcome");
    const int taken = int(SendOutcome::Taken), refused = int(SendOutcome::Refused), unknown = int(SendOutcome::Unknown);
    // A body of the form "ID <number>" on status 200 means the gateway took the messages.
    QTest::newRow("id") << true << true << 200 << QByteArray("ID 100101") << taken;
    // The body is read before the status: an id on 500 still counts as taken.
    QTest::newRow("idOnErrorStatus") << true << true << 500 << QByteArray("ID 7") << taken;
    // The body first: its id is the receipt on any status (a repeat answered 409);
    // a 4xx whose body is no success form turns the request away.
    for (int status : {400, 409, 413}) {
        // On 400, 409 and 413, an id body is taken. The rows that follow show a refusal code, an
        // empty body, an HTML page and a lowercase "id" all being refused.
        QTest::newRow(qPrintable(QStringLiteral("idOn%1").arg(status))) << true << true << status << QByteArray("ID 7")
                                                                         << taken;
        QTest::newRow(qPrintable(QStringLiteral("codeOn%1").arg(status))) << true << true << status << QByteArray("01")
                                                                           << refused;
        QTest::newRow(qPrintable(QStringLiteral("emptyOn%1").arg(status))) << true << true << status << QByteArray()
                                                                            << refused;
        QTest::newRow(qPrintable(QStringLiteral("pageOn%1").arg(status)))
            << true << true << status << QByteArray("<HTML>ID</HTML>") << refused;
        // The success form is case-sensitive: "id 7" is not read as an id, so on a 4xx it counts
        // as a refusal.
        QTest::newRow(qPrintable(QStringLiteral("lowerIdOn%1").arg(status))) << true << true << status
                                                                              << QByteArray("id 7") << refused;
    }
    // Codes "01" to "05" on status 200 are refusals.
    for (const char *code : {"01", "02", "03", "04", "05"})
        QTest::newRow(code) << true << true << 200 << QByteArray(code) << refused;
    // The same refusal code on a 5xx page is not trusted: the result is Unknown.
    QTest::newRow("codeOnErrorPage") << true << true << 500 << QByteArray("01") << unknown;
    // "06" is not among the refusal codes, so on 200 it gives Unknown.
    QTest::newRow("code06") << true << true << 200 << QByteArray("06") << unknown;
    // Trailing CR/LF stops "01" from matching, so the code must be the whole body.
    QTest::newRow("codeWithBreak") << true << true << 200 << QByteArray("01\r\n") << unknown;
    QTest::newRow("minusOneReply") << true << true << 200 << QByteArray("-1") << unknown;
    QTest::newRow("empty") << true << true << 200 << QByteArray() << unknown;
    // Bytes that are not valid UTF-8 are neither an id nor a code, so the outcome stays Unknown.
    QTest::newRow("garbage") << true << true << 200 << QByteArray("\xff\xfe<x") << unknown;
    QTest::newRow("errorPage") << true << true << 500 << QByteArray("<HTML>500</HTML>") << unknown;
    // The request left but no reply came, so it may have been taken. Unknown keeps it from being
    // counted as refused.
    QTest::newRow("noReplyAfterSending") << false << true << 0 << QByteArray() << unknown;
    // The request never left, so nothing can have been taken: Refused.
    QTest::newRow("neverLeft") << false << false << 0 << QByteArray() << refused;
}

void TestGatewayProtocol::sendOutcomes()
{
    QFETCH(bool, delivered);
    QFETCH(bool, requestSent);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, outcome);
    // Only the four fields the rows vary are set on the result passed to ofGateway.
    HttpResult r;
    r.delivered = delivered;
    r.requestSent = requestSent;
    r.status = status;
    r.body = body;
    QCOMPARE(int(SendOutcomes::ofGateway(r)), outcome);
}

// The rule itself, over every kind of status a reply can come with, for each
// form a body reads as.
void TestGatewayProtocol::oneRuleDecides_data()
{
    using Form = SendOutcomes::ReplyForm;
    // The table below spells out the rule in full. A success form is taken on every status. A
    // refusal code is refused on 0, 2xx and 4xx but unknown on 302 and 5xx. Any other body is
    // unknown except on 4xx, where it is refused.
    QTest::addColumn<bool>("replied");
    QTest::addColumn<bool>("requestSent");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("outcome");
    const int taken = int(SendOutcome::Taken), refused = int(SendOutcome::Refused), unknown = int(SendOutcome::Unknown);
    const int success = int(Form::Success), refusal = int(Form::Refusal), other = int(Form::Other);
    // status: expected outcome for a success form, a refusal code, anything else
    const struct
    {
        int status;
        int ifSuccess, ifRefusal, ifOther;
    } rows[] = {
        {0, taken, refused, unknown},     // the caller knows no status
        {200, taken, refused, unknown},   {201, taken, refused, unknown},   {299, taken, refused, unknown},
        {302, taken, unknown, unknown},   {400, taken, refused, refused},   {401, taken, refused, refused},
        {409, taken, refused, refused},   {413, taken, refused, refused},   {429, taken, refused, refused},
        {499, taken, refused, refused},   {500, taken, unknown, unknown},   {503, taken, unknown, unknown},
    };
    // Each status line expands into three rows, named by status and form, for example "302
    // refusal".
    for (const auto &r : rows) {
        const QByteArray s = QByteArray::number(r.status);
        QTest::newRow(s + " success") << true << true << r.status << success << r.ifSuccess;
        QTest::newRow(s + " refusal") << true << true << r.status << refusal << r.ifRefusal;
        QTest::newRow(s + " other") << true << true << r.status << other << r.ifOther;
    }
    // With no reply, the body form is irrelevant. Only whether the request went out decides
    // between Unknown and Refused.
    QTest::newRow("no reply after sending") << false << true << 0 << other << unknown;
    QTest::newRow("never left") << false << false << 0 << other << refused;
}

void TestGatewayProtocol::oneRuleDecides()
{
    QFETCH(bool, replied);
    QFETCH(bool, requestSent);
    QFETCH(int, status);
    QFETCH(int, form);
    QFETCH(int, outcome);
    // `decide` is called directly with the four inputs, bypassing body parsing, so each branch of
    // the rule is checked on its own.
    QCOMPARE(int(SendOutcomes::decide(replied, requestSent, status, SendOutcomes::ReplyForm(form))), outcome);
}

// 2000 rows check that the list keeps input order and writes each row as one Message element.
void TestGatewayProtocol::messageListIsRowsInOrder()
{
    QList<Message> rows;
    for (int i = 0; i < 2000; ++i)
        rows.append({QStringLiteral("m%1").arg(i), QStringLiteral("53212%1").arg(i, 5, 10, QLatin1Char('0'))});
    bool ok = false;
    const QString list = messageList(m_pool, rows, &ok);
    QVERIFY(ok);
    QVERIFY(list.startsWith(QLatin1String("<Message><Mesgbody>m0</Mesgbody><Number>5321200000</Number></Message><Message><Mesgbody>m1<")));
    QVERIFY(list.endsWith(QLatin1String("<Mesgbody>m1999</Mesgbody><Number>5321201999</Number></Message>")));
    QCOMPARE(list.count(QLatin1String("<Message>")), 2000);
    // The slot went back to the pool.
    QCOMPARE(m_pool.allocate(), 0);
    m_pool.release(0);
}

// Each row lists the lengths of texts added in order, with the expected basket kind and send
// action. A text over 160 characters is long. Kind 0 (all short) sends Action 1. Kind 1 (long
// texts with no short one after a long one) and kind 2 (a short text after a long one) both send
// Action 41.
void TestGatewayProtocol::kind_data()
{
    QTest::addColumn<QList<int>>("lengths");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("action");

    QTest::newRow("one-short") << QList<int>{10} << 0 << 1;
    // 160 is still short; the next boundary row shows 161 is long.
    QTest::newRow("exactly-160") << QList<int>{160} << 0 << 1;
    QTest::newRow("three-long") << QList<int>{200, 200, 200} << 1 << 41;
    QTest::newRow("short-then-long") << QList<int>{100, 200} << 1 << 41;
    // The gateway's rule would cut the first text to 160; it goes whole as 41 instead.
    QTest::newRow("long-then-short") << QList<int>{200, 100} << 2 << 41;
    QTest::newRow("long-short-long") << QList<int>{170, 100, 170} << 2 << 41;
    QTest::newRow("161-then-160") << QList<int>{161, 160} << 2 << 41;
    QTest::newRow("shorts") << QList<int>{100, 160, 1} << 0 << 1;
}

void TestGatewayProtocol::kind()
{
    QFETCH(QList<int>, lengths);
    QFETCH(int, kind);
    QFETCH(int, action);
    // The gateway only needs a base URL here. No method that sends a request is called in this
    // slot.
    Gateway gw(ProviderSettings::forBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:9"))), m_pool);
    for (int n : lengths)
        QVERIFY(gw.addtosmsbasket(QString(n, u'x'), QStringLiteral("5321234567")));
    QCOMPARE(int(gw.pMsgType()), kind);
    QCOMPARE(gw.sendAction(), action);
    QCOMPARE(gw.SmsBasket().totalCount(), lengths.size());
    // Clearing must reset the kind to 0 and the action to 1 as well as emptying the basket,
    // otherwise the next basket would inherit a long kind.
    gw.clearsmsbasket();
    QCOMPARE(int(gw.pMsgType()), 0);
    QCOMPARE(gw.SmsBasket().totalCount(), 0);
    QCOMPARE(gw.sendAction(), 1);
}

// The limits are 1000 characters of text and 20 digits of number, both inclusive. A refusal writes
// a reason into `error` and adds nothing.
void TestGatewayProtocol::oversizedValuesAreRefused()
{
    Gateway gw(ProviderSettings::forBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:9"))), m_pool);
    QString error;
    QVERIFY(gw.addtosmsbasket(QString(1000, u'x'), QString(20, u'5'), &error));
    QVERIFY(!gw.addtosmsbasket(QString(1001, u'x'), QStringLiteral("5321234567"), &error));
    // The reason names which field was too long: "MSG" for the text and, two lines down, "GSM" for
    // the number.
    QVERIFY(error.contains(QLatin1String("MSG")));
    QVERIFY(!gw.addtosmsbasket(QStringLiteral("x"), QString(21, u'5'), &error));
    QVERIFY(error.contains(QLatin1String("GSM")));
    // Only the first, accepted entry is in the basket. The two refused ones changed neither its
    // count nor its kind.
    QCOMPARE(gw.SmsBasket().totalCount(), 1);
    QCOMPARE(int(gw.pMsgType()), 1); // only the accepted 1000-character text counted
}

// The reply is a credit line then one line per originator, each ending in LF. A last line without
// LF is dropped, for example "1500\nA\nB" yields only A. Empty lines are kept as empty
// originators.
void TestGatewayProtocol::accountInfo_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("credit");
    QTest::addColumn<QStringList>("originators");

    QTest::newRow("two-originators") << "1500\nA\nB\n" << true << qint64(1500) << QStringList{"A", "B"};
    QTest::newRow("no-final-lf") << "1500\nA\nB" << true << qint64(1500) << QStringList{"A"};
    QTest::newRow("credit-only") << "100\n" << true << qint64(100) << QStringList{};
    QTest::newRow("empty-originator-line") << "5\n\nX\n" << true << qint64(5) << QStringList{"", "X"};
    QTest::newRow("empty") << "" << false << qint64(0) << QStringList{};
    QTest::newRow("code") << "03" << false << qint64(0) << QStringList{};
    // A credit with no LF after it is not accepted, so a bare "1500" is as invalid as a code.
    QTest::newRow("no-lf-number") << "1500" << false << qint64(0) << QStringList{};
    QTest::newRow("text-credit") << "abc\nA\n" << false << qint64(0) << QStringList{};
    // The credit must be plain digits: a sign makes the reply invalid.
    QTest::newRow("signed-credit") << "-5\nA\n" << false << qint64(0) << QStringList{};
}

void TestGatewayProtocol::accountInfo()
{
    QFETCH(QString, reply);
    QFETCH(bool, valid);
    QFETCH(qint64, credit);
    QFETCH(QStringList, originators);
    // Credit and originators are compared only on valid rows, so nothing is assumed about their
    // values when parsing fails.
    const AccountInfoReply r = AccountInfoReply::parse(reply);
    QCOMPARE(r.valid, valid);
    if (valid) {
        QCOMPARE(r.credit, credit);
        QCOMPARE(r.originators, originators);
    }
}

// Only a reply that parses as credit and originators is usable. "-1", codes "01" to "05", empty
// text, HTML in either case and plain error text are not.
void TestGatewayProtocol::usableAccountReply_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("usable");
    QTest::newRow("credit-and-originators") << "1500\nDEMO\n" << true;
    QTest::newRow("credit-only") << "100\n" << true;
    QTest::newRow("client-failure") << "-1" << false;
    QTest::newRow("empty") << "" << false;
    for (const char *code : {"01", "02", "03", "04", "05"})
        QTest::newRow(code) << QString::fromLatin1(code) << false;
    QTest::newRow("html-upper") << "<HTML><BODY>500</BODY></HTML>" << false;
    // The first line is a valid credit, yet an HTML tag later in the reply still makes it
    // unusable.
    QTest::newRow("html-lower-with-lf") << "12\n<html>\n" << false;
    QTest::newRow("garbage") << "Service Unavailable\n" << false;
}

void TestGatewayProtocol::usableAccountReply()
{
    QFETCH(QString, reply);
    QFETCH(bool, usable);
    QCOMPARE(isUsableAccountReply(reply), usable);
}

// The rows agree with dropping the first three characters and trimming: "ID:100101" gives
// "100101", "ID  42  " gives "42", and "ID100101" loses its first digit to give "00101".
void TestGatewayProtocol::packageId_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("id");
    QTest::newRow("blank") << "ID 100101" << "100101";
    QTest::newRow("colon") << "ID:100101" << "100101";
    QTest::newRow("no-separator") << "ID100101" << "00101";
    QTest::newRow("padded") << "ID  42  " << "42";
}

void TestGatewayProtocol::packageId()
{
    QFETCH(QString, reply);
    QFETCH(QString, id);
    QCOMPARE(packageIdFromReply(reply), id);
}

// Branding values are URL-decoded, with "+" becoming a space and "%XX" becoming one character, as
// in "a+b%21" giving "a b!". A missing About gives MissingElement, while text that is not XML or
// is cut off gives Unreadable.
void TestGatewayProtocol::branding_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("about");
    const int ok = int(Branding::Outcome::Ok), bad = int(Branding::Outcome::Unreadable),
              missing = int(Branding::Outcome::MissingElement);
    QTest::newRow("demo") << "<ClientConfigRoot><ClientName>ABC+Ltd%2E</ClientName><Version>3.5</Version><MainImage>jpg</MainImage>"
                             "<About>a+b%21</About><AboutImage>gif</AboutImage></ClientConfigRoot>"
                          << ok << "ABC Ltd." << "a b!";
    // The first ClientName in document order wins, even nested inside another element. An empty
    // MainImage element still counts as present.
    QTest::newRow("nested-first-counts") << "<r><x><ClientName>%DDzmir</ClientName></x><ClientName>ikinci</ClientName><Version>1</Version>"
                                            "<MainImage/><About>y</About><AboutImage>z</AboutImage></r>"
                                         << ok << "İzmir" << "y";
    QTest::newRow("no-about") << "<r><ClientName>a</ClientName><Version>1</Version><MainImage>j</MainImage><AboutImage>j</AboutImage></r>"
                              << missing << "" << "";
    QTest::newRow("err") << "err" << bad << "" << "";
    QTest::newRow("empty") << "" << bad << "" << "";
    QTest::newRow("broken") << "<ClientConfigRoot><ClientName>x" << bad << "" << "";
}

void TestGatewayProtocol::branding()
{
    QFETCH(QString, reply);
    QFETCH(int, outcome);
    QFETCH(QString, name);
    QFETCH(QString, about);
    Branding b;
    // Name and about are compared only on Ok. On other outcomes, `b`'s fields are not checked.
    QCOMPARE(int(Branding::parse(reply, &b)), outcome);
    if (outcome == int(Branding::Outcome::Ok)) {
        QCOMPARE(b.name, name);
        QCOMPARE(b.about, about);
    }
}

// An update is asked for only when the reply is a version newer than the running one, compared
// part by part as numbers, so "3.10" beats "3.9". An empty running version accepts any valid
// reply.
void TestGatewayProtocol::versionReply_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("running");
    QTest::addColumn<bool>("asks");
    QTest::newRow("newer") << "3.6" << "3.5" << true;
    QTest::newRow("older") << "3.4" << "3.5" << false; // never downgrade
    QTest::newRow("same") << "3.5" << "3.5" << false;
    QTest::newRow("never-fetched") << "3.5" << "" << true;
    QTest::newRow("err") << "err" << "3.5" << false;
    QTest::newRow("empty") << "" << "3.5" << false;
    QTest::newRow("html") << "html" << "3.5" << false;
    QTest::newRow("HTML-short") << "HTML" << "3.5" << false;
    QTest::newRow("not-a-version") << "3.x" << "3.5" << false;
    QTest::newRow("numeric-compare") << "3.10" << "3.9" << true;
    // An extra part makes a version newer: "3.5.1" is above "3.5".
    QTest::newRow("longer-newer") << "3.5.1" << "3.5" << true;
    // "3.5.10" is not accepted as a version, so no update is asked for.
    QTest::newRow("too-long") << "3.5.10" << "3.5" << false;
}

void TestGatewayProtocol::versionReply()
{
    QFETCH(QString, reply);
    QFETCH(QString, running);
    QFETCH(bool, asks);
    QCOMPARE(versionReplyAsksUpdate(reply, running), asks);
}

// The exact strings "err 01" and "ok 08" are special replies. Anything else, even "ok 08\n" or
// "ERR", is read as a message list: not well-formed, with no messages. Well-formed lists give
// gsmno|msgbody pairs in order.
void TestGatewayProtocol::inboundReply_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("wellFormed");
    QTest::addColumn<QStringList>("pairs"); // "gsmno|msgbody"
    QTest::addColumn<int>("unreadable");    // messages kept raw
    const int refused = int(InboundMessageList::Kind::Refused), none = int(InboundMessageList::Kind::NothingToFetch),
              list = int(InboundMessageList::Kind::Messages);
    QTest::newRow("err") << "err 01" << refused << false << QStringList{} << 0;
    QTest::newRow("ok08") << "ok 08" << none << false << QStringList{} << 0;
    QTest::newRow("ok08-newline") << "ok 08\n" << list << false << QStringList{} << 0;
    QTest::newRow("ERR-upper") << "ERR" << list << false << QStringList{} << 0;
    QTest::newRow("two") << "<?xml version=\"1.0\" encoding=\"utf-8\"?><messages><message><gsmno>905321234567</gsmno><msgbody>BILGI Ahmet</msgbody></message>"
                            "<message><gsmno>905551112233</gsmno><msgbody>Merhaba, saat kaçta?</msgbody></message></messages>"
                         << list << true << QStringList{"905321234567|BILGI Ahmet", "905551112233|Merhaba, saat kaçta?"} << 0;
    // Without message elements, bodies and numbers pair up by position. The second body has no
    // number, so its gsmno is empty.
    QTest::newRow("flat-misaligned") << "<r><msgbody>a</msgbody><msgbody>b</msgbody><gsmno>1</gsmno></r>"
                                     << list << true << QStringList{"1|a", "|b"} << 0;
    QTest::newRow("html-page") << "<HTML><BODY><P>x<BR></BODY></HTML>" << list << false << QStringList{} << 0;
    // A sender's text with characters XML 1.0 cannot carry (a control character,
    // the escape of the GSM alphabet), raw or as a reference: read as U+FFFD, the
    // neighbours untouched.
    const QString three = QStringLiteral(
        "<messages><message><id>1</id><gsmno>905321111111</gsmno><msgbody>bir</msgbody></message>"
        "<message><id>2</id><gsmno>905322222222</gsmno><msgbody>%1</msgbody></message>"
        "<message><id>3</id><gsmno>905323333333</gsmno><msgbody>üç</msgbody></message></messages>");
    const QString fffd(QChar(0xFFFD));
    // Raw control characters are each read as U+FFFD, while the other two messages are unchanged.
    QTest::newRow("control-characters")
        << three.arg(QStringLiteral("a\u0001b\u001Bc")) << list << true
        << QStringList{"905321111111|bir", "905322222222|a" + fffd + "b" + fffd + "c", "905323333333|üç"} << 0;
    // References to control characters become U+FFFD too, but "&#65;" is an ordinary character and
    // stays "A".
    QTest::newRow("control-references")
        << three.arg(QStringLiteral("a&#1;b&#x1b;c&#65;")) << list << true
        << QStringList{"905321111111|bir", "905322222222|a" + fffd + "b" + fffd + "cA", "905323333333|üç"} << 0;
    QTest::newRow("lone-surrogate")
        << three.arg(QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y")) << list << true
        << QStringList{"905321111111|bir", "905322222222|x" + fffd + "y", "905323333333|üç"} << 0;
    // Still not well-formed (a bare "&", a broken tag): read message by message; the
    // bad one is kept raw, the others are read.
    QTest::newRow("bare-ampersand") << three.arg(QStringLiteral("a & b")) << list << true
                                    << QStringList{"905321111111|bir", "905323333333|üç"} << 1;
    QTest::newRow("broken-tag") << three.arg(QStringLiteral("a <b c")) << list << true
                                << QStringList{"905321111111|bir", "905323333333|üç"} << 1;
    // Cut: never read as a whole list, not even message by message.
    QTest::newRow("cut") << three.arg(QStringLiteral("a & b")).left(three.size() - 30) << list << false
                         << QStringList{} << 0;
    // The text is cut near the start of the third message and ends in a partial tag, so even the
    // complete first message is not returned.
    QTest::newRow("cut-after-a-message") << three.arg(QStringLiteral("iki")).left(three.indexOf(QLatin1String("<message><id>3"))) + "<mess"
                                         << list << false << QStringList{} << 0;
    // A document type is refused whatever else it holds.
    QTest::newRow("dtd-and-bad-message")
        << "<!DOCTYPE m [<!ENTITY x \"5\">]>" + three.arg(QStringLiteral("a & b")) << list << false << QStringList{} << 0;
    // One hundred nested elements around a body are rejected: not well-formed and no messages
    // read.
    QTest::newRow("deep-nesting") << QStringLiteral("<a>").repeated(100) + QStringLiteral("<msgbody>x</msgbody>")
                                         + QStringLiteral("</a>").repeated(100)
                                  << list << false << QStringList{} << 0;
}

void TestGatewayProtocol::inboundReply()
{
    QFETCH(QString, reply);
    QFETCH(int, kind);
    QFETCH(bool, wellFormed);
    QFETCH(QStringList, pairs);
    QFETCH(int, unreadable);
    const InboundMessageList r = InboundMessageList::parse(reply);
    QCOMPARE(r.unreadable.size(), unreadable);
    // Each raw entry must be a whole message element, from its start tag to its end tag.
    for (const QString &raw : r.unreadable)
        QVERIFY2(raw.startsWith(QLatin1String("<message>")) && raw.endsWith(QLatin1String("</message>")), qPrintable(raw));
    QCOMPARE(int(r.kind), kind);
    QCOMPARE(r.wellFormed, wellFormed);
    QStringList got;
    for (const auto &m : r.messages)
        got << m.gsmno + QLatin1Char('|') + m.msgbody;
    QCOMPARE(got, pairs);
}

// The defaults use https. A base URL from the environment replaces scheme, host and port but keeps
// each service's path. A value that is not a URL falls back to the default gateway URL.
void TestGatewayProtocol::settingsOverride()
{
    const ProviderSettings d = ProviderSettings::defaults();
    QCOMPARE(d.gatewayUrl.scheme(), QStringLiteral("https"));
    QCOMPARE(d.gatewayUrl.path(), QStringLiteral("/sms/com.vantrel"));
    QCOMPARE(d.inboundServiceUrl.scheme(), QStringLiteral("https"));
    QCOMPARE(d.configServiceUrl.scheme(), QStringLiteral("https"));

    qputenv("TEXTORIA_PROVIDER_URL", "http://127.0.0.1:18080");
    const ProviderSettings s = ProviderSettings::fromEnvironment();
    // Unsetting before the comparisons keeps a failing comparison from leaving the variable set
    // for later slots.
    qunsetenv("TEXTORIA_PROVIDER_URL");
    QCOMPARE(s.gatewayUrl.toString(), QStringLiteral("http://127.0.0.1:18080/sms/com.vantrel"));
    QCOMPARE(s.plainGatewayUrl.toString(), QStringLiteral("http://127.0.0.1:18080/com.vantrel"));
    QCOMPARE(s.inboundServiceUrl.toString(), QStringLiteral("http://127.0.0.1:18080/xmlapi.aspx"));
    QCOMPARE(s.configServiceUrlFor(3, QStringLiteral("DEMO01")).toString(),
             QStringLiteral("http://127.0.0.1:18080/getClientConfig.asp?Action=3&Company=DEMO01"));
    // The company value is percent-encoded in the query: "A&B" becomes "A%26B", so it cannot split
    // into two parameters.
    QCOMPARE(s.configServiceUrlFor(0, QStringLiteral("A&B")).query(QUrl::FullyEncoded),
             QStringLiteral("Action=0&Company=A%26B"));
    const QUrl web = s.webClientPage(QStringLiteral("DEMO01"), QStringLiteral("demo"));
    QCOMPARE(web.toString(), QStringLiteral("http://127.0.0.1:18080/webtextoria/?company=DEMO01&Username=demo"));

    qputenv("TEXTORIA_PROVIDER_URL", "not a url");
    QCOMPARE(ProviderSettings::fromEnvironment().gatewayUrl, d.gatewayUrl);
    qunsetenv("TEXTORIA_PROVIDER_URL");
}

// This creates a QCoreApplication without a GUI. The moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TestGatewayProtocol)
#include "tst_gatewayprotocol.moc"

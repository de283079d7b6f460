// One reply, one outcome: the same HTTP status and body, answered over a real
// connection, is taken, refused or unknown alike for Textoria's SMS sends,
// Pellora's and the MMS sends.
#include "core/net/gateway.h"
#include "core/net/providersettings.h"
#include "core/text/bufferpool.h"
#include "mms/mmsclient.h"
#include "service/servicegateway.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Answers every request, once it is whole, with one fixed reply and closes.
class FixedReplyServer : public QObject
{
public:
    QByteArray reply;

    bool listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                serve(s);
        });
        return m_server.listen(QHostAddress::LocalHost);
    }
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

private:
    void serve(QTcpSocket *s)
    {
        s->setParent(this);
        auto buffer = std::make_shared<QByteArray>();
        connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
            *buffer += s->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const qsizetype at = buffer->toLower().indexOf("content-length:");
            const qsizetype length =
                at < 0 ? 0 : buffer->mid(at + 15, buffer->indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
            if (buffer->size() < end + 4 + length)
                return;
            s->write(reply);
            s->disconnectFromHost();
        });
    }

    QTcpServer m_server;
};

QByteArray httpReply(int status, const QByteArray &body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Durum\r\nContent-Type: text/xml; charset=utf-8\r\n"
           + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The MMS service's reply carrying `status` as its own status.
QByteArray mmsReply(const QByteArray &status)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
           "<SendMMSResponse xmlns=\"http://127.0.0.1/mms/\"><SendMMSResult>&lt;Result&gt;&lt;Status&gt;"
           + status + "&lt;/Status&gt;&lt;/Result&gt;</SendMMSResult></SendMMSResponse></soap:Body></soap:Envelope>";
}

} // namespace

class TestReplyOutcomes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void oneOutcomePerReply_data();
    void oneOutcomePerReply();

private:
    ProviderSettings settings() const;
    QTemporaryDir m_dir;
    QString m_file;
    FixedReplyServer m_server;
    BufferPool m_pool;
};

void TestReplyOutcomes::initTestCase()
{
    QVERIFY(m_server.listen());
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("resim.gif"));
    QFile f(m_file);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("GIF89a") == 6);
}

ProviderSettings TestReplyOutcomes::settings() const
{
    ProviderSettings s = ProviderSettings::defaults();
    s.gatewayUrl = m_server.url(QStringLiteral("/sms/gateway"));
    s.plainGatewayUrl = m_server.url(QStringLiteral("/sms/plain"));
    s.mmsServiceUrl = m_server.url(QStringLiteral("/mms/mmsws.asmx"));
    s.timeoutMs = 10000;
    return s;
}

void TestReplyOutcomes::oneOutcomePerReply_data()
{
    QTest::addColumn<int>("status");
    // What the body says in each protocol's words: its success form, one of its
    // refusal codes, or neither.
    QTest::addColumn<QByteArray>("smsBody");
    QTest::addColumn<QByteArray>("mmsStatus");
    QTest::addColumn<int>("outcome");
    const int taken = int(SendOutcome::Taken), refused = int(SendOutcome::Refused), unknown = int(SendOutcome::Unknown);
    const QByteArray page = "<html><body>Hata</body></html>";
    for (int status : {200, 201}) {
        const QByteArray s = QByteArray::number(status);
        QTest::newRow(s + " success") << status << QByteArray("ID 5001") << QByteArray("00") << taken;
        QTest::newRow(s + " refusal") << status << QByteArray("01") << QByteArray("01") << refused;
        QTest::newRow(s + " other") << status << page << QByteArray("99") << unknown;
    }
    // A 4xx is the request turned away unless its body is the success form: the
    // provider's number (MMS: its success status) is its receipt on any page, as
    // a repeat is answered 409 with the package's id.
    for (int status : {400, 401, 403, 409, 413, 429}) {
        const QByteArray s = QByteArray::number(status);
        QTest::newRow(s + " success") << status << QByteArray("ID 5001") << QByteArray("00") << taken;
        QTest::newRow(s + " refusal") << status << QByteArray("02") << QByteArray("02") << refused;
        QTest::newRow(s + " other") << status << page << QByteArray("99") << refused;
        QTest::newRow(s + " empty") << status << QByteArray() << QByteArray() << refused;
    }
    // An error page's code is no answer of the provider; its success form is.
    for (int status : {500, 503}) {
        const QByteArray s = QByteArray::number(status);
        QTest::newRow(s + " success") << status << QByteArray("ID 5001") << QByteArray("00") << taken;
        QTest::newRow(s + " refusal") << status << QByteArray("01") << QByteArray("01") << unknown;
        QTest::newRow(s + " other") << status << page << QByteArray("99") << unknown;
    }
}

void TestReplyOutcomes::oneOutcomePerReply()
{
    QFETCH(int, status);
    QFETCH(QByteArray, smsBody);
    QFETCH(QByteArray, mmsStatus);
    QFETCH(int, outcome);
    const int taken = int(SendOutcome::Taken), refused = int(SendOutcome::Refused);
    const ProviderSettings s = settings();

    m_server.reply = httpReply(status, smsBody);
    Gateway textoria(s, m_pool);
    QVERIFY(textoria.addtosmsbasket(QStringLiteral("Merhaba"), QStringLiteral("5321112233")));
    const auto sms = textoria.send(QStringLiteral("demo"), QStringLiteral("demo123"), QString(), QString());
    QVERIFY(sms.delivered);
    QCOMPARE(int(sms.outcome), outcome);
    QCOMPARE(GatewayProtocol::isHttpRefusal(sms), status >= 400 && status <= 499 && outcome == refused);
    if (outcome == taken)
        QCOMPARE(GatewayProtocol::packageIdFromReply(sms.reply), QStringLiteral("5001"));

    Pellora::Gateway pellora(s, m_pool);
    QVERIFY(pellora.addtosmsbasket(QStringLiteral("Merhaba"), QStringLiteral("5321112233")));
    const auto service = pellora.send(QStringLiteral("demo"), QStringLiteral("demo123"), QString(), QString());
    QVERIFY(service.delivered);
    QCOMPARE(int(service.outcome), outcome);

    // An empty MMS status stands for an empty body.
    m_server.reply = httpReply(status, mmsStatus.isEmpty() ? QByteArray() : mmsReply(mmsStatus));
    const MmsClient mms(s, {QStringLiteral("demo"), QStringLiteral("DEMO01"), QStringLiteral("demo123")});
    const MmsOutcome o = mms.SendMMS(QStringLiteral("DEMO"), QStringLiteral("Konu"),
                                     {{QStringLiteral("5321234560"), QStringLiteral("OK")}}, m_file,
                                     QDateTime::currentDateTime());
    QCOMPARE(o.httpStatus, status);
    QCOMPARE(int(o.sendOutcome()), outcome);
}

QTEST_GUILESS_MAIN(TestReplyOutcomes)
#include "tst_replyoutcomes.moc"

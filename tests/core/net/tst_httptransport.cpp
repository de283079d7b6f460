// The transport's own HTTP/1.1 exchange against replies written byte by byte by
// a bare server on loopback: the wire forms a provider's web server may use
// (chunked, Content-Length, read to close), interim answers, and broken replies.
#include "core/net/httptransport.h"
#include "support/stalledserver.h"
#include "support/testca.h"

#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

namespace {

// Answers every connection with `pieces`, written one after another a few
// milliseconds apart so that the client reads them separately, then closes the
// connection unless told to keep it open.
class RawServer : public QObject
{
public:
    explicit RawServer(QList<QByteArray> replyPieces = {}, bool close = true)
        : pieces(std::move(replyPieces)), closeAfter(close)
    {
    }

    QList<QByteArray> pieces;
    bool closeAfter = true;
    QList<QByteArray> requests;

    bool listen(const QHostAddress &address = QHostAddress::LocalHost)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                serve(s);
        });
        return m_server.listen(address);
    }
    QUrl url(const QString &host = QStringLiteral("127.0.0.1")) const
    {
        QUrl u;
        u.setScheme(QStringLiteral("http"));
        u.setHost(host);
        u.setPort(m_server.serverPort());
        u.setPath(QStringLiteral("/sms/com.vantrel"));
        return u;
    }

private:
    void serve(QTcpSocket *s)
    {
        s->setParent(this);
        auto *buffer = new QByteArray;
        connect(s, &QObject::destroyed, this, [buffer] { delete buffer; });
        connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
            *buffer += s->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const qsizetype at = buffer->toLower().indexOf("content-length:");
            const qsizetype length = at < 0 ? 0 : buffer->mid(at + 15, buffer->indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
            if (buffer->size() < end + 4 + length)
                return;
            requests << *buffer;
            buffer->clear();
            write(s, 0);
        });
    }
    void write(QTcpSocket *s, int i)
    {
        if (i == pieces.size()) {
            if (closeAfter)
                s->disconnectFromHost();
            return;
        }
        s->write(pieces.at(i));
        s->flush();
        QTimer::singleShot(5, s, [this, s, i] { write(s, i + 1); });
    }

    QTcpServer m_server;
};

// Answers every request with `head`, then `block` again and again, `pauseMs`
// apart (0: whenever the connection has taken the last one), until the client
// goes away.
class StreamServer : public QObject
{
public:
    StreamServer(QByteArray head, QByteArray block, int pauseMs)
        : m_head(std::move(head)), m_block(std::move(block)), m_pauseMs(pauseMs)
    {
    }

    qint64 sent = 0;

    bool listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    s->readAll();
                    if (s->property("started").toBool())
                        return;
                    s->setProperty("started", true);
                    s->write(m_head);
                    more(s);
                });
                if (m_pauseMs == 0)
                    connect(s, &QTcpSocket::bytesWritten, s, [this, s] {
                        if (s->bytesToWrite() == 0)
                            more(s);
                    });
            }
        });
        return m_server.listen(QHostAddress::LocalHost);
    }
    QUrl url() const
    {
        QUrl u;
        u.setScheme(QStringLiteral("http"));
        u.setHost(QStringLiteral("127.0.0.1"));
        u.setPort(m_server.serverPort());
        u.setPath(QStringLiteral("/sms/com.vantrel"));
        return u;
    }

private:
    void more(QTcpSocket *s)
    {
        if (s->state() != QAbstractSocket::ConnectedState)
            return;
        s->write(m_block);
        sent += m_block.size();
        if (m_pauseMs > 0)
            QTimer::singleShot(m_pauseMs, s, [this, s] { more(s); });
    }

    QTcpServer m_server;
    QByteArray m_head;
    QByteArray m_block;
    int m_pauseMs = 0;
};

HttpTransport transport(int timeoutMs = 3000)
{
    HttpTransport t;
    t.setTimeoutMs(timeoutMs);
    return t;
}

} // namespace

class TestHttpTransport : public QObject
{
    Q_OBJECT

private slots:
    void replyForms_data();
    void replyForms();
    void brokenReplies_data();
    void brokenReplies();
    void hostileServers_data();
    void hostileServers();
    void requestIsWrittenOnce();
    void largeBodyInManyPieces();
    void ipv6HostLine();
    void plainHttpOnlyToLoopback_data();
    void plainHttpOnlyToLoopback();
    void refusedNeverLeaves();
    void largeBodyToAServerThatDoesNotRead();
};

void TestHttpTransport::replyForms_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("closeAfter");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("contentLength") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nID 100101"}
                                   << false << 200 << QByteArray("ID 100101");
    QTest::newRow("contentLengthInPieces")
        << QList<QByteArray>{"HTTP/1.1 200 OK\r\nConte", "nt-Length: 16\r\n\r", "\n1500\nDEMO\n", "FIRMA\n"}
        << false << 200 << QByteArray("1500\nDEMO\nFIRMA\n");
    // Only Content-Length bytes belong to the body.
    QTest::newRow("bytesAfterLength") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n01garbage"}
                                      << true << 200 << QByteArray("01");
    QTest::newRow("chunked")
        << QList<QByteArray>{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
                             "5\r\n1500\n\r\n", "b;ext=1\r\nDEMO\nFIRMA\n\r\n", "0\r\n\r\n"}
        << false << 200 << QByteArray("1500\nDEMO\nFIRMA\n");
    QTest::newRow("chunkSplitInside")
        << QList<QByteArray>{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1", "A\r\n0123456789", "ABCDEFGHIJ",
                             "KLMNOP\r", "\n0\r\nX-Trailer: 1\r\n\r\n"}
        << false << 200 << QByteArray("0123456789ABCDEFGHIJKLMNOP");
    // Chunked wins over a Content-Length that came with it.
    QTest::newRow("chunkedOverLength")
        << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n02\r\n0\r\n\r\n"}
        << false << 200 << QByteArray("02");
    QTest::newRow("readToClose") << QList<QByteArray>{"HTTP/1.0 200 OK\r\n\r\n", "100001-1 905321234560 3\n"}
                                 << true << 200 << QByteArray("100001-1 905321234560 3\n");
    QTest::newRow("emptyToClose") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"} << true << 200
                                  << QByteArray();
    QTest::newRow("interimContinue")
        << QList<QByteArray>{"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n05"}
        << false << 200 << QByteArray("05");
    QTest::newRow("noContent") << QList<QByteArray>{"HTTP/1.1 204 No Content\r\n\r\n"} << false << 204 << QByteArray();
    // An error page is a reply like any other: its body is handed back.
    QTest::newRow("errorPage")
        << QList<QByteArray>{"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 13\r\n\r\n<HTML></HTML>"}
        << false << 500 << QByteArray("<HTML></HTML>");
    QTest::newRow("utf8Body") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n50\n\xc5\x9e\xc4\xb0RKET"}
                              << false << 200 << QByteArray("50\n\xc5\x9e\xc4\xb0RKET");
}

void TestHttpTransport::replyForms()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, closeAfter);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    RawServer server(pieces, closeAfter);
    QVERIFY(server.listen());
    // A reply whose end is known is taken at once, not when the timeout comes
    // (two minutes away: half of it leaves a busy machine room enough).
    QElapsedTimer clock;
    clock.start();
    const HttpResult r = transport(120000).post(server.url(), "<x/>", "text/xml; charset=utf-8");
    QVERIFY2(r.delivered, qPrintable(r.error));
    QCOMPARE(r.status, status);
    QCOMPARE(r.body, body);
    QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
}

void TestHttpTransport::brokenReplies_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("closeAfter");
    QTest::addColumn<QString>("error");

    const QString invalid = QStringLiteral("Geçersiz HTTP yanıtı");
    const QString incomplete = QStringLiteral("Yanıt eksik geldi");
    QTest::newRow("closedBeforeAnything") << QList<QByteArray>{} << true
                                          << QStringLiteral("Bağlantı yanıt gelmeden kapandı");
    QTest::newRow("closedInHead") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Le"} << true << incomplete;
    QTest::newRow("shortOfLength") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nID 1"} << true
                                   << incomplete;
    QTest::newRow("chunkedWithoutLastChunk")
        << QList<QByteArray>{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nID\r\n"} << true << incomplete;
    QTest::newRow("chunkSizeNotHex")
        << QList<QByteArray>{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nID\r\n0\r\n\r\n"} << false
        << invalid;
    QTest::newRow("chunkSizeNegative")
        << QList<QByteArray>{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-2\r\nID\r\n0\r\n\r\n"} << false
        << invalid;
    // Announced far beyond the body bound: refused at the size line.
    QTest::newRow("chunkSizeHuge")
        << QList<QByteArray>{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7fffffffffffffff\r\nID\r\n"} << false
        << QStringLiteral("Yanıt çok büyük");
    QTest::newRow("chunkDataTooLong")
        << QList<QByteArray>{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nID 100101\r\n0\r\n\r\n"} << false
        << invalid;
    QTest::newRow("lengthNotANumber")
        << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n01"} << false << invalid;
    QTest::newRow("lengthsDisagree")
        << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n01"} << false << invalid;
    QTest::newRow("notHttp") << QList<QByteArray>{"SSH-2.0-OpenSSH\r\n\r\n"} << false << invalid;
    // Nothing more comes and the connection stays open: the timeout ends it.
    QTest::newRow("stalledBody") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nID"} << false
                                 << QStringLiteral("Zaman aşımı");
}

void TestHttpTransport::brokenReplies()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, closeAfter);
    QFETCH(QString, error);
    RawServer server(pieces, closeAfter);
    QVERIFY(server.listen());
    QElapsedTimer clock;
    clock.start();
    const HttpResult r = transport(600).post(server.url(), "<x/>", "text/xml; charset=utf-8");
    QVERIFY(!r.delivered);
    QVERIFY(r.requestSent); // it went out: the provider may have acted on it
    QCOMPARE(r.error, error);
    QVERIFY(r.body.isEmpty());
    QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed()))); // a hang guard for the 600 ms bound
    QCOMPARE(server.requests.size(), 1); // never sent again
}

void TestHttpTransport::hostileServers_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<QString>("error");

    // A body without end that comes steadily: ends at the deadline, not later.
    QTest::newRow("endlessBodyTrickle") << QByteArray("HTTP/1.1 200 OK\r\n\r\n") << QByteArray(4096, 'x') << 2
                                        << QStringLiteral("Zaman aşımı");
    QTest::newRow("endlessChunksTrickle")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
        << "1000\r\n" + QByteArray(4096, 'x') + "\r\n" << 2 << QStringLiteral("Zaman aşımı");
    // As fast as the connection takes it: the body bound ends it.
    QTest::newRow("endlessBodyFlood") << QByteArray("HTTP/1.1 200 OK\r\n\r\n") << QByteArray(1 << 20, 'x') << 0
                                      << QStringLiteral("Yanıt çok büyük");
    // One header line without end (it would be a gigabyte and more): a failure.
    QTest::newRow("endlessHeaderLine") << QByteArray("HTTP/1.1 200 OK\r\nX-Pad: ") << QByteArray(1 << 16, 'h') << 0
                                       << QStringLiteral("Yanıtın başlığı çok uzun");
}

void TestHttpTransport::hostileServers()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, block);
    QFETCH(int, pauseMs);
    QFETCH(QString, error);
    StreamServer server(head, block, pauseMs);
    QVERIFY(server.listen());
    HttpTransport t = transport(1500);
    HttpReplyLimits limits;
    limits.maxBody = 8 * 1024 * 1024; // the default bound, smaller, so the flood row is quick
    t.setReplyLimits(limits);
    QElapsedTimer clock;
    clock.start();
    const HttpResult r = t.post(server.url(), "<x/>", "text/xml");
    const qint64 took = clock.elapsed();
    QVERIFY(!r.delivered);
    QVERIFY(r.requestSent);
    QCOMPARE(r.error, error);
    QVERIFY(r.body.isEmpty());
    QVERIFY2(took < 60000, qPrintable(QString::number(took))); // a hang guard for the 1.5 s bound
    QVERIFY(server.sent > 0);
}

void TestHttpTransport::requestIsWrittenOnce()
{
    RawServer server;
    server.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n01"};
    QVERIFY(server.listen());
    const QByteArray body = QStringLiteral("<MainReportRoot><UserName>şule-İZMİR</UserName></MainReportRoot>").toUtf8();
    const HttpResult r = transport().post(server.url(), body, "text/xml; charset=utf-8");
    QVERIFY(r.delivered);
    QCOMPARE(server.requests.size(), 1);
    const QByteArray expected = "POST /sms/com.vantrel HTTP/1.1\r\nHost: 127.0.0.1:"
                                + QByteArray::number(server.url().port())
                                + "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: "
                                + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    QCOMPARE(server.requests.first(), expected);
}

void TestHttpTransport::largeBodyInManyPieces()
{
    // A report of many status lines, in many chunks and reads.
    QByteArray expected;
    QList<QByteArray> pieces{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"};
    for (int i = 0; i < 200; ++i) {
        QByteArray chunk;
        for (int j = 0; j < 500; ++j)
            chunk += "100101-" + QByteArray::number(i * 500 + j + 1) + " 905321234560 3\n";
        expected += chunk;
        pieces << QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    pieces << "0\r\n\r\n";
    RawServer server;
    // Several chunks per write, so chunk borders fall inside reads as well as between them.
    for (int i = 0; i + 1 < pieces.size(); i += 7) {
        QByteArray joined;
        for (int k = i; k < std::min<qsizetype>(i + 7, pieces.size()); ++k)
            joined += pieces.at(k);
        server.pieces << joined.left(joined.size() / 2) << joined.mid(joined.size() / 2);
    }
    server.pieces << pieces.last();
    server.closeAfter = false;
    QVERIFY(server.listen());
    const HttpResult r = transport(10000).post(server.url(), "<x/>", "text/xml");
    QVERIFY2(r.delivered, qPrintable(r.error));
    QCOMPARE(r.body.size(), expected.size());
    QVERIFY(r.body == expected);
}

void TestHttpTransport::ipv6HostLine()
{
    RawServer server;
    server.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n01"};
    if (!server.listen(QHostAddress::LocalHostIPv6))
        QSKIP("no IPv6 loopback here");
    const HttpResult r = transport().post(server.url(QStringLiteral("::1")), "<x/>", "text/xml");
    QVERIFY2(r.delivered, qPrintable(r.error));
    QCOMPARE(r.body, QByteArray("01"));
    QVERIFY(server.requests.first().contains("\r\nHost: [::1]:" + QByteArray::number(server.url().port()) + "\r\n"));
}

void TestHttpTransport::plainHttpOnlyToLoopback_data()
{
    QTest::addColumn<QString>("address");
    // Refused before any connection is tried. (Chosen so that nothing would leave
    // the machine even if a connection were tried.)
    QTest::newRow("notLoopbackAddress") << QStringLiteral("http://0.0.0.0:9/sms/com.vantrel");
    QTest::newRow("notLoopbackName") << QStringLiteral("http://sms.example.invalid/sms/com.vantrel");
    QTest::newRow("otherScheme") << QStringLiteral("ftp://127.0.0.1/sms/com.vantrel");
    QTest::newRow("noHost") << QStringLiteral("http:///sms/com.vantrel");
}

void TestHttpTransport::plainHttpOnlyToLoopback()
{
    QFETCH(QString, address);
    QElapsedTimer clock;
    clock.start();
    const HttpResult r = transport(5000).post(QUrl(address), "<x/>", "text/xml");
    QVERIFY(!r.delivered);
    QVERIFY(!r.requestSent);
    QCOMPARE(r.error, QStringLiteral("Geçersiz adres"));
    QVERIFY(clock.elapsed() < 60000); // a hang guard: refused before any connection

    // The same on loopback, by name, is allowed.
    RawServer server;
    server.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n01"};
    QVERIFY(server.listen());
    QVERIFY(transport().post(server.url(QStringLiteral("localhost")), "<x/>", "text/xml").delivered);
}

void TestHttpTransport::refusedNeverLeaves()
{
    quint16 port = 0;
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    const HttpResult r = transport().post(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)), "<x/>", "text/xml");
    QVERIFY(!r.delivered);
    QVERIFY(!r.requestSent);
    QVERIFY(!r.error.isEmpty());
}

void TestHttpTransport::largeBodyToAServerThatDoesNotRead()
{
    // 256 MiB to a server that stops reading, over https and over http, each in
    // a child process of its own: the body goes out as the connection takes it,
    // so neither holds more than a few blocks besides the body itself, TLS no
    // more than plain; the time-out ends the post as the time-out.
    TestCa ca;
    QVERIFY(ca.create());
    const TestCa::Issued issued = ca.issueLocalhost();
    QVERIFY(!issued.isNull());
    QTemporaryDir dir;
    const QString caFile = dir.filePath(QStringLiteral("ca.pem"));
    {
        QFile f(caFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ca.certificate().toPem());
    }
    constexpr int TimeoutMs = 4000;
    QHash<QString, qint64> riseKiB;
    for (const bool tls : {true, false}) {
        StalledServer server(tls ? issued : TestCa::Issued{});
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QProcess child;
        QStringList args{server.url().toString(), QStringLiteral("256"), QString::number(TimeoutMs)};
        if (tls)
            args << caFile;
        child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/stalledpost"), args);
        // The server's handshake runs in this event loop. A hang guard, not a
        // speed figure: the child's own processor time is bounded too.
        QSignalSpy done(&child, &QProcess::finished);
        QVERIFY(done.wait(5 * 60 * 1000));
        const QString said = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(said + QString::fromUtf8(child.readAllStandardError())));
        const QStringList parts = said.split(QLatin1Char('|'));
        QCOMPARE(parts.size(), 4);
        const QString scheme = tls ? QStringLiteral("https") : QStringLiteral("http");
        qInfo().noquote() << scheme << "ended after" << parts.at(2) << "ms (time-out" << TimeoutMs << "ms), memory +"
                          << parts.at(3) << "KiB";
        QVERIFY(server.ready() >= 1);
        QCOMPARE(parts.at(0), QStringLiteral("Zaman aşımı"));
        QCOMPARE(parts.at(1), QStringLiteral("1")); // the request had begun to leave: the outcome is unknown
        // Not before its time (a coarse timer may fire a twentieth early).
        QVERIFY2(parts.at(2).toLongLong() >= TimeoutMs * 9 / 10, qPrintable(said));
        QVERIFY2(parts.at(2).toLongLong() < TimeoutMs + 60000, qPrintable(said)); // a hang guard
        riseKiB.insert(scheme, parts.at(3).toLongLong());
    }
    // A few blocks at most, over TLS as over plain TCP (the body alone is 256 MiB).
    QVERIFY2(riseKiB.value(QStringLiteral("https")) < 16 * 1024, qPrintable(QString::number(riseKiB.value("https"))));
    QVERIFY2(qAbs(riseKiB.value(QStringLiteral("https")) - riseKiB.value(QStringLiteral("http"))) < 8 * 1024,
             qPrintable(QStringLiteral("%1 / %2").arg(riseKiB.value("https")).arg(riseKiB.value("http"))));
}

QTEST_GUILESS_MAIN(TestHttpTransport)
#include "tst_httptransport.moc"

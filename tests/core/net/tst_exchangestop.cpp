// A request to the provider ended before its answer: by the user (ExchangeStop)
// or by the program's end (every loop of the thread quit). Seeded cases over
// the server's ways (answers at once, slowly, never, with an error page, or no
// server at all) × the way of ending (a stop, the program's end, nothing) × the
// moment (before the request is made, while it is out, after the answer). The
// model: a request the server received is never said to have not left; a
// stopped request is never said to have been answered; a request made after
// the stop never leaves; and the loop is left by the stop, not by the time-out.
//
// Seeded: TEXTORIA_EXCHANGESTOP_SEED replays a run (the seed is printed when a
// case fails), TEXTORIA_EXCHANGESTOP_CASES sets how many cases it draws.
#include "core/net/exchangestop.h"
#include "support/signwaits.h"
#include "core/net/httptransport.h"
#include "support/seededcases.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtTest>

namespace {

enum class Server { AtOnce, Slowly, Never, ErrorPage, Absent };
enum class End { Stop, ProgramEnd, Nothing };
enum class Moment { Before, WhileOut, After };

const char *serverName(Server s)
{
    switch (s) {
    case Server::AtOnce: return "answers at once";
    case Server::Slowly: return "answers slowly";
    case Server::Never: return "never answers";
    case Server::ErrorPage: return "answers with an error page";
    case Server::Absent: return "no server";
    }
    return "?";
}
const char *endName(End e)
{
    switch (e) {
    case End::Stop: return "a stop";
    case End::ProgramEnd: return "the program's end";
    case End::Nothing: return "nothing";
    }
    return "?";
}
const char *momentName(Moment m)
{
    switch (m) {
    case Moment::Before: return "before the request";
    case Moment::WhileOut: return "while it is out";
    case Moment::After: return "after the answer";
    }
    return "?";
}

constexpr int SlowMs = 250;
constexpr int TimeoutMs = 2500;
// The time-out of a request that is ended while out (or before): ten minutes, so that a request left
// by its time-out and not by its end fails the one-minute guard on how long it
// took (a busy machine's seconds never do).
constexpr int EndedTimeoutMs = 600000;

// Takes requests on loopback and answers each whole one as told: at once,
// after SlowMs, never, or with a 500 page. Counts the requests it received.
class ProviderStandIn : public QObject
{
public:
    explicit ProviderStandIn(Server way) : m_way(way) {}

    int received = 0;   // whole requests read
    int connections = 0;

    bool listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                ++connections;
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, s, [this, s] { readFrom(s); });
            }
        });
        return m_server.listen(QHostAddress::LocalHost);
    }
    // An address where nothing listens: the port of a server closed at once.
    static QUrl absentUrl()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        return QUrl(QStringLiteral("http://127.0.0.1:%1/sms").arg(port));
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/sms").arg(m_server.serverPort())); }

private:
    void readFrom(QTcpSocket *s)
    {
        QByteArray &buffer = m_buffers[s];
        buffer += s->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const qsizetype at = buffer.toLower().indexOf("content-length:");
        const qsizetype length =
            at < 0 ? 0 : buffer.mid(at + 15, buffer.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        if (buffer.size() < end + 4 + length)
            return;
        buffer.clear();
        ++received;
        const QPointer<QTcpSocket> socket(s);
        const auto answer = [socket, this] {
            if (!socket)
                return;
            const QByteArray body = m_way == Server::ErrorPage ? "<html>Hata</html>" : "ID:123456";
            socket->write((m_way == Server::ErrorPage ? "HTTP/1.1 500 Internal Server Error\r\n" : "HTTP/1.1 200 OK\r\n")
                          + QByteArray("Content-Length: ") + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->disconnectFromHost();
        };
        switch (m_way) {
        case Server::AtOnce:
        case Server::ErrorPage: answer(); break;
        case Server::Slowly: QTimer::singleShot(SlowMs, this, answer); break;
        case Server::Never:
        case Server::Absent: break;
        }
    }

    Server m_way;
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// Runs a post on a thread of its own, as the program's GUI thread does: its
// loops are all quit after `quitAfterMs` (-1: never), as the program's end
// quits them. The server's thread keeps turning meanwhile.
class PostingThread : public QThread
{
public:
    QUrl url;
    Moment moment = Moment::After;
    int quitAfterMs = 0; // while out
    HttpResult result;
    HttpResult next; // after the answer: a request made once the loops were quit

protected:
    void run() override
    {
        QTimer quit;
        quit.setSingleShot(true);
        QObject::connect(&quit, &QTimer::timeout, [] { QThread::currentThread()->exit(0); });
        if (moment == Moment::Before)
            QThread::currentThread()->exit(0);
        else if (moment == Moment::WhileOut)
            quit.start(quitAfterMs);
        HttpTransport t;
        t.setTimeoutMs(moment == Moment::After ? TimeoutMs : EndedTimeoutMs);
        result = t.post(url, "<xml>istek</xml>", "text/xml; charset=utf-8");
        if (moment == Moment::After) {
            QThread::currentThread()->exit(0);
            next = t.post(url, "<xml>istek</xml>", "text/xml; charset=utf-8");
        }
    }
};

} // namespace

class TestExchangeStop : public QObject
{
    Q_OBJECT
private slots:
    void endedRequestsToldAsTheyAre();
    void withoutAStopNothingChanges();
};

void TestExchangeStop::endedRequestsToldAsTheyAre()
{
    SeededCases run("TEXTORIA_EXCHANGESTOP_SEED", "TEXTORIA_EXCHANGESTOP_CASES", 30);
    QRandomGenerator &random = run.random;

    for (int c = 0; c < run.cases; ++c) {
        const auto server = Server(random.bounded(5));
        const auto end = End(random.bounded(3));
        const auto moment = Moment(random.bounded(3));
        // While out: a moment inside the wait (a slow server's answer comes after SlowMs).
        const int outMs = 5 + int(random.bounded(SlowMs - 60));
        const QByteArray what = QStringLiteral("case %1: %2, %3 %4 (%5 ms) (seed %6)")
                                    .arg(c)
                                    .arg(QString::fromUtf8(serverName(server)), QString::fromUtf8(endName(end)),
                                         QString::fromUtf8(momentName(moment)))
                                    .arg(outMs)
                                    .arg(run.seed)
                                    .toUtf8();

        ProviderStandIn provider(server);
        QUrl url = ProviderStandIn::absentUrl();
        if (server != Server::Absent) {
            QVERIFY2(provider.listen(), what.constData());
            url = provider.url();
        }
        const bool answers = server == Server::AtOnce || server == Server::Slowly || server == Server::ErrorPage;

        HttpResult result;
        QElapsedTimer clock;
        clock.start();
        if (end == End::ProgramEnd) {
            PostingThread thread;
            thread.url = url;
            thread.moment = moment;
            thread.quitAfterMs = outMs;
            thread.start();
            QTRY_VERIFY2_WITH_TIMEOUT(thread.isFinished(), what.constData(), TextoriaTest::SignWaitMs);
            result = thread.result;
            if (moment == Moment::After)
                QVERIFY2(thread.next.stopped && !thread.next.delivered, what.constData());
        } else {
            ExchangeStop stop;
            const ExchangeStop::Use use(stop);
            HttpTransport t;
            t.setTimeoutMs(end == End::Nothing || moment == Moment::After ? TimeoutMs : EndedTimeoutMs);
            QTimer stopper;
            stopper.setSingleShot(true);
            connect(&stopper, &QTimer::timeout, [&stop] { stop.stop(); });
            if (end == End::Stop && moment == Moment::Before)
                stop.stop();
            else if (end == End::Stop && moment == Moment::WhileOut)
                stopper.start(outMs);
            result = t.post(url, "<xml>istek</xml>", "text/xml; charset=utf-8");
            if (end == End::Stop && moment == Moment::After) {
                // Nothing is out: the stop keeps the next request from being made.
                stop.stop();
                const HttpResult next = t.post(url, "<xml>istek</xml>", "text/xml; charset=utf-8");
                QVERIFY2(next.stopped && !next.requestSent && !next.delivered, what.constData());
            }
        }
        const qint64 took = clock.elapsed();
        // Whatever the server has yet to read arrives now.
        QTest::qWait(60);
        const int receivedBeforeNext = provider.received;

        // Never said to have not left when the provider got it.
        if (provider.received > 0)
            QVERIFY2(result.delivered || result.requestSent, what.constData());
        // Never said answered when it was ended first, nor ended when answered.
        QVERIFY2(!(result.stopped && result.delivered), what.constData());
        if (result.stopped)
            QCOMPARE(result.error, HttpResult::stoppedText());

        const bool endedBeforeAnswer = end != End::Nothing && moment != Moment::After;
        if (end != End::Nothing && moment == Moment::Before) {
            // Ended before it was made: nothing reached the provider.
            QVERIFY2(result.stopped && !result.delivered, what.constData());
            QVERIFY2(provider.connections == 0 || end == End::ProgramEnd, what.constData());
            QCOMPARE(receivedBeforeNext, 0);
        } else if (endedBeforeAnswer && (server == Server::Never || server == Server::Slowly)) {
            // Ended while out: left by the ending at once, not by the time-out,
            // and told as a request that may have gone.
            QVERIFY2(result.stopped && !result.delivered, what.constData());
            QVERIFY2(took < TextoriaTest::SignWaitMs, qPrintable(what + " took " + QByteArray::number(took)));
        } else if (answers && !endedBeforeAnswer) {
            QVERIFY2(result.delivered && !result.stopped, what.constData());
            QCOMPARE(result.status, server == Server::ErrorPage ? 500 : 200);
            QCOMPARE(provider.received, 1);
        } else if (server == Server::Absent) {
            QVERIFY2(!result.delivered && !result.requestSent, what.constData());
        } else if (server == Server::Never && end == End::Nothing) {
            QVERIFY2(!result.delivered && !result.stopped && result.requestSent, what.constData());
            QCOMPARE(provider.received, 1);
        }
    }
}

void TestExchangeStop::withoutAStopNothingChanges()
{
    // No Use: a stop made elsewhere does not reach the request.
    ProviderStandIn provider(Server::AtOnce);
    QVERIFY(provider.listen());
    ExchangeStop unused;
    unused.stop();
    QCOMPARE(ExchangeStop::current(), nullptr);
    HttpTransport t;
    t.setTimeoutMs(TimeoutMs);
    const HttpResult r = t.post(provider.url(), "<xml/>", "text/xml");
    QVERIFY(r.delivered && !r.stopped);
    QCOMPARE(r.body, QByteArray("ID:123456"));
    // Uses nest: the inner one's stop ends only what is posted under it.
    ExchangeStop outer;
    {
        const ExchangeStop::Use useOuter(outer);
        {
            ExchangeStop inner;
            const ExchangeStop::Use useInner(inner);
            inner.stop();
            QVERIFY(t.post(provider.url(), "<xml/>", "text/xml").stopped);
        }
        QCOMPARE(ExchangeStop::current(), &outer);
        QVERIFY(t.post(provider.url(), "<xml/>", "text/xml").delivered);
    }
    QCOMPARE(ExchangeStop::current(), nullptr);
}

QTEST_GUILESS_MAIN(TestExchangeStop)
#include "tst_exchangestop.moc"

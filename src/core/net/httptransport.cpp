#include "core/net/httptransport.h"

#include "core/net/providersettings.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QSslSocket>
#include <QTcpSocket>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <memory>

Q_LOGGING_CATEGORY(lcHttp, "textoria.http")

HttpTransport::HttpTransport(const ProviderSettings &settings)
    : m_timeoutMs(settings.timeoutMs), m_extraCa(settings.extraCaCertificates)
{
}

namespace {
// One HTTP/1.1 exchange over a socket of its own: the request is written once
// and never sent again. (QNetworkAccessManager re-sends a POST whose connection
// closes before the reply, which would hand the gateway a package twice.)
class Exchange
{
public:
    Exchange(const QUrl &url, QByteArray request, const QList<QSslCertificate> &extraCa)
        : m_url(url), m_request(std::move(request))
    {
        if (url.scheme().toLower() == u"https") {
            auto *tls = new QSslSocket;
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            if (!extraCa.isEmpty())
                config.addCaCertificates(extraCa);
            config.setPeerVerifyMode(QSslSocket::VerifyPeer);
            tls->setSslConfiguration(config);
            m_socket.reset(tls);
        } else {
            m_socket.reset(new QTcpSocket);
        }
    }

    // Runs the exchange in `loop`; `done` is called once with the outcome.
    void start(QEventLoop &loop)
    {
        m_loop = &loop;
        QAbstractSocket *sock = m_socket.get();
        const quint16 port = quint16(m_url.port(m_url.scheme().toLower() == u"https" ? 443 : 80));
        if (auto *tls = qobject_cast<QSslSocket *>(sock)) {
            QObject::connect(tls, &QSslSocket::encrypted, tls, [this] { send(); });
            QObject::connect(tls, &QSslSocket::sslErrors, tls, [this](const QList<QSslError> &errors) {
                fail(errors.isEmpty() ? QStringLiteral("TLS") : errors.first().errorString());
            });
            tls->connectToHostEncrypted(m_url.host(), port);
        } else {
            QObject::connect(sock, &QAbstractSocket::connected, sock, [this] { send(); });
            sock->connectToHost(m_url.host(), port);
        }
        QObject::connect(sock, &QIODevice::readyRead, sock, [this] { read(); });
        QObject::connect(sock, &QAbstractSocket::disconnected, sock, [this] { closed(); });
        QObject::connect(sock, &QAbstractSocket::errorOccurred, sock, [this](QAbstractSocket::SocketError e) {
            if (e == QAbstractSocket::RemoteHostClosedError)
                closed();
            else
                fail(m_socket->errorString());
        });
    }

    void abort() { m_socket->abort(); }
    bool finished() const { return m_finished; }
    bool requestSent() const { return m_sent; }
    const HttpResult &result() const { return m_result; }

private:
    void send()
    {
        m_sent = true;
        m_socket->write(m_request);
    }

    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        m_loop->quit();
    }

    void fail(const QString &why)
    {
        if (m_finished)
            return;
        m_result = HttpResult{};
        m_result.requestSent = m_sent;
        m_result.error = why;
        finish();
    }

    void read()
    {
        m_buffer += m_socket->readAll();
        parse(false);
    }

    void closed()
    {
        if (m_finished)
            return;
        m_buffer += m_socket->readAll();
        parse(true);
        if (!m_finished)
            fail(QStringLiteral("Bağlantı yanıt gelmeden kapandı"));
    }

    // Reads what has arrived so far; called again as more comes. Positions are
    // kept between calls, so a large body is not scanned again from its start
    // at every read.
    void parse(bool atEnd)
    {
        if (m_finished)
            return;
        while (m_bodyStart < 0) {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n", m_headSearch);
            if (end < 0) {
                m_headSearch = std::max<qsizetype>(0, m_buffer.size() - 3);
                return;
            }
            if (!parseHead(m_buffer.left(end)))
                return;
            if (m_status >= 100 && m_status < 200) {
                // An interim answer ("100 Continue"): the real one follows.
                m_buffer.remove(0, end + 4);
                m_headSearch = 0;
                m_contentLength = -1;
                m_chunked = false;
                continue;
            }
            m_bodyStart = end + 4;
            m_chunkPos = m_bodyStart;
        }
        if (m_status == 204 || m_status == 304) { // never carry a body
            succeed(QByteArray());
            return;
        }
        if (m_chunked) {
            parseChunks(atEnd);
            return;
        }
        const qint64 received = m_buffer.size() - m_bodyStart;
        if (m_contentLength >= 0) {
            if (received >= m_contentLength)
                succeed(m_buffer.mid(m_bodyStart, m_contentLength));
            else if (atEnd)
                fail(QStringLiteral("Yanıt eksik geldi"));
            return;
        }
        if (atEnd) // no length given: the body runs to the end of the connection
            succeed(m_buffer.mid(m_bodyStart));
    }

    bool parseHead(const QByteArray &head)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> status = lines.first().trimmed().split(' ');
        bool ok = false;
        m_status = status.size() >= 2 && status.first().startsWith("HTTP/1.") ? status.at(1).toInt(&ok) : 0;
        if (!ok || m_status < 100 || m_status > 999) {
            fail(QStringLiteral("Geçersiz HTTP yanıtı"));
            return false;
        }
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                const qint64 length = value.toLongLong(&ok);
                if (!ok || length < 0 || (m_contentLength >= 0 && length != m_contentLength)) {
                    fail(QStringLiteral("Geçersiz HTTP yanıtı"));
                    return false;
                }
                m_contentLength = length;
            } else if (name == "transfer-encoding" && value.toLower().contains("chunked")) {
                m_chunked = true; // takes precedence over any Content-Length
            }
        }
        return true;
    }

    void parseChunks(bool atEnd)
    {
        for (;;) {
            const qsizetype lineEnd = m_buffer.indexOf("\r\n", m_chunkPos);
            if (lineEnd < 0)
                break;
            bool ok = false;
            const QByteArray sizeText = m_buffer.mid(m_chunkPos, lineEnd - m_chunkPos).split(';').first().trimmed();
            const qint64 size = sizeText.toLongLong(&ok, 16);
            if (!ok || size < 0 || sizeText.startsWith('+')) {
                fail(QStringLiteral("Geçersiz HTTP yanıtı"));
                return;
            }
            if (size == 0) { // the last chunk; trailers, if any, are not needed
                succeed(m_decoded);
                return;
            }
            const qsizetype dataStart = lineEnd + 2;
            if (m_buffer.size() - dataStart - 2 < size) // written so a huge size cannot overflow
                break;
            if (m_buffer.at(dataStart + size) != '\r' || m_buffer.at(dataStart + size + 1) != '\n') {
                fail(QStringLiteral("Geçersiz HTTP yanıtı"));
                return;
            }
            m_decoded.append(m_buffer.constData() + dataStart, size);
            m_chunkPos = dataStart + size + 2;
        }
        if (atEnd)
            fail(QStringLiteral("Yanıt eksik geldi"));
    }

    void succeed(const QByteArray &body)
    {
        m_result = HttpResult{};
        m_result.delivered = true;
        m_result.requestSent = true;
        m_result.status = m_status;
        m_result.body = body;
        finish();
        m_socket->abort();
    }

    QUrl m_url;
    QByteArray m_request;
    std::unique_ptr<QAbstractSocket> m_socket;
    QEventLoop *m_loop = nullptr;
    QByteArray m_buffer;
    qsizetype m_headSearch = 0;
    qsizetype m_bodyStart = -1;
    qsizetype m_chunkPos = -1;
    QByteArray m_decoded;
    qint64 m_contentLength = -1;
    bool m_chunked = false;
    int m_status = 0;
    bool m_finished = false;
    bool m_sent = false;
    HttpResult m_result;
};
} // namespace

HttpResult HttpTransport::post(const QUrl &url, const QByteArray &body, const QByteArray &contentType,
                               const Headers &headers) const
{
    // Only scheme, host and path are logged: queries and bodies may carry login values.
    const QString where = url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    const QString scheme = url.scheme().toLower();
    // Plain http carries login values in clear text: only to this machine (the simulated provider).
    const bool loopback = url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
                          || QHostAddress(url.host()).isLoopback();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"https" && !(scheme == u"http" && loopback))) {
        HttpResult refused;
        refused.error = QStringLiteral("Geçersiz adres");
        qCWarning(lcHttp) << "refused address" << where;
        return refused;
    }

    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) // an IPv6 literal keeps its brackets in the Host line
        host = '[' + host + ']';
    if (url.port() > 0)
        host += ':' + QByteArray::number(url.port());
    QByteArray request = "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\nContent-Type: " + contentType
                         + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n";
    for (const auto &h : headers)
        request += h.first + ": " + h.second + "\r\n";
    request += "\r\n" + body;

    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    Exchange exchange(url, std::move(request), m_extraCa);
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    timer.start(m_timeoutMs);
    exchange.start(loop);
    if (!exchange.finished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    HttpResult result = exchange.result();
    if (timedOut && !exchange.finished()) {
        exchange.abort();
        result = HttpResult{};
        result.requestSent = exchange.requestSent();
        result.error = QStringLiteral("Zaman aşımı");
    }
    qCDebug(lcHttp).nospace() << "POST " << where << " -> "
                              << (result.delivered ? QString::number(result.status) : result.error)
                              << " (" << result.body.size() << " bytes, " << clock.elapsed() << " ms)";
    return result;
}

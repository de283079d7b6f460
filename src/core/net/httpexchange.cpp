#include "core/net/httpexchange.h"

#include <QEventLoop>
#include <QLocale>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>

namespace {
const QString InvalidReply = QStringLiteral("Geçersiz HTTP yanıtı");
const QString IncompleteReply = QStringLiteral("Yanıt eksik geldi");
const QString HeadTooLong = QStringLiteral("Yanıtın başlığı çok uzun");
const QString BodyTooLarge = QStringLiteral("Yanıt çok büyük");
const QString ClosedEarly = QStringLiteral("Bağlantı yanıt gelmeden kapandı");
const QString TimedOut = QStringLiteral("Zaman aşımı");
} // namespace

HttpReplyParser::HttpReplyParser(Limits limits) : m_limits(limits) {}

HttpReplyParser::State HttpReplyParser::feed(QByteArrayView bytes)
{
    if (m_state != State::Reading || bytes.isEmpty())
        return m_state;
    m_buffer.append(bytes.data(), bytes.size());
    run();
    decodeText();
    return m_state;
}

HttpReplyParser::State HttpReplyParser::close()
{
    if (m_state != State::Reading)
        return m_state;
    if (m_phase == Phase::ToClose) {
        m_body = std::move(m_buffer);
        succeed();
    } else if (m_phase == Phase::Head && m_buffer.isEmpty()) {
        fail(ClosedEarly);
    } else {
        fail(IncompleteReply);
    }
    decodeText();
    return m_state;
}

void HttpReplyParser::run()
{
    while (m_state == State::Reading && m_phase == Phase::Head) {
        if (!readHead())
            return;
    }
    switch (m_phase) {
    case Phase::Head:
        break;
    case Phase::Length:
        if (m_buffer.size() >= m_contentLength) {
            m_buffer.truncate(m_contentLength);
            m_body = std::move(m_buffer);
            succeed();
        }
        break;
    case Phase::Chunked:
        readChunks();
        break;
    case Phase::ToClose:
        if (m_buffer.size() > m_limits.maxBody)
            fail(BodyTooLarge);
        break;
    }
}

// One head (status line and header lines); false when more bytes are needed or
// the reply failed.
bool HttpReplyParser::readHead()
{
    const qsizetype end = m_buffer.indexOf("\r\n\r\n", m_scanFrom);
    if (end < 0) {
        if (m_buffer.size() > m_limits.maxHead) {
            fail(HeadTooLong);
            return false;
        }
        m_scanFrom = std::max<qsizetype>(0, m_buffer.size() - 3);
        return false;
    }
    if (end > m_limits.maxHead) {
        fail(HeadTooLong);
        return false;
    }
    if (!parseHead(QByteArrayView(m_buffer).first(end)))
        return false;
    m_buffer.remove(0, end + 4);
    m_scanFrom = 0;
    if (m_status >= 100 && m_status < 200) { // an interim answer: the real one follows
        m_contentLength = -1;
        m_chunked = false;
        return true;
    }
    if (m_status == 204 || m_status == 304) { // never carry a body
        m_buffer.clear();
        succeed();
        return false;
    }
    if (m_chunked) {
        m_phase = Phase::Chunked;
    } else if (m_contentLength >= 0) {
        if (m_contentLength > m_limits.maxBody) {
            fail(BodyTooLarge);
            return false;
        }
        m_phase = Phase::Length;
        // Taken at its word (within the bound): the body is not moved as it grows.
        m_buffer.reserve(m_contentLength);
    } else {
        m_phase = Phase::ToClose; // no length given: the body runs to the end of the connection
    }
    return true;
}

bool HttpReplyParser::parseHead(QByteArrayView head)
{
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    bool ok = false;
    m_status = statusLine.size() >= 2 && statusLine.first().startsWith("HTTP/1.") ? statusLine.at(1).toInt(&ok) : 0;
    if (!ok || m_status < 100 || m_status > 999) {
        fail(InvalidReply);
        return false;
    }
    // Outside text said to the user: printable Latin-1 only, and short.
    QString reason;
    for (qsizetype i = 2; i < statusLine.size() && reason.size() < HttpResult::MaxReasonLength; ++i) {
        if (!reason.isEmpty())
            reason += QLatin1Char(' ');
        reason += QString::fromLatin1(statusLine.at(i));
    }
    reason.removeIf([](QChar c) { return !c.isPrint(); });
    m_reason = reason.left(HttpResult::MaxReasonLength).trimmed();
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
                fail(InvalidReply);
                return false;
            }
            m_contentLength = length;
        } else if (name == "transfer-encoding" && value.toLower().contains("chunked")) {
            m_chunked = true; // takes precedence over any Content-Length
        } else if (name == "date") {
            m_date = httpDate(value);
        }
    }
    return true;
}

QDateTime HttpReplyParser::httpDate(QByteArrayView value)
{
    // The form every server sends today: "Sun, 06 Nov 1994 08:49:37 GMT".
    QString text = QString::fromLatin1(value).trimmed();
    if (!text.endsWith(QLatin1String(" GMT")))
        return {};
    text.chop(4);
    QDateTime date = QLocale::c().toDateTime(text, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
    if (!date.isValid())
        return {};
    date.setTimeSpec(Qt::UTC);
    return date;
}

void HttpReplyParser::readChunks()
{
    // m_scanFrom is where the next chunk's size line starts.
    for (;;) {
        const qsizetype lineEnd = m_buffer.indexOf("\r\n", m_scanFrom);
        if (lineEnd < 0) {
            if (m_buffer.size() - m_scanFrom > m_limits.maxHead)
                fail(HeadTooLong); // a size line (with its extensions) without end
            break;
        }
        bool ok = false;
        const QByteArray sizeText = m_buffer.mid(m_scanFrom, lineEnd - m_scanFrom).split(';').first().trimmed();
        const qint64 size = sizeText.toLongLong(&ok, 16);
        if (!ok || size < 0 || sizeText.startsWith('+')) {
            fail(InvalidReply);
            return;
        }
        if (size == 0) { // the last chunk; trailers, if any, are not needed
            m_buffer.clear();
            succeed();
            return;
        }
        if (size > m_limits.maxBody - m_body.size()) {
            fail(BodyTooLarge);
            return;
        }
        const qsizetype dataStart = lineEnd + 2;
        if (m_buffer.size() - dataStart - 2 < size)
            break;
        if (m_buffer.at(dataStart + size) != '\r' || m_buffer.at(dataStart + size + 1) != '\n') {
            fail(InvalidReply);
            return;
        }
        m_body.append(m_buffer.constData() + dataStart, size);
        m_scanFrom = dataStart + size + 2;
    }
    // Drop what was decoded, so the raw bytes are not held twice.
    if (m_scanFrom > 0 && m_scanFrom >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_scanFrom);
        m_scanFrom = 0;
    }
}

void HttpReplyParser::decodeText()
{
    if (!m_decodesText || m_state == State::Failed)
        return;
    // The body's bytes so far, from its first: in the buffer while a length or
    // the connection's end bounds it, decoded chunks otherwise, and the body
    // itself once done (the same bytes at the same places).
    QByteArrayView bytes;
    if (m_state == State::Done)
        bytes = m_body;
    else if (m_phase == Phase::Chunked)
        bytes = m_body;
    else if (m_phase == Phase::Length)
        bytes = QByteArrayView(m_buffer).first(std::min<qint64>(m_buffer.size(), m_contentLength));
    else if (m_phase == Phase::ToClose)
        bytes = m_buffer;
    else
        return;
    qsizetype end = bytes.size();
    if (m_state != State::Done) {
        // Pieces end before an ASCII byte: no sequence, whole or broken, spans
        // one, so the pieces decode to what the whole body does.
        end = bytes.size() - 1;
        while (end > m_textFrom && static_cast<unsigned char>(bytes[end]) >= 0x80)
            --end;
    }
    if (end <= m_textFrom)
        return;
    if (m_textFrom == 0 && m_phase == Phase::Length)
        m_text.reserve(m_contentLength); // never more UTF-16 units than bytes
    m_text += QString::fromUtf8(bytes.sliced(m_textFrom, end - m_textFrom));
    m_textFrom = end;
}

void HttpReplyParser::succeed()
{
    m_state = State::Done;
}

void HttpReplyParser::fail(const QString &why)
{
    m_state = State::Failed;
    m_error = why;
    m_body.clear();
    m_buffer.clear();
    m_text.clear();
    m_textFrom = 0;
}

HttpExchange::HttpExchange(const QUrl &url, QByteArray head, QByteArray body, const QList<QSslCertificate> &extraCa,
                           QDeadlineTimer deadline, HttpReplyParser::Limits limits)
    : m_url(url), m_head(std::move(head)), m_body(std::move(body)), m_deadline(deadline), m_parser(limits)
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

HttpExchange::~HttpExchange()
{
    if (m_socket) {
        m_socket->disconnect();
        m_socket->abort();
    }
}

void HttpExchange::start(QEventLoop &loop)
{
    m_loop = &loop;
    QAbstractSocket *sock = m_socket.get();
    const quint16 port = quint16(m_url.port(m_url.scheme().toLower() == u"https" ? 443 : 80));
    if (auto *tls = qobject_cast<QSslSocket *>(sock)) {
        QObject::connect(tls, &QSslSocket::encrypted, tls, [this] { send(); });
        QObject::connect(tls, &QSslSocket::sslErrors, tls, [this](const QList<QSslError> &errors) {
            // Before the request: nothing has been written to the connection.
            Q_UNUSED(errors)
            if (m_finished)
                return;
            fail(HttpResult::certificateText(m_url.host()));
            m_result.certificateRejected = true;
        });
        QObject::connect(tls, &QSslSocket::encryptedBytesWritten, tls, [this] { feed(); });
        tls->connectToHostEncrypted(m_url.host(), port);
    } else {
        QObject::connect(sock, &QAbstractSocket::connected, sock, [this] { send(); });
        sock->connectToHost(m_url.host(), port);
    }
    // A reply of tens of megabytes from a fast server would otherwise come in
    // pieces of whatever the connection has queued (ten megabytes and more),
    // each read and decoded in one event-loop turn: the socket takes at most a
    // piece of this size a turn and leaves the rest waiting in the connection.
    sock->setReadBufferSize(ReadPiece);
    QObject::connect(sock, &QIODevice::bytesWritten, sock, [this] { feed(); });
    QObject::connect(sock, &QIODevice::readyRead, sock, [this] { read(); });
    QObject::connect(sock, &QAbstractSocket::disconnected, sock, [this] { closed(); });
    QObject::connect(sock, &QAbstractSocket::errorOccurred, sock, [this](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError)
            closed();
        else
            fail(m_socket->errorString());
    });
}

void HttpExchange::send()
{
    m_sent = true;
    m_socket->write(m_head);
    feed();
}

qint64 HttpExchange::waitingToGo() const
{
    // Over TLS the socket encrypts what it is given at once and queues the
    // encrypted bytes behind the connection: those are what still waits.
    const auto *tls = qobject_cast<const QSslSocket *>(m_socket.get());
    return m_socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

void HttpExchange::feed()
{
    // About a block waits in the socket at any time; the rest of the body is
    // read from where it lies as the connection drains.
    constexpr qint64 block = 1 << 20;
    while (m_sent && !m_finished && m_bodyWritten < m_body.size() && waitingToGo() < block) {
        const qint64 n = m_socket->write(m_body.constData() + m_bodyWritten,
                                         std::min<qint64>(block, m_body.size() - m_bodyWritten));
        if (n <= 0)
            return; // the socket failed: its error ends the exchange
        m_bodyWritten += n;
    }
}

void HttpExchange::timeOut()
{
    fail(TimedOut);
}

void HttpExchange::stop()
{
    if (m_finished)
        return;
    fail(HttpResult::stoppedText());
    m_result.stopped = true;
}

void HttpExchange::read()
{
    if (m_finished)
        return;
    // Data that keeps coming does not stretch the deadline.
    if (m_deadline.hasExpired()) {
        fail(TimedOut);
        return;
    }
    m_parser.feed(m_socket->readAll());
    conclude();
}

void HttpExchange::closed()
{
    if (m_finished)
        return;
    m_parser.feed(m_socket->readAll());
    m_parser.close();
    conclude();
}

void HttpExchange::conclude()
{
    switch (m_parser.state()) {
    case HttpReplyParser::State::Reading:
        return;
    case HttpReplyParser::State::Failed:
        fail(m_parser.error());
        return;
    case HttpReplyParser::State::Done:
        m_result = HttpResult{};
        m_result.delivered = true;
        m_result.requestSent = true;
        m_result.status = m_parser.status();
        m_result.reason = m_parser.reason();
        m_result.date = m_parser.date();
        m_result.body = m_parser.body();
        m_result.text = m_parser.text();
        finish();
        return;
    }
}

void HttpExchange::fail(const QString &why)
{
    if (m_finished)
        return;
    m_result = HttpResult{};
    m_result.requestSent = m_sent;
    m_result.date = m_parser.date(); // a reply cut after its head still tells the server's time
    m_result.error = why;
    finish();
}

void HttpExchange::finish()
{
    m_finished = true;
    // Nothing more is read: the socket goes quiet at once.
    m_socket->disconnect();
    m_socket->abort();
    if (m_loop)
        m_loop->quit();
}

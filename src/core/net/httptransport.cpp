/*
 * Builds a raw HTTP/1.1 POST from the URL, body, content type and extra headers, and runs it as
 * one HttpExchange inside a local event loop. The exchange ends in that loop through its own
 * outcome, a single-shot timer set to the timeout, or the current ExchangeStop's cut. A stop
 * requested before the call means no exchange is made at all. Each outcome is logged with its byte
 * count and elapsed time.
 */
#include "core/net/httptransport.h"

#include "core/net/exchangestop.h"
#include "core/net/httpexchange.h"
#include "core/net/providersettings.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcHttp, "textoria.http")

QString HttpResult::certificateText(const QString &host)
{
    return QStringLiteral("Servis sağlayıcının sertifikası doğrulanamadı (%1).\r\n"
                          "Güvenli bağlantı kurulamadığı için hiçbir bilgi gönderilmedi.")
        .arg(host);
}

QString HttpResult::stoppedText()
{
    return QStringLiteral("İşlem durduruldu");
}

HttpTransport::HttpTransport(const ProviderSettings &settings)
    : m_timeoutMs(settings.timeoutMs), m_extraCa(settings.extraCaCertificates)
{
}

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

    // An empty path becomes "/" and the query is appended still encoded.
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) // an IPv6 literal keeps its brackets in the Host line
        host = '[' + host + ']';
    // url.port() is -1 when the URL names no port, so the default port is left out of the Host
    // line.
    if (url.port() > 0)
        host += ':' + QByteArray::number(url.port());
    // The exact Content-Length plus "Connection: close" makes the server end the connection after
    // this single reply.
    QByteArray request = "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\nContent-Type: " + contentType
                         + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n";
    for (const auto &h : headers)
        request += h.first + ": " + h.second + "\r\n";
    request += "\r\n";

    ExchangeStop *const stop = ExchangeStop::current();
    // An already stopped wait makes no exchange; the result is stopped with requestSent false.
    if (stop && stop->stopped()) {
        HttpResult notMade;
        notMade.stopped = true;
        notMade.error = HttpResult::stoppedText();
        return notMade;
    }

    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    // The same timeout feeds both the per-read deadline and the timer, so a server that keeps
    // sending data still ends at it.
    HttpExchange exchange(url, std::move(request), body, m_extraCa, QDeadlineTimer(m_timeoutMs), m_limits);
    exchange.setDecodesText(m_asText);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] { exchange.timeOut(); });
    timer.start(m_timeoutMs);
    exchange.start(loop);
    if (stop)
        stop->setCut([&exchange] { exchange.stop(); });
    if (!exchange.finished())
        loop.exec(stop ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    // The cut captures `exchange` by reference and must be cleared before `exchange` goes out of
    // scope.
    if (stop)
        stop->setCut({});
    timer.stop();
    // Left without an outcome: the program is ending and quit every loop. The
    // request ends here as a stopped one, told as sent once it may have left.
    if (!exchange.finished())
        exchange.stop();

    const HttpResult result = exchange.result();
    qCDebug(lcHttp).nospace() << "POST " << where << " -> "
                              << (result.delivered ? QString::number(result.status) : result.error)
                              << " (" << result.body.size() << " bytes, " << clock.elapsed() << " ms)";
    return result;
}

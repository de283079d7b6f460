/*
 * Sends one blocking HTTP POST and reports the status and body, or a Turkish error text. post()
 * accepts only http or https URLs that have a host. For https it verifies the peer against the
 * default CAs plus any extra ones from the settings. It then runs a local event loop until the
 * reply finishes or a single-shot timer aborts it.
 */
#include "httptransport.h"

#include "providersettings.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

Q_LOGGING_CATEGORY(lcHttp, "textoria.http")

HttpTransport::HttpTransport(const ProviderSettings &settings)
    : m_timeoutMs(settings.timeoutMs), m_extraCa(settings.extraCaCertificates)
{
}

HttpResult HttpTransport::post(const QUrl &url, const QByteArray &body, const QByteArray &contentType,
                               const Headers &headers) const
{
    HttpResult result;
    // Only scheme, host and path are logged: queries and bodies may carry login values.
    const QString where = url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    const QString scheme = url.scheme().toLower();
    // Both an invalid URL and a hostless one are refused before any network object exists; a
    // scheme in any letter case is accepted, since it was lowercased.
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"https" && scheme != u"http")) {
        result.error = QStringLiteral("Geçersiz adres");
        qCWarning(lcHttp) << "refused address" << where;
        return result;
    }

    QNetworkAccessManager manager;
    // Redirects are not followed: a 3xx comes back as a delivered status with its own body.
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second);
    // Plain http gets no TLS configuration at all.
    if (scheme == u"https") {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        if (!m_extraCa.isEmpty())
            tls.addCaCertificates(m_extraCa);
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        request.setSslConfiguration(tls);
    }

    QElapsedTimer clock;
    clock.start();
    QNetworkReply *reply = manager.post(request, body);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    // timedOut is set before abort(), because abort() finishes the reply, which quits the loop;
    // the flag then makes the result "Zaman aşımı" instead of the abort's error text.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(m_timeoutMs);
    // If the reply is already finished its signal has gone, so the loop must not be entered or it
    // would wait for the timer.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (timedOut) {
        result.error = QStringLiteral("Zaman aşımı");
    } else if (status.isValid()) {
        result.delivered = true;
        result.status = status.toInt();
        result.body = reply->readAll();
    } else {
        // With no status and no timeout, the network error's text is reported, e.g. a refused
        // connection or a TLS failure.
        result.error = reply->errorString();
    }
    qCDebug(lcHttp).nospace() << "POST " << where << " -> "
                              << (result.delivered ? QString::number(result.status) : result.error)
                              << " (" << result.body.size() << " bytes, " << clock.elapsed() << " ms)";
    // The reply is deleted while its manager still exists; the manager goes out of scope after it.
    delete reply;
    return result;
}

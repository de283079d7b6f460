#include "core/net/providersettings.h"

#include <QUrlQuery>

namespace {
constexpr auto GatewayPath = "/sms/com.vantrel";
constexpr auto PlainGatewayPath = "/com.vantrel";
constexpr auto ConfigPath = "/getClientConfig.asp";
constexpr auto InboundPath = "/xmlapi.aspx";
constexpr auto MmsPath = "/mms/mmsws.asmx";
constexpr auto WebClientPath = "/webtextoria/";
constexpr auto WebClientMmsPath = "/webtextoria/MMS/yeniMMS.asp";

QUrl on(const QUrl &base, const char *path)
{
    QUrl u;
    u.setScheme(base.scheme());
    u.setHost(base.host());
    u.setPort(base.port());
    u.setPath(QString::fromLatin1(path));
    return u;
}
} // namespace

// Every address from the three hosts the services live on.
static ProviderSettings onHosts(const QUrl &secureHost, const QUrl &serviceHost, const QUrl &inboundHost)
{
    ProviderSettings s;
    s.gatewayUrl = on(secureHost, GatewayPath);
    s.webClientUrl = on(secureHost, WebClientPath);
    s.plainGatewayUrl = on(serviceHost, PlainGatewayPath);
    s.configServiceUrl = on(serviceHost, ConfigPath);
    s.mmsServiceUrl = on(serviceHost, MmsPath);
    s.inboundServiceUrl = on(inboundHost, InboundPath);
    // The maker's own pages stay where they are, simulator or not.
    s.helpArchiveUrl = QUrl(QStringLiteral("https://help.textoria.net/textoria_help.zip"));
    s.productSiteUrl = QUrl(QStringLiteral("https://www.textoria.net/"));
    s.makerHelpUrl = QUrl(QStringLiteral("https://help.textoria.net/"));
    return s;
}

ProviderSettings ProviderSettings::defaults()
{
    // The secure gateway host also serves the web client; the second host carries
    // what the provider once served over plain HTTP (configuration, MMS, Pellora).
    return onHosts(QUrl(QStringLiteral("https://sms.vantrel.net")), QUrl(QStringLiteral("https://api.vantrel.net")),
                   QUrl(QStringLiteral("https://inbound.vantrel.net")));
}

ProviderSettings ProviderSettings::forBaseUrl(const QUrl &base)
{
    return onHosts(base, base, base);
}

ProviderSettings ProviderSettings::fromEnvironment()
{
    ProviderSettings settings = defaults();
    const QString base = qEnvironmentVariable("TEXTORIA_PROVIDER_URL").trimmed();
    if (!base.isEmpty()) {
        const QUrl url(base, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && !url.host().isEmpty() && (scheme == u"https" || scheme == u"http"))
            settings = forBaseUrl(url);
    }
    // A shorter request time-out, for trying the programs against a provider that does not answer.
    bool ok = false;
    const int timeoutMs = qEnvironmentVariableIntValue("TEXTORIA_REQUEST_TIMEOUT_MS", &ok);
    if (ok && timeoutMs > 0)
        settings.timeoutMs = timeoutMs;
    return settings;
}

QUrl ProviderSettings::configServiceUrlFor(int action, const QString &company) const
{
    // Encoded, so that a code holding "&" or "#" cannot change the query; codes of
    // letters and digits go out exactly as typed.
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("Action"), QString::number(action));
    q.addQueryItem(QStringLiteral("Company"), QString::fromLatin1(QUrl::toPercentEncoding(company)));
    QUrl u = configServiceUrl;
    u.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return u;
}

// `page` with the login's client code and user name in its query, percent-encoded
// so that a value holding "&" or "#" cannot change the query.
static QUrl withLoginQuery(QUrl page, const QString &companyKey, const QString &company, const QString &userName)
{
    const QString query = companyKey + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(company))
        + QStringLiteral("&Username=") + QString::fromLatin1(QUrl::toPercentEncoding(userName));
    page.setQuery(query, QUrl::StrictMode);
    return page;
}

QUrl ProviderSettings::webClientPage(const QString &company, const QString &userName) const
{
    return withLoginQuery(webClientUrl, QStringLiteral("company"), company, userName);
}

QUrl ProviderSettings::webClientMmsPage(const QString &company, const QString &userName) const
{
    QUrl page = webClientUrl;
    page.setPath(QString::fromLatin1(WebClientMmsPath));
    return withLoginQuery(page, QStringLiteral("Company"), company, userName);
}

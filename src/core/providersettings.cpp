/*
 * Builds the service addresses the program talks to, each a fixed path placed on a host: either
 * the built-in hosts or one base address taken from the environment. providerSettings keeps one
 * process-wide copy, made on its first call, and the two query builders add percent-encoded
 * parameters to the configuration and web-client addresses.
 */
#include "providersettings.h"

#include <QUrlQuery>

namespace {
constexpr auto GatewayPath = "/sms/com.vantrel";
constexpr auto PlainGatewayPath = "/com.vantrel";
constexpr auto ConfigPath = "/getClientConfig.asp";
constexpr auto InboundPath = "/xmlapi.aspx";
constexpr auto MmsPath = "/mms/mmsws.asmx";
constexpr auto WebClientPath = "/webtextoria/";

// Copies only scheme, host and port from base, so any path or query the base carries is replaced
// by path; a base with no port keeps none.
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

// These help and product pages stay the same whatever provider host is in use.
static void setMakerPages(ProviderSettings &s)
{
    s.helpArchiveUrl = QUrl(QStringLiteral("https://help.textoria.net/textoria_help.zip"));
    s.productSiteUrl = QUrl(QStringLiteral("https://www.textoria.net/"));
    s.makerHelpUrl = QUrl(QStringLiteral("https://help.textoria.net/"));
}

ProviderSettings ProviderSettings::defaults()
{
    // The secure gateway host also serves the web client; the second host carries
    // what the provider once served over plain HTTP (configuration, MMS, Pellora).
    const QUrl secureHost(QStringLiteral("https://sms.vantrel.net"));
    const QUrl serviceHost(QStringLiteral("https://api.vantrel.net"));
    const QUrl inboundHost(QStringLiteral("https://inbound.vantrel.net"));
    ProviderSettings s;
    setMakerPages(s);
    s.gatewayUrl = on(secureHost, GatewayPath);
    s.webClientUrl = on(secureHost, WebClientPath);
    s.plainGatewayUrl = on(serviceHost, PlainGatewayPath);
    s.configServiceUrl = on(serviceHost, ConfigPath);
    s.mmsServiceUrl = on(serviceHost, MmsPath);
    s.inboundServiceUrl = on(inboundHost, InboundPath);
    return s;
}

// All six service paths go on the one given host.
ProviderSettings ProviderSettings::forBaseUrl(const QUrl &base)
{
    ProviderSettings s;
    setMakerPages(s);
    s.gatewayUrl = on(base, GatewayPath);
    s.webClientUrl = on(base, WebClientPath);
    s.plainGatewayUrl = on(base, PlainGatewayPath);
    s.configServiceUrl = on(base, ConfigPath);
    s.mmsServiceUrl = on(base, MmsPath);
    s.inboundServiceUrl = on(base, InboundPath);
    return s;
}

ProviderSettings ProviderSettings::fromEnvironment()
{
    const QString base = qEnvironmentVariable("TEXTORIA_PROVIDER_URL").trimmed();
    // An unset, unparsable, hostless or non-HTTP(S) value falls back to the built-in hosts rather
    // than failing.
    if (!base.isEmpty()) {
        const QUrl url(base, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && !url.host().isEmpty() && (scheme == u"https" || scheme == u"http"))
            return forBaseUrl(url);
    }
    return defaults();
}

QUrl ProviderSettings::configServiceUrlFor(int action, const QString &company) const
{
    // Encoded, so that a code holding "&" or "#" cannot change the query; codes of
    // letters and digits go out exactly as typed.
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("Action"), QString::number(action));
    q.addQueryItem(QStringLiteral("Company"), QString::fromLatin1(QUrl::toPercentEncoding(company)));
    QUrl u = configServiceUrl;
    // For example action 3 and company AB12 give the query Action=3&Company=AB12.
    u.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return u;
}

QUrl ProviderSettings::webClientPage(const QString &company, const QString &userName) const
{
    QUrl u = webClientUrl;
    // The query is assembled by hand: company "X Y" and user "u1" give company=X%20Y&Username=u1.
    const QString query = QStringLiteral("company=") + QString::fromLatin1(QUrl::toPercentEncoding(company))
        + QStringLiteral("&Username=") + QString::fromLatin1(QUrl::toPercentEncoding(userName));
    u.setQuery(query, QUrl::StrictMode);
    return u;
}

ProviderSettings &providerSettings()
{
    // Made once on the first call; a later change to the environment variable is not seen.
    static ProviderSettings settings = ProviderSettings::fromEnvironment();
    return settings;
}

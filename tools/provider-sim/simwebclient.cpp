/*
 * Registers the "web" service, which answers GET as well as POST on the web client's paths with an
 * HTML page naming the requested path and the query values it was given, leaving out any called
 * Password. The service keeps no state between requests.
 */
#include "provider-sim/simservice.h"

#include <QUrlQuery>

// The provider's web client page, as the browser page opens it.
class SimWebClient : public SimService
{
public:
    using SimService::SimService;

    QString name() const override { return QStringLiteral("web"); }
    QStringList paths() const override { return {QStringLiteral("/webtextoria/"), QStringLiteral("/")}; }
    bool postOnly() const override { return false; }
    Reply handle(const SimRequest &request, LogEntry &entry) override;
};

static const SimServiceRegistration registration("web", [](ProviderSimulator &sim) -> std::unique_ptr<SimService> {
    return std::make_unique<SimWebClient>(sim);
});

SimService::Reply SimWebClient::handle(const SimRequest &request, LogEntry &)
{
    const QUrl &url = request.url;
    // Names the page and the query values that are not secret.
    QUrlQuery query(url);
    QStringList shown;
    for (const auto &item : query.queryItems(QUrl::FullyDecoded)) {
        // The Password parameter is dropped in any letter case, and the other values are shown
        // decoded; for example "User=demo&Password=x" is shown as "User=demo".
        if (item.first.compare(QLatin1String("Password"), Qt::CaseInsensitive) != 0)
            shown << item.first + QLatin1Char('=') + item.second;
    }
    return {200, "text/html; charset=utf-8", ProviderSimulator::htmlPage(QStringLiteral("Textoria web client ") + url.path(), shown.join(u' '))};
}


#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

// Where the provider's services live and how requests to them behave.
//
// Every service has a built-in HTTPS address. TEXTORIA_PROVIDER_URL replaces the
// scheme, host and port of all of them at once (their paths stay), which is how
// the simulated provider on loopback stands in for every service.
struct ProviderSettings
{
    QUrl gatewayUrl;           // Textoria's gateway requests
    QUrl plainGatewayUrl;      // Pellora's gateway requests
    QUrl configServiceUrl;     // branding and version (query added per request)
    QUrl inboundServiceUrl;    // inbound-message lists
    QUrl mmsServiceUrl;        // MMS web service
    QUrl webClientUrl;         // the provider's web client page
    // The maker's own pages, opened in a browser; the simulator does not stand in for them.
    QUrl helpArchiveUrl;       // the help archive offered when the help file is missing
    QUrl productSiteUrl;       // the product web site (about box)
    QUrl makerHelpUrl;         // base of the maker's online help pages

    int timeoutMs = 30000;
    // Trusted in addition to the system's CAs (tests trust their own CA this way).
    QList<QSslCertificate> extraCaCertificates;

    static ProviderSettings defaults();
    // Every service on one base address: scheme, host and port of `base`.
    static ProviderSettings forBaseUrl(const QUrl &base);
    // The defaults, or forBaseUrl(TEXTORIA_PROVIDER_URL) when that is set and valid;
    // TEXTORIA_REQUEST_TIMEOUT_MS, a positive number, replaces the request time-out.
    static ProviderSettings fromEnvironment();

    // The configuration service's address for one action and client code.
    QUrl configServiceUrlFor(int action, const QString &company) const;
    // The web client's start address for a login. The password is not put in
    // the address: addresses end up in histories and logs, so the web client asks
    // for it itself.
    QUrl webClientPage(const QString &company, const QString &userName) const;
    // The web client's MMS page for a login, on the web client's host; no password either.
    QUrl webClientMmsPage(const QString &company, const QString &userName) const;
};

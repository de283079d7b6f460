/*
 * Serves client configuration from an in-memory table keyed by company code, where each entry
 * holds a branding XML string and a version string. handle reads Action and Company from the
 * query. It replies with the branding for action 0 and the version for action 3, and with "err"
 * for any other action or an unknown company. loadFixtures seeds sample entries, and control lets
 * a test POST create or patch one entry. answerCurrentVersions rewrites every stored version from
 * the Version element found inside that entry's branding.
 */
#include "provider-sim/simconfig.h"

#include <QUrlQuery>
#include <QXmlStreamReader>

// Registers a factory under the name "config" that builds a SimConfig bound to the given
// simulator.
static const SimServiceRegistration registration("config", [](ProviderSimulator &sim) -> std::unique_ptr<SimService> {
    return std::make_unique<SimConfig>(sim);
});

void SimConfig::loadFixtures()
{
    // DEMO01's branding names 3.5 while its version reply is 3.6, so the two answers disagree
    // until answerCurrentVersions runs.
    m_config.insert(QStringLiteral("DEMO01"),
                    {QStringLiteral("<ClientConfigRoot><ClientName>Demo+Bayi+Ltd%2E</ClientName><Version>3.5</Version>"
                                    "<MainImage>jpg</MainImage><About>Demo+Bayi+%2D+Toplu+SMS+Hizmetleri</About>"
                                    "<AboutImage>jpg</AboutImage></ClientConfigRoot>"),
                     QStringLiteral("3.6")});
    m_config.insert(QStringLiteral("İZMİR"),
                    {QStringLiteral("<ClientConfigRoot><ClientName>%DDzmir+%DDleti%FEim</ClientName><Version>3.5</Version>"
                                    "<MainImage>jpg</MainImage><About>%DDzmir</About><AboutImage>jpg</AboutImage>"
                                    "</ClientConfigRoot>"),
                     QStringLiteral("3.5")});
    // This branding has no About element.
    m_config.insert(QStringLiteral("NOABT"),
                    {QStringLiteral("<ClientConfigRoot><ClientName>Eksik</ClientName><Version>3.5</Version>"
                                    "<MainImage>jpg</MainImage><AboutImage>jpg</AboutImage></ClientConfigRoot>"),
                     QStringLiteral("3.6")});
    // This branding is cut off inside an element, so answerCurrentVersions finds no Version in it
    // and the version stays "err".
    m_config.insert(QStringLiteral("BADXML"), {QStringLiteral("<ClientConfigRoot><ClientName>x"), QStringLiteral("err")});

}

void SimConfig::answerCurrentVersions()
{
    for (auto it = m_config.begin(); it != m_config.end(); ++it) {
        QXmlStreamReader xml(it->branding);
        // ClientConfigRoot is not skipped, so the loop descends into its children, and any other
        // element is skipped whole. If no Version is found or the XML breaks off, the loop ends
        // and the version is left unchanged. For example, DEMO01's version goes from 3.6 to 3.5.
        while (xml.readNextStartElement()) {
            if (xml.name() == u"Version") {
                it->version = xml.readElementText();
                break;
            }
            if (xml.name() != u"ClientConfigRoot")
                xml.skipCurrentElement();
        }
    }
}

SimService::Reply SimConfig::handle(const SimRequest &request, LogEntry &entry)
{
    const QUrl &url = request.url;
    const QByteArray &body = request.body;
    const QUrlQuery query(url);
    const QString actionText = query.queryItemValue(QStringLiteral("Action"), QUrl::FullyDecoded);
    const QString company = query.queryItemValue(QStringLiteral("Company"), QUrl::FullyDecoded);
    bool numeric = false;
    const int action = actionText.toInt(&numeric);
    // The action is recorded before validation, with -1 when it is not numeric, so a rejected
    // request is still logged with what was read.
    entry.parsed = {{QStringLiteral("action"), numeric ? action : -1}, {QStringLiteral("company"), company}};
    // Company may be present but empty; an empty key matches no entry, so the reply is "err".
    if (!numeric || !query.hasQueryItem(QStringLiteral("Company")))
        return ProviderSimulator::badRequest(entry, QStringLiteral("Action and Company expected in the query"));
    // This only adds a warning; the body never affects the reply.
    if (body != "0")
        entry.warnings << QStringLiteral("configuration body other than \"0\"");
    entry.passwordOk = true; // no password on this service
    const auto it = m_config.constFind(company);
    QString out = QStringLiteral("err");
    // Any other action, such as 1, also gets "err" with HTTP 200.
    if (it != m_config.cend() && action == 0)
        out = it->branding;
    else if (it != m_config.cend() && action == 3)
        out = it->version;
    return {200, "text/plain; charset=utf-8", out.toUtf8()};
}

std::optional<SimService::Reply> SimConfig::control(const QString &path, QHttpServerRequest::Method method,
                                                 const QJsonObject &in)
{
    if (path != u"/_sim/account" || method != QHttpServerRequest::Method::Post
        || in.value(QStringLiteral("kind")).toString() != u"config")
        return std::nullopt;
    const QString company = in.value(QStringLiteral("company")).toString();
    // An unknown company starts from "err"/"err", so a POST that gives only a branding leaves the
    // version at "err".
    ConfigEntry e = m_config.value(company, {QStringLiteral("err"), QStringLiteral("err")});
    if (in.contains(QStringLiteral("branding")))
        e.branding = in.value(QStringLiteral("branding")).toString();
    if (in.contains(QStringLiteral("version")))
        e.version = in.value(QStringLiteral("version")).toString();
    setEntry(company, e);
    return ProviderSimulator::controlDone();
}

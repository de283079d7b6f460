/*
 * Talks to the configuration service and interprets its replies. request posts the body "0" to the
 * URL the settings build for an action and company. It returns whether the post was delivered,
 * with the body as UTF-8 only when it was. Branding::parse reads five branding elements from an
 * XML reply. versionReplyAsksUpdate decides from a version reply whether to offer an update.
 */
#include "configservice.h"

#include "httptransport.h"
#include "sharedprocs.h"

#include <QHash>
#include <QXmlStreamReader>

ConfigService::ConfigService() : ConfigService(providerSettings()) {}

ConfigService::ConfigService(const ProviderSettings &settings) : m_settings(settings) {}

ConfigService::Reply ConfigService::request(int action, const QString &company) const
{
    const HttpResult r = HttpTransport(m_settings).post(m_settings.configServiceUrlFor(action, company),
                                                        QByteArrayLiteral("0"),
                                                        QByteArrayLiteral("text/plain; charset=utf-8"));
    return {r.delivered, r.delivered ? QString::fromUtf8(r.body) : QString()};
}

Branding::Outcome Branding::parse(const QString &reply, Branding *out)
{
    if (reply.isEmpty() || reply == QLatin1String("err"))
        return Outcome::Unreadable;
    static const QStringList names = {QStringLiteral("ClientName"), QStringLiteral("Version"),
                                      QStringLiteral("MainImage"), QStringLiteral("About"),
                                      QStringLiteral("AboutImage")};
    QHash<QString, QString> found;
    QXmlStreamReader xml(reply);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        // The first occurrence of each name wins; its text includes the text of any child
        // elements.
        if (names.contains(name) && !found.contains(name))
            found.insert(name, xml.readElementText(QXmlStreamReader::IncludeChildElements));
    }
    if (xml.hasError())
        return Outcome::Unreadable;
    for (const QString &n : names) {
        if (!found.contains(n))
            return Outcome::MissingElement;
    }
    // `out` may be null to test a reply only; name and about are URL-decoded, the other three are
    // kept as sent.
    if (out) {
        out->name = UrlDecode(found.value(names[0]));
        out->version = found.value(names[1]);
        out->mainImageType = found.value(names[2]);
        out->about = UrlDecode(found.value(names[3]));
        out->aboutImageType = found.value(names[4]);
    }
    return Outcome::Ok;
}

bool versionReplyAsksUpdate(const QString &reply, const QString &clientVersion)
{
    // Only a short reply that differs from the current version asks for an update: with version
    // 1.1, reply "1.2" gives true, while "1.2.10" (six characters) gives false.
    return !(reply == QLatin1String("err") || reply.isEmpty() || reply.contains(QLatin1String("html"))
             || reply.size() > 5 || reply == clientVersion);
}

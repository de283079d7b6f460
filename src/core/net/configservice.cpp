#include "core/net/configservice.h"

#include "core/net/httptransport.h"
#include "core/text/outsidexml.h"
#include "core/text/sharedprocs.h"

#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>

ConfigService::ConfigService(const ProviderSettings &settings) : m_settings(settings) {}

ConfigService::Reply ConfigService::request(int action, const QString &company) const
{
    // Both answers are a few short elements.
    HttpTransport transport(m_settings);
    transport.setReplyLimits(HttpReplyLimits::shortAnswers());
    const HttpResult r = transport.post(m_settings.configServiceUrlFor(action, company), QByteArrayLiteral("0"),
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
    // Read without recursion and in bounded depth: a reply of tens of thousands
    // of nested elements once overflowed the stack in the reader's own
    // recursive text collection.
    QXmlStreamReader reader(reply);
    OutsideXml xml(reader);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = reader.name().toString();
        if (names.contains(name) && !found.contains(name))
            found.insert(name, xml.readElementText());
    }
    if (xml.hasError())
        return Outcome::Unreadable;
    for (const QString &n : names) {
        if (!found.contains(n))
            return Outcome::MissingElement;
    }
    if (out) {
        out->name = UrlDecode(found.value(names[0]));
        out->version = found.value(names[1]);
        out->mainImageType = found.value(names[2]);
        out->about = UrlDecode(found.value(names[3]));
        out->aboutImageType = found.value(names[4]);
    }
    return Outcome::Ok;
}

namespace {
// "3.6" -> {3, 6}; empty for anything that is not dotted whole numbers.
QList<int> versionNumbers(const QString &text)
{
    QList<int> out;
    if (text.isEmpty())
        return out;
    for (const QString &part : text.split(QLatin1Char('.'))) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || part.isEmpty() || !std::all_of(part.cbegin(), part.cend(), [](QChar c) { return c.isDigit(); }))
            return {};
        out << n;
    }
    return out;
}
} // namespace

bool versionReplyAsksUpdate(const QString &reply, const QString &clientVersion)
{
    if (reply == QLatin1String("err") || reply.isEmpty() || reply.contains(QLatin1String("html"), Qt::CaseInsensitive)
        || reply.size() > 5 || reply == clientVersion)
        return false;
    // Only a well-formed version strictly newer than the running one starts the
    // updater: an older or garbled reply must never replace the program.
    const QList<int> offered = versionNumbers(reply);
    if (offered.isEmpty())
        return false;
    QList<int> running = versionNumbers(clientVersion);
    const qsizetype n = std::max(offered.size(), running.size());
    QList<int> a = offered;
    a.resize(n, 0);
    running.resize(n, 0);
    return a > running;
}

#include "core/net/inboundservice.h"

#include "core/net/httptransport.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

InboundService::InboundService(const ProviderSettings &settings) : m_settings(settings) {}

QString InboundService::listDocument(const QString &userName, const QString &password, const QString &list)
{
    QString out;
    QXmlStreamWriter w(&out);
    w.writeStartElement(QStringLiteral("GathrixMain"));
    w.writeTextElement(QStringLiteral("UserName"), userName);
    w.writeTextElement(QStringLiteral("PassWord"), password);
    w.writeTextElement(QStringLiteral("Action"), QStringLiteral("0"));
    w.writeTextElement(QStringLiteral("List"), list);
    w.writeEndElement();
    return out;
}

InboundService::Reply InboundService::requestList(const QString &userName, const QString &password,
                                                  const QString &list) const
{
    const HttpResult r = HttpTransport(m_settings).post(m_settings.inboundServiceUrl,
                                                        listDocument(userName, password, list).toUtf8(),
                                                        QByteArrayLiteral("text/xml; charset=utf-8"));
    return {r.delivered, r.delivered ? QString::fromUtf8(r.body) : QString()};
}

InboundMessageList InboundMessageList::parse(const QString &reply)
{
    InboundMessageList result;
    if (reply.startsWith(QLatin1String("err"))) {
        result.kind = Kind::Refused;
        return result;
    }
    if (reply == QLatin1String("ok 08")) {
        result.kind = Kind::NothingToFetch;
        return result;
    }
    QStringList bodies, numbers;
    QXmlStreamReader xml(reply);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"msgbody")
            bodies << xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (xml.name() == u"gsmno")
            numbers << xml.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    if (xml.hasError())
        return result; // not well-formed: nothing
    result.wellFormed = true;
    for (qsizetype i = 0; i < bodies.size(); ++i)
        result.messages.append({numbers.value(i), bodies.at(i)});
    return result;
}

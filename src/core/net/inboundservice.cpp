#include "core/net/inboundservice.h"

#include "core/net/httptransport.h"

#include <QXmlStreamReader>

#include <algorithm>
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
    return w.hasError() ? QString() : out; // a value XML cannot carry: no document
}

InboundService::Reply InboundService::requestList(const QString &userName, const QString &password,
                                                  const QString &list) const
{
    const QString document = listDocument(userName, password, list);
    if (document.isEmpty())
        return {};
    const HttpResult r = HttpTransport(m_settings).post(m_settings.inboundServiceUrl, document.toUtf8(),
                                                        QByteArrayLiteral("text/xml; charset=utf-8"));
    return {r.delivered, r.status, r.delivered ? QString::fromUtf8(r.body) : QString(), r.requestSent};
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
    // Each value with the <message> element it stands in (-1: none).
    struct Value
    {
        QString text;
        int message;
    };
    QList<Value> bodies, numbers, ids, dates;
    QList<int> enclosing; // the <message> elements around the current position
    int messageCount = 0;
    QXmlStreamReader xml(reply);
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::DTD)
            return result; // entity declarations are no part of a message list
        if (token == QXmlStreamReader::EndElement && xml.name() == u"message" && !enclosing.isEmpty()) {
            enclosing.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const int around = enclosing.isEmpty() ? -1 : enclosing.last();
        if (xml.name() == u"message")
            enclosing.append(messageCount++);
        else if (xml.name() == u"msgbody")
            bodies.append({xml.readElementText(QXmlStreamReader::IncludeChildElements), around});
        else if (xml.name() == u"gsmno")
            numbers.append({xml.readElementText(QXmlStreamReader::IncludeChildElements), around});
        else if (xml.name() == u"id")
            ids.append({xml.readElementText(QXmlStreamReader::IncludeChildElements), around});
        else if (xml.name() == u"date")
            dates.append({xml.readElementText(QXmlStreamReader::IncludeChildElements), around});
    }
    if (xml.hasError())
        return result; // not well-formed: nothing
    result.wellFormed = true;
    const bool perMessage =
        !bodies.isEmpty() && std::all_of(bodies.cbegin(), bodies.cend(), [](const Value &v) { return v.message >= 0; });
    // The first value of each kind inside each <message>, found in one pass.
    const auto firstPerMessage = [messageCount](const QList<Value> &values) {
        QStringList first(messageCount);
        QList<bool> seen(messageCount, false);
        for (const Value &v : values) {
            if (v.message >= 0 && !seen.at(v.message)) {
                seen[v.message] = true;
                first[v.message] = v.text;
            }
        }
        return first;
    };
    QStringList numberOf, idOf, dateOf;
    if (perMessage) {
        numberOf = firstPerMessage(numbers);
        idOf = firstPerMessage(ids);
        dateOf = firstPerMessage(dates);
    }
    result.messages.reserve(bodies.size());
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        if (perMessage) {
            const int m = bodies.at(i).message;
            // A second text in one element is another message: the id names the first.
            const bool first = i == 0 || bodies.at(i - 1).message != m;
            result.messages.append({numberOf.at(m), bodies.at(i).text, first ? idOf.at(m).trimmed() : QString(),
                                    dateOf.at(m).trimmed()});
        } else {
            result.messages.append({i < numbers.size() ? numbers.at(i).text : QString(), bodies.at(i).text, {}});
        }
    }
    return result;
}

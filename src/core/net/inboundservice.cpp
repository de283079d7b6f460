#include "core/net/inboundservice.h"

#include "core/net/httptransport.h"
#include "core/text/cleantext.h"
#include "core/text/outsidexml.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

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

namespace {
const QChar Replacement(0xFFFD);

// The reply with every character XML 1.0 cannot carry replaced by U+FFFD, also one
// written as a character reference: a sender's text may hold an escape or another
// control character of the GSM alphabet, which would leave the whole list unreadable.
QString carriableReply(const QString &reply)
{
    QString out = IsXmlCarriable(reply) ? reply : QString();
    if (out.isNull()) {
        out.reserve(reply.size());
        for (qsizetype i = 0; i < reply.size();) {
            const QChar c = reply.at(i);
            if (c.isHighSurrogate() && i + 1 < reply.size() && reply.at(i + 1).isLowSurrogate()) {
                out.append(QStringView(reply).mid(i, 2));
                i += 2;
                continue;
            }
            out.append(IsXmlCarriable(QStringView(reply).mid(i, 1)) ? c : Replacement);
            ++i;
        }
    }
    if (!out.contains(QLatin1String("&#")))
        return out;
    static const QRegularExpression reference(QStringLiteral("&#(x[0-9A-Fa-f]{1,8}|[0-9]{1,10});"));
    QString result;
    qsizetype from = 0;
    auto it = reference.globalMatch(out);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString digits = m.captured(1);
        bool ok = false;
        const uint code = digits.startsWith(QLatin1Char('x')) ? digits.mid(1).toUInt(&ok, 16) : digits.toUInt(&ok, 10);
        const bool carriable = ok && (code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF)
                                      || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF));
        if (carriable)
            continue;
        result.append(QStringView(out).mid(from, m.capturedStart() - from));
        result.append(Replacement);
        from = m.capturedEnd();
    }
    if (from == 0)
        return out;
    result.append(QStringView(out).mid(from));
    return result;
}

// Reads one document of messages; false when it is not well-formed or was refused
// (`documentType`: for a document type declaration).
bool readMessages(const QString &text, QList<InboundMessageList::Message> *out, bool *documentType = nullptr,
                  const std::function<bool()> &stop = {}, bool *stopped = nullptr)
{
    QElapsedTimer sinceLook;
    sinceLook.start();
    // Each value with the <message> element it stands in (-1: none).
    struct Value
    {
        QString text;
        int message;
    };
    QList<Value> bodies, numbers, ids, dates;
    QList<int> enclosing; // the <message> elements around the current position
    int messageCount = 0;
    QXmlStreamReader reader(text);
    OutsideXml xml(reader);
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::Invalid)
            break;
        if (token == QXmlStreamReader::EndElement && reader.name() == u"message" && !enclosing.isEmpty()) {
            enclosing.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (stop && sinceLook.elapsed() >= 50) {
            sinceLook.restart();
            if (stop()) {
                *stopped = true;
                return false;
            }
        }
        const int around = enclosing.isEmpty() ? -1 : enclosing.last();
        if (reader.name() == u"message")
            enclosing.append(messageCount++);
        else if (reader.name() == u"msgbody")
            bodies.append({xml.readElementText(), around});
        else if (reader.name() == u"gsmno")
            numbers.append({xml.readElementText(), around});
        else if (reader.name() == u"id")
            ids.append({xml.readElementText(), around});
        else if (reader.name() == u"date")
            dates.append({xml.readElementText(), around});
    }
    if (xml.hasError()) {
        if (documentType)
            *documentType = xml.refusal() == OutsideXml::Refusal::DocumentType;
        return false;
    }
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
    out->reserve(out->size() + bodies.size());
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        if (perMessage) {
            const int m = bodies.at(i).message;
            // A second text in one element is another message: the id names the first.
            const bool first = i == 0 || bodies.at(i - 1).message != m;
            out->append({numberOf.at(m), bodies.at(i).text, first ? idOf.at(m).trimmed() : QString(),
                          dateOf.at(m).trimmed()});
        } else {
            out->append({i < numbers.size() ? numbers.at(i).text : QString(), bodies.at(i).text, {}, {}});
        }
    }
    return true;
}

// A list that is not well-formed as a whole, read one <message> element at a time:
// false unless it is a whole list (every element closed, nothing after the last
// but the list's end tag), so that a cut reply is never taken for a whole one.
bool readMessageByMessage(const QString &text, InboundMessageList *result)
{
    static const QRegularExpression start(QStringLiteral("<message[\\s>]"));
    static const QRegularExpression listEnd(QStringLiteral("^\\s*</[A-Za-z_][\\w.-]*>\\s*$"));
    const QString endTag = QStringLiteral("</message>");
    QList<QStringView> elements;
    qsizetype at = text.indexOf(start);
    qsizetype lastEnd = -1;
    while (at >= 0) {
        const qsizetype end = text.indexOf(endTag, at);
        if (end < 0)
            return false;
        const qsizetype next = text.indexOf(start, at + 1);
        if (next >= 0 && next < end)
            return false; // nested or unclosed: not a list read this way
        lastEnd = end + endTag.size();
        elements.append(QStringView(text).mid(at, lastEnd - at));
        at = text.indexOf(start, lastEnd);
    }
    if (elements.isEmpty() || !listEnd.match(QStringView(text).mid(lastEnd)).hasMatch())
        return false;
    for (const QStringView element : elements) {
        const QString one = element.toString();
        if (!readMessages(one, &result->messages))
            result->unreadable.append(one);
    }
    return true;
}
} // namespace

InboundMessageList InboundMessageList::parse(const QString &reply, const std::function<bool()> &stop)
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
    const QString text = carriableReply(reply);
    bool documentType = false;
    if (readMessages(text, &result.messages, &documentType, stop, &result.stopped)) {
        result.wellFormed = true;
        return result;
    }
    result.messages.clear();
    if (result.stopped)
        return result;
    if (documentType)
        return result; // entity declarations are no part of a message list: nothing of it is read
    result.wellFormed = readMessageByMessage(text, &result);
    if (!result.wellFormed) {
        result.messages.clear();
        result.unreadable.clear();
    }
    return result;
}

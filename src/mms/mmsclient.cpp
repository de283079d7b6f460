#include "mms/mmsclient.h"

#include "core/net/gatewayprotocol.h"
#include "core/text/base64.h"
#include "core/text/cleantext.h"
#include "core/text/outsidexml.h"

#include <QFileInfo>
#include <algorithm>
#include <QLoggingCategory>
#include <QVarLengthArray>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

Q_LOGGING_CATEGORY(lcMms, "textoria.mms")

namespace {
using Params = QList<QPair<QString, QString>>;

constexpr auto SoapEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr auto XsiNs = "http://www.w3.org/2001/XMLSchema-instance";
constexpr auto XsdNs = "http://www.w3.org/2001/XMLSchema";

MmsOutcome outcome(MmsOutcome::Kind kind, MmsOutcome::Delivery delivery = MmsOutcome::Delivery::Answered)
{
    MmsOutcome o;
    o.kind = kind;
    o.delivery = delivery;
    return o;
}

// Reads one XML document to its end, through OutsideXml: a DTD or deep nesting
// ends the reading as an error.
bool nextToken(OutsideXml &xml, QXmlStreamReader::TokenType &token)
{
    token = xml.readNext();
    return !xml.atEnd() && !xml.hasError();
}

// The text of the first element named `name` (local name, any namespace) of a
// whole well-formed document. *found tells a missing element from an empty one.
bool readResultText(const QByteArray &body, QStringView name, QString *text, bool *found)
{
    QXmlStreamReader r(body);
    OutsideXml xml(r);
    QXmlStreamReader::TokenType token;
    *found = false;
    while (nextToken(xml, token)) {
        if (token == QXmlStreamReader::StartElement && !*found && r.name() == name) {
            *found = true;
            *text = xml.readElementText();
        }
    }
    return !xml.hasError();
}

// The inner document of a reply, read in one pass.
struct InnerDocument
{
    bool hasStatus = false;
    QString status; // the first Status outside ReturnData/Report: the call's own
    bool hasCredit = false;
    QString credit;
    QStringList originators;
    QStringList packetIds, packetDates, packetSubjects;
    QStringList gsmNos, numberStatuses; // numberStatuses: Status under ReturnData/Report
};

bool readInner(const QString &text, InnerDocument &doc)
{
    enum Kind : quint8 { Other, ReturnData, Report };
    QXmlStreamReader r(text);
    OutsideXml xml(r);
    QXmlStreamReader::TokenType token;
    QVarLengthArray<quint8, 16> path; // the open elements above the current one
    auto leafText = [&xml] { return xml.readElementText(); };
    while (nextToken(xml, token)) {
        if (token == QXmlStreamReader::EndElement) {
            if (!path.isEmpty())
                path.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = r.name();
        // Leaf elements are read whole (their end tag included), so they never enter `path`.
        if (name == u"Status") {
            const bool perNumber = path.size() >= 2 && path.at(path.size() - 1) == Report
                                   && path.at(path.size() - 2) == ReturnData;
            if (perNumber) {
                doc.numberStatuses << leafText();
            } else if (!doc.hasStatus) {
                doc.hasStatus = true;
                doc.status = leafText();
            } else {
                leafText();
            }
        } else if (name == u"GSMNo") {
            doc.gsmNos << leafText();
        } else if (name == u"PacketID") {
            doc.packetIds << leafText();
        } else if (name == u"MDate") {
            doc.packetDates << leafText();
        } else if (name == u"Subject") {
            doc.packetSubjects << leafText();
        } else if (name == u"Originator") {
            doc.originators << leafText();
        } else if (name == u"Credit") {
            const QString credit = leafText();
            if (!doc.hasCredit) {
                doc.hasCredit = true;
                doc.credit = credit;
            }
        } else {
            path.append(name == u"ReturnData" ? ReturnData : name == u"Report" ? Report : Other);
        }
    }
    return !r.hasError();
}
} // namespace

namespace {
HttpTransport shortAnswerTransport(const ProviderSettings &settings)
{
    HttpTransport t(settings);
    t.setReplyLimits(HttpReplyLimits::shortAnswers());
    return t;
}

// Whether a request is the account call, told by the operation its SOAPAction names.
bool isAccountCall(const HttpTransport::Headers &headers)
{
    const QByteArray ending = MmsClient::operationName(MmsClient::Operation::GetUserInfo).toUtf8() + '"';
    return std::any_of(headers.cbegin(), headers.cend(), [&ending](const auto &h) {
        return h.first.compare("SOAPAction", Qt::CaseInsensitive) == 0 && h.second.endsWith(ending);
    });
}
} // namespace

// The account call answers a few values and takes the small reply bound; the
// reports may list many numbers and keep the large one.
MmsClient::MmsClient(const ProviderSettings &settings, MmsLogin login)
    : MmsClient(settings, std::move(login),
                [large = HttpTransport(settings), small = shortAnswerTransport(settings)](
                    const QUrl &url, const QByteArray &body, const QByteArray &contentType,
                    const HttpTransport::Headers &headers) {
                    return (isAccountCall(headers) ? small : large).post(url, body, contentType, headers);
                })
{
}

MmsClient::MmsClient(const ProviderSettings &settings, MmsLogin login, Poster poster)
    : m_endpoint(settings.mmsServiceUrl), m_login(std::move(login)), m_poster(std::move(poster))
{
}

QString MmsClient::operationName(Operation op)
{
    switch (op) {
    case Operation::GetUserInfo:
        return QStringLiteral("getUserInfo");
    case Operation::SendMMS:
        return QStringLiteral("SendMMS");
    case Operation::GetReport:
        return QStringLiteral("getReport");
    case Operation::GetReportDetails:
        return QStringLiteral("getReportDetails");
    }
    return {};
}

QString MmsClient::serviceNamespace(const QUrl &endpoint)
{
    // Cut in the path only: a host may itself be called "mms".
    const QString path = endpoint.path();
    const qsizetype at = path.indexOf(QLatin1String("/mms/"));
    QUrl ns;
    ns.setScheme(endpoint.scheme());
    ns.setHost(endpoint.host());
    ns.setPort(endpoint.port());
    ns.setPath(at >= 0 ? path.left(at + 5) : QStringLiteral("/mms/"));
    return ns.toString(QUrl::FullyEncoded);
}

QByteArray MmsClient::envelope(Operation op, const QString &ns, const Params &params)
{
    QString xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(false);
    w.writeStartElement(QStringLiteral("soap:Envelope"));
    // Declared by hand so that they come in this order and with these prefixes.
    w.writeAttribute(QStringLiteral("xmlns:soap"), QLatin1String(SoapEnvelopeNs));
    w.writeAttribute(QStringLiteral("xmlns:xsi"), QLatin1String(XsiNs));
    w.writeAttribute(QStringLiteral("xmlns:xsd"), QLatin1String(XsdNs));
    w.writeStartElement(QStringLiteral("soap:Body"));
    w.writeStartElement(operationName(op));
    w.writeAttribute(QStringLiteral("xmlns"), ns);
    bool written = true;
    for (const auto &[name, value] : params) {
        if (name == u"FileData") { // Base64 lines: their breaks need not arrive as written
            written = written && IsXmlCarriable(value);
            w.writeTextElement(name, value);
        } else {
            written = written && GatewayProtocol::writeTextElement(w, name, value);
        }
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    if (!written || w.hasError())
        return {}; // a value XML cannot carry: no request
    // writeStartDocument() would say "UTF-8"; the service's own form is lower case.
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>") + xml.toUtf8();
}

QString MmsClient::mmsFileName(const QString &filePath)
{
    // The extension of the file's own name: a dot in a folder name does not count.
    const QString name = QFileInfo(filePath).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot == name.size() - 1)
        return {};
    return QStringLiteral("mms") + name.mid(dot);
}

QString MmsClient::gsmNumbersDocument(const QList<MmsRecipient> &recipients)
{
    // A document of its own (a number's markup characters escaped inside it);
    // the envelope's writer escapes the whole once more, and the service reads
    // the unescaped text as that document.
    QString doc = QStringLiteral("<GSMNUMBERS>");
    for (const MmsRecipient &r : recipients) {
        if (r.durum == u"OK")
            doc += QStringLiteral("<GSM>") + r.gsmNo.toHtmlEscaped() + QStringLiteral("</GSM>");
    }
    return doc + QStringLiteral("</GSMNUMBERS>");
}

SendOutcome MmsOutcome::sendOutcome() const
{
    return SendOutcomes::ofMms(delivery == Delivery::Answered, delivery != Delivery::NeverLeft,
                               kind == Kind::Status ? &status : nullptr, httpStatus);
}

MmsOutcome MmsClient::readReply(Operation op, const QByteArray &body)
{
    using Kind = MmsOutcome::Kind;
    QString resultText;
    bool found = false;
    if (!readResultText(body, QString(operationName(op) + QStringLiteral("Result")), &resultText, &found))
        return outcome(Kind::Unreadable);
    if (!found)
        return outcome(Kind::Failed); // a SOAP fault has no result element
    if (resultText.isEmpty())
        return outcome(Kind::Unreadable);

    InnerDocument doc;
    if (!readInner(resultText, doc))
        return outcome(Kind::Unreadable);
    if (!doc.hasStatus)
        return outcome(Kind::Failed);
    if (doc.status.isEmpty())
        return outcome(Kind::Unreadable);

    MmsOutcome o = outcome(Kind::Status);
    o.status = doc.status;
    if (o.status != u"00")
        return o;
    switch (op) {
    case Operation::GetUserInfo:
        o.credit = doc.credit;
        o.originators = doc.originators;
        break;
    case Operation::SendMMS:
        break;
    case Operation::GetReport: {
        // The i-th of each list belong together; a list shorter than the ids
        // leaves a packet without its date or subject, and nothing is shown.
        const qsizetype n = doc.packetIds.size();
        if (doc.packetDates.size() < n || doc.packetSubjects.size() < n)
            return outcome(Kind::Failed);
        o.packets.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            o.packets.append({doc.packetIds.at(i), doc.packetDates.at(i), doc.packetSubjects.at(i)});
        break;
    }
    case Operation::GetReportDetails: {
        const qsizetype n = doc.gsmNos.size();
        if (doc.numberStatuses.size() < n)
            return outcome(Kind::Failed);
        o.numbers.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            o.numbers.append({doc.gsmNos.at(i), doc.numberStatuses.at(i)});
        break;
    }
    }
    return o;
}

MmsOutcome MmsClient::call(Operation op, const Params &extra) const
{
    const QString ns = serviceNamespace(m_endpoint);
    Params params{{QStringLiteral("UserName"), m_login.userName},
                  {QStringLiteral("CompanyCode"), m_login.companyCode},
                  {QStringLiteral("Password"), m_login.password}};
    params += extra;
    const QByteArray action = '"' + (ns + operationName(op)).toUtf8() + '"';
    const QByteArray request = envelope(op, ns, params);
    if (request.isEmpty()) {
        qCWarning(lcMms) << operationName(op) << "request could not be made";
        return outcome(MmsOutcome::Kind::Failed, MmsOutcome::Delivery::NeverLeft);
    }
    const HttpResult reply = m_poster(m_endpoint, request, QByteArrayLiteral("text/xml; charset=utf-8"),
                                      {{QByteArrayLiteral("SOAPAction"), action}});
    if (!reply.delivered) {
        qCDebug(lcMms) << operationName(op) << "no reply:" << reply.error;
        return outcome(MmsOutcome::Kind::Failed,
                       reply.requestSent ? MmsOutcome::Delivery::NoReply : MmsOutcome::Delivery::NeverLeft);
    }
    // A 4xx turns the request away, its body no answer of the service; but a
    // sent MMS's body is read first: its success status is the service's receipt
    // whatever the HTTP status (SendOutcomes::decide).
    if (SendOutcomes::isHttpRefusal(reply.status) && op != Operation::SendMMS) {
        MmsOutcome refused = outcome(MmsOutcome::Kind::Failed);
        refused.httpStatus = reply.status;
        refused.httpReason = reply.reason;
        return refused;
    }
    MmsOutcome read = readReply(op, reply.body);
    read.httpStatus = reply.status;
    read.httpReason = reply.reason;
    return read;
}

MmsOutcome MmsClient::getUserInfo() const
{
    return call(Operation::GetUserInfo, {});
}

MmsOutcome MmsClient::SendMMS(const QString &originator, const QString &subject, const QList<MmsRecipient> &recipients,
                              const QString &filePath, const QDateTime &sendAt) const
{
    using Kind = MmsOutcome::Kind;
    const QString fileName = mmsFileName(filePath);
    if (fileName.isEmpty())
        return outcome(Kind::NoExtension, MmsOutcome::Delivery::NeverLeft);
    // The size first, so that a file far too large is not read whole.
    const QFileInfo info(filePath);
    if (info.isFile() && info.size() > MaxFileBytes)
        return outcome(Kind::FileTooLarge, MmsOutcome::Delivery::NeverLeft);
    const QString data = info.isFile() ? FileToBase64(filePath) : QString();
    if (data.isEmpty())
        return outcome(Kind::FileUnreadable, MmsOutcome::Delivery::NeverLeft);

    return call(Operation::SendMMS, {{QStringLiteral("Originator"), originator},
                                     {QStringLiteral("Subject"), XmlCarriableText(subject)},
                                     {QStringLiteral("GSMNumbers"), gsmNumbersDocument(recipients)},
                                     {QStringLiteral("FileName"), fileName},
                                     {QStringLiteral("FileData"), data},
                                     {QStringLiteral("SDate"), sendAt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))}});
}

MmsOutcome MmsClient::getReport(const QDate &start, const QDate &end) const
{
    // Plain numbers without leading zeros: 5 March 2024 is 2024-3-5.
    const QString form = QStringLiteral("yyyy-M-d");
    return call(Operation::GetReport,
                {{QStringLiteral("SDate"), start.toString(form)}, {QStringLiteral("EDate"), end.toString(form)}});
}

MmsOutcome MmsClient::getReportDetails(const QString &packetId) const
{
    return call(Operation::GetReportDetails, {{QStringLiteral("ID"), packetId}});
}

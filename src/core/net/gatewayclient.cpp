/*
 * Holds a two-column RecordSet of text-number pairs and turns it into gateway requests.
 * addtosmsbasket cleans each pair and then tells the subclass through added(). send builds the
 * message list in a pool slot, wraps it in a send document with the action sendAction picks, and
 * posts it. It empties the basket once the request may have reached the gateway. The account and
 * report requests go through post, which records why no reply came.
 */
#include "core/net/gatewayclient.h"

#include "core/net/gatewayprotocol.h"
#include "core/text/cleantext.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcGatewayClient, "textoria.gateway")

using namespace GatewayProtocol;

GatewayClient::GatewayClient(const ProviderSettings &settings, BufferPool &buffers, Variant variant)
    : m_settings(settings), m_buffers(buffers), m_variant(std::move(variant))
{
    // Inside the constructor the virtual cleared() resolves to this class's empty version, never
    // to a subclass's.
    clearsmsbasket();
}

void GatewayClient::clearsmsbasket()
{
    // The column lengths bound what appendRow accepts: texts up to the variant's maximum, numbers
    // up to 20 characters.
    m_basket = RecordSet({{QStringLiteral("MSG"), m_variant.maxTextLength}, {QStringLiteral("GSM"), MaxNumberLength}});
    m_hasLongText = false;
    cleared();
}

bool GatewayClient::addtosmsbasket(const QString &MsgBody, const QString &gsmNo, QString *error)
{
    // What the request cannot carry is left out here, so that it is never left out silently later.
    const QString text = XmlCarriableText(MsgBody);
    if (!m_basket.appendRow({text, XmlCarriableText(gsmNo)}, error))
        return false;
    // The flag only turns on: a short text after a long one keeps the long-message action until
    // the basket is cleared.
    m_hasLongText = m_hasLongText || text.size() > ShortTextLimit;
    added(text);
    return true;
}

int GatewayClient::sendAction() const
{
    return m_hasLongText ? SendLongSms : SendSms;
}

QString GatewayClient::buildMessageList(bool *ok) const
{
    return messageList(
        m_buffers, m_basket.totalCount(),
        [this](qsizetype i) {
            // Each row is read straight from the basket's source columns, text first, then number,
            // so no separate message list is built beforehand.
            return Message{m_basket.sourceValue(int(i), 0).toString(), m_basket.sourceValue(int(i), 1).toString()};
        },
        ok);
}

QString GatewayClient::post(int action, const QString &document)
{
    HttpResult outcome;
    const QString reply = postDocument(m_variant.address, document, m_settings, nullptr, replyLimits(action), &outcome);
    // A reply, whatever it says, empties the failure text, so lastFailure describes only the
    // latest account or report request.
    m_lastFailure = outcome.delivered ? QString() : outcome.error;
    m_lastCertificateRejected = outcome.certificateRejected;
    return reply;
}

QString GatewayClient::sendsms(const QString &UserName, const QString &Password, const QString &Originator,
                               const QString &SDate)
{
    return send(UserName, Password, Originator, SDate).reply;
}

SendResult GatewayClient::send(const QString &UserName, const QString &Password, const QString &Originator,
                               const QString &SDate)
{
    // An empty basket posts nothing and returns "-2", with every other field at its default.
    if (m_basket.totalCount() == 0) {
        SendResult nothing;
        nothing.reply = QStringLiteral("-2");
        return nothing;
    }

    bool ok = false;
    const QString list = buildMessageList(&ok);
    SendResult result;
    // built starts false, so a refused buffer pool, with no post made, reads as an unmade request
    // and leaves the basket in place.
    result.built = false;
    if (ok)
        result = postSendDocument(m_variant.address,
                                  sendDocument(sendAction(), UserName, Password, list, Originator, SDate), m_settings);
    if (!result.built)
        qCWarning(lcGatewayClient) << "send request could not be made";
    // A request that may have reached the gateway is never sent again from this
    // basket. One that never left keeps it for another try, unless the variant
    // says the pairs must not outlive this send.
    if (result.delivered || result.requestSent || m_variant.emptyAfterEverySend)
        clearsmsbasket();
    return result;
}

QString GatewayClient::getinfo(const QString &UserName, const QString &Password)
{
    return post(AccountInfo, accountInfoDocument(UserName, Password));
}

QString GatewayClient::getmsgstatus(const QString &UserName, const QString &Password, const QString &MSGID)
{
    return post(PackageStatus, packageStatusDocument(PackageStatus, UserName, Password, MSGID));
}

QString GatewayClient::getmsgstatusundelivered(const QString &UserName, const QString &Password, const QString &MSGID)
{
    return post(UndeliveredStatus, packageStatusDocument(UndeliveredStatus, UserName, Password, MSGID));
}

QString GatewayClient::getmsgstatustodate(const QString &UserName, const QString &Password, const QString &FDate,
                                          const QString &LDate)
{
    return post(DateRangeStatus, dateRangeStatusDocument(UserName, Password, FDate, LDate));
}

#include "core/net/gatewayclient.h"

#include "core/net/gatewayprotocol.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcGatewayClient, "textoria.gateway")

using namespace GatewayProtocol;

GatewayClient::GatewayClient(const ProviderSettings &settings, BufferPool &buffers, Variant variant)
    : m_settings(settings), m_buffers(buffers), m_variant(std::move(variant))
{
    clearsmsbasket();
}

void GatewayClient::clearsmsbasket()
{
    m_basket = RecordSet({{QStringLiteral("MSG"), m_variant.maxTextLength}, {QStringLiteral("GSM"), MaxNumberLength}});
    m_hasLongText = false;
    cleared();
}

bool GatewayClient::addtosmsbasket(const QString &MsgBody, const QString &gsmNo, QString *error)
{
    if (!m_basket.appendRow({MsgBody, gsmNo}, error))
        return false;
    m_hasLongText = m_hasLongText || MsgBody.size() > ShortTextLimit;
    added(MsgBody);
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
            return Message{m_basket.sourceValue(int(i), 0).toString(), m_basket.sourceValue(int(i), 1).toString()};
        },
        ok);
}

QString GatewayClient::post(const QString &document, bool *delivered) const
{
    return postDocument(m_variant.address, document, m_settings, delivered);
}

QString GatewayClient::sendsms(const QString &UserName, const QString &Password, const QString &Originator,
                               const QString &SDate)
{
    return send(UserName, Password, Originator, SDate).reply;
}

SendResult GatewayClient::send(const QString &UserName, const QString &Password, const QString &Originator,
                               const QString &SDate)
{
    if (m_basket.totalCount() == 0)
        return {QStringLiteral("-2"), SendOutcome::NotTaken};

    bool ok = false;
    const QString list = buildMessageList(&ok);
    SendResult result{QStringLiteral("-1"), SendOutcome::NotTaken};
    if (ok)
        result = postSendDocument(m_variant.address,
                                  sendDocument(sendAction(), UserName, Password, list, Originator, SDate), m_settings);
    else
        qCWarning(lcGatewayClient) << "message list could not be assembled";
    // A reply is a reply even when it reads "-1": the gateway has the package.
    // Without one the basket stays for another try, unless the variant says the
    // pairs must not outlive this send.
    if (result.delivered || m_variant.emptyAfterEverySend)
        clearsmsbasket();
    return result;
}

QString GatewayClient::getinfo(const QString &UserName, const QString &Password)
{
    return post(accountInfoDocument(UserName, Password));
}

QString GatewayClient::getmsgstatus(const QString &UserName, const QString &Password, const QString &MSGID)
{
    return post(packageStatusDocument(PackageStatus, UserName, Password, MSGID));
}

QString GatewayClient::getmsgstatusundelivered(const QString &UserName, const QString &Password, const QString &MSGID)
{
    return post(packageStatusDocument(UndeliveredStatus, UserName, Password, MSGID));
}

QString GatewayClient::getmsgstatustodate(const QString &UserName, const QString &Password, const QString &FDate,
                                          const QString &LDate)
{
    return post(dateRangeStatusDocument(UserName, Password, FDate, LDate));
}

#include "core/net/gateway.h"

#include "core/net/gatewayprotocol.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcGateway, "textoria.gateway")

using namespace GatewayProtocol;

Gateway::Gateway() : Gateway(providerSettings()) {}

Gateway::Gateway(const ProviderSettings &settings) : m_settings(settings)
{
    InitBasket();
}

void Gateway::InitBasket()
{
    m_msgType = 0;
    m_hasLongText = false;
    m_basket = RecordSet({{QStringLiteral("MSG"), MaxTextLength}, {QStringLiteral("GSM"), MaxNumberLength}});
}

QString Gateway::post(const QString &document, bool *delivered) const
{
    return postDocument(m_settings.gatewayUrl, document, m_settings, delivered);
}

QString Gateway::getinfo(const QString &UserName, const QString &Password)
{
    return post(accountInfoDocument(UserName, Password));
}

void Gateway::clearsmsbasket()
{
    InitBasket();
}

bool Gateway::addtosmsbasket(const QString &MsgBody, const QString &gsmNo, QString *error)
{
    if (!m_basket.appendRow({MsgBody, gsmNo}, error))
        return false;
    const bool isLong = MsgBody.size() > ShortTextLimit;
    if (m_msgType != 2) {
        if (isLong && m_msgType == 0)
            m_msgType = 1;
        else if (!isLong && m_msgType == 1)
            m_msgType = 2;
    }
    m_hasLongText = m_hasLongText || isLong;
    return true;
}

int Gateway::sendAction() const
{
    return (m_msgType == 1 || m_hasLongText) ? SendLongSms : SendSms;
}

QString Gateway::buildMessageList(bool *ok) const
{
    const bool whole = sendAction() == SendLongSms;
    return messageList(
        m_basket.totalCount(),
        [this, whole](qsizetype i) {
            const QString text = m_basket.sourceValue(int(i), 0).toString();
            return Message{whole ? text : text.left(ShortTextLimit), m_basket.sourceValue(int(i), 1).toString()};
        },
        ok);
}

QString Gateway::sendsms(const QString &UserName, const QString &Password, const QString &Originator,
                         const QString &SDate)
{
    if (m_basket.totalCount() == 0)
        return QStringLiteral("-2");

    const int action = sendAction();
    bool ok = false;
    const QString list = buildMessageList(&ok);
    if (!ok) {
        qCWarning(lcGateway) << "message list could not be assembled";
        return QStringLiteral("-1");
    }

    bool delivered = false;
    const QString reply = post(sendDocument(action, UserName, Password, list, Originator, SDate), &delivered);
    // Without a reply the basket stays as it was, so the caller may try again.
    // A reply is a reply even when it reads "-1": the gateway has the package.
    if (delivered)
        clearsmsbasket();
    return reply;
}

QString Gateway::getmsgstatus(const QString &UserName, const QString &Password, const QString &MSGID)
{
    return post(packageStatusDocument(PackageStatus, UserName, Password, MSGID));
}

QString Gateway::getmsgstatusundelivered(const QString &UserName, const QString &Password,
                                         const QString &MSGID)
{
    return post(packageStatusDocument(UndeliveredStatus, UserName, Password, MSGID));
}

QString Gateway::getmsgstatustodate(const QString &UserName, const QString &Password, const QString &FDate,
                                    const QString &LDate)
{
    return post(dateRangeStatusDocument(UserName, Password, FDate, LDate));
}

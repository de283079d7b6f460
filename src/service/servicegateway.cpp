#include "service/servicegateway.h"

#include "core/net/gatewayprotocol.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcServiceGateway, "pellora.gateway")

using namespace GatewayProtocol;

namespace Pellora {

Gateway::Gateway(ProviderSettings settings) : m_settings(std::move(settings))
{
    InitBasket();
}

void Gateway::InitBasket()
{
    m_basket = RecordSet({{QStringLiteral("MSG"), MaxTextLength}, {QStringLiteral("GSM"), MaxNumberLength}});
}

void Gateway::clearsmsbasket()
{
    InitBasket();
}

bool Gateway::addtosmsbasket(const QString &MsgBody, const QString &GSMNo, QString *error)
{
    return m_basket.appendRow({MsgBody, GSMNo}, error);
}

QString Gateway::post(const QString &document) const
{
    return postDocument(m_settings.plainGatewayUrl, document, m_settings);
}

QString Gateway::sendsms(const QString &UserName, const QString &Password, const QString &Originator,
                         const QString &SDate)
{
    return send(UserName, Password, Originator, SDate).reply;
}

SendResult Gateway::send(const QString &UserName, const QString &Password, const QString &Originator,
                         const QString &SDate)
{
    if (m_basket.totalCount() == 0)
        return {QStringLiteral("-2"), SendOutcome::NotTaken};
    bool ok = false;
    const QString list = messageList(
        m_basket.totalCount(),
        [this](qsizetype i) {
            return Message{m_basket.sourceValue(int(i), 0).toString(), m_basket.sourceValue(int(i), 1).toString()};
        },
        &ok);
    SendResult result{QStringLiteral("-1"), SendOutcome::NotTaken};
    if (ok)
        result = postSendDocument(m_settings.plainGatewayUrl,
                                  sendDocument(SendSms, UserName, Password, list, Originator, SDate), m_settings);
    else
        qCWarning(lcServiceGateway) << "message list could not be assembled";
    clearsmsbasket();
    return result;
}

QString Gateway::getinfo(const QString &UserName, const QString &Password)
{
    return post(accountInfoDocument(UserName, Password));
}

QString Gateway::getmsgstatus(const QString &UserName, const QString &Password, const QString &MSGID)
{
    return post(packageStatusDocument(PackageStatus, UserName, Password, MSGID));
}

QString Gateway::getmsgstatusundelivered(const QString &UserName, const QString &Password, const QString &MSGID)
{
    return post(packageStatusDocument(UndeliveredStatus, UserName, Password, MSGID));
}

QString Gateway::getmsgstatustodate(const QString &UserName, const QString &Password, const QString &FDate,
                                    const QString &LDate)
{
    return post(dateRangeStatusDocument(UserName, Password, FDate, LDate));
}

QString Gateway::about()
{
    return QStringLiteral("Pellora SMS ağ geçidi istemcisi\nSürüm 1.0\nTextoria");
}

} // namespace Pellora

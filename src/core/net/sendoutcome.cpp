#include "core/net/sendoutcome.h"

#include "core/net/httptransport.h"

namespace SendOutcomes {

bool isHttpRefusal(int status)
{
    return status >= 400 && status <= 499;
}

QString httpStatusText(int status, const QString &reason)
{
    const QString code = QStringLiteral("HTTP %1").arg(status);
    return reason.isEmpty() ? code : code + QStringLiteral(": ") + reason;
}

QString httpRefusalText(int status, const QString &reason)
{
    return QStringLiteral("Servis sağlayıcı isteği reddetti (%1); mesajlar gönderilmedi.")
        .arg(httpStatusText(status, reason));
}

bool isGatewayRefusal(QStringView reply)
{
    return reply == u"01" || reply == u"02" || reply == u"03" || reply == u"04" || reply == u"05";
}

SendOutcome ofGateway(bool replied, bool requestSent, const QString &reply)
{
    if (!replied)
        return requestSent ? SendOutcome::Unknown : SendOutcome::Refused;
    if (reply.startsWith(QLatin1String("ID")))
        return SendOutcome::Taken;
    return isGatewayRefusal(reply) ? SendOutcome::Refused : SendOutcome::Unknown;
}

SendOutcome ofGateway(const HttpResult &result)
{
    const QString reply = QString::fromUtf8(result.body);
    // An error page is no answer of the gateway, whatever its body reads; a
    // package id is one, whatever the status line says. A 4xx page is the
    // provider turning the request away: nothing was sent.
    if (result.delivered && (result.status < 200 || result.status > 299) && !reply.startsWith(QLatin1String("ID")))
        return isHttpRefusal(result.status) ? SendOutcome::Refused : SendOutcome::Unknown;
    return ofGateway(result.delivered, result.requestSent, reply);
}

bool isMmsRefusal(QStringView status)
{
    return status == u"01" || status == u"02" || status == u"10" || status == u"12";
}

SendOutcome ofMms(bool replied, bool requestSent, const QString *status, int httpStatus)
{
    if (!replied)
        return requestSent ? SendOutcome::Unknown : SendOutcome::Refused;
    if (isHttpRefusal(httpStatus))
        return SendOutcome::Refused;
    if (!status)
        return SendOutcome::Unknown;
    if (*status == u"00")
        return SendOutcome::Taken;
    return isMmsRefusal(*status) ? SendOutcome::Refused : SendOutcome::Unknown;
}

} // namespace SendOutcomes

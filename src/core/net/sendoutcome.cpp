/*
 * Turns a send's reply into a SendOutcome: ofGateway and ofMms each sort the body into a ReplyForm
 * (success, explicit refusal or other) and hand it, with whether a reply came and its HTTP status,
 * to decide(), the one shared rule. The text helpers build the message the user reads for an HTTP
 * refusal.
 */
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

SendOutcome decide(bool replied, bool requestSent, int httpStatus, ReplyForm form)
{
    // Worked cases: gateway "ID42" on HTTP 409 gives Taken; "03" on 200 or on 0 gives Refused;
    // "03" on 500 gives Unknown; an empty body on 404 gives Refused.
    if (!replied)
        return requestSent ? SendOutcome::Unknown : SendOutcome::Refused;
    // The body first: the provider's number is its receipt on whatever page it
    // comes (a repeat is answered 409 with the package's id).
    if (form == ReplyForm::Success)
        return SendOutcome::Taken;
    // Checked only after the success form, so a 409 that carries the package's id stays Taken.
    if (isHttpRefusal(httpStatus))
        return SendOutcome::Refused;
    // A code on an error page is no answer of the provider's.
    const bool successStatus = httpStatus == 0 || (httpStatus >= 200 && httpStatus <= 299);
    return form == ReplyForm::Refusal && successStatus ? SendOutcome::Refused : SendOutcome::Unknown;
}

SendOutcome ofGateway(bool replied, bool requestSent, const QString &reply, int httpStatus)
{
    // Any body beginning "ID" is success; a refusal must match a code exactly, so "01 " with a
    // trailing space is Other.
    const ReplyForm form = reply.startsWith(QLatin1String("ID")) ? ReplyForm::Success
                           : isGatewayRefusal(reply)             ? ReplyForm::Refusal
                                                                 : ReplyForm::Other;
    return decide(replied, requestSent, httpStatus, form);
}

SendOutcome ofGateway(const HttpResult &result)
{
    return ofGateway(result.delivered, result.requestSent, QString::fromUtf8(result.body),
                     result.delivered ? result.status : 0);
}

bool isMmsRefusal(QStringView status)
{
    return status == u"01" || status == u"02" || status == u"10" || status == u"12";
}

SendOutcome ofMms(bool replied, bool requestSent, const QString *status, int httpStatus)
{
    // A null status is Other: with a reply it ends Unknown unless the HTTP status is 4xx.
    const ReplyForm form = !status               ? ReplyForm::Other
                           : *status == u"00"    ? ReplyForm::Success
                           : isMmsRefusal(*status) ? ReplyForm::Refusal
                                                   : ReplyForm::Other;
    return decide(replied, requestSent, httpStatus, form);
}

} // namespace SendOutcomes

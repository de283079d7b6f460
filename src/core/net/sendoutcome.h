#pragma once

#include <QString>
#include <QStringView>

struct HttpResult;

// What became of a send request, for every sender of both programs (the result
// screen, quick SMS, MMS, agenda reminders, greetings, interactive replies).
//
//   Taken   - the provider's success form: the gateway's "ID…", the MMS status "00".
//   Refused - nothing went out: the request never left this machine (or could not
//             be built), the provider answered with one of its explicit refusal
//             codes (gateway "01" .. "05"; MMS "01", "02", "10", "12"), or with an
//             HTTP 4xx status (the request was read and turned away unprocessed).
//   Unknown - everything else once the request may have reached the provider: no
//             reply, a cut reply, a time-out after sending, a 5xx (or any other
//             non-success) error page, an empty or unreadable body, a code nobody
//             listed.
//
// An unknown send may have gone out: it is recorded, said, and never sent again
// by the program on its own.
enum class SendOutcome { Taken, Refused, Unknown };

namespace SendOutcomes {

// Whether an HTTP status is the provider turning the request away (4xx).
bool isHttpRefusal(int status);
// What the user reads for such a refusal, e.g. "Servis sağlayıcı isteği reddetti
// (HTTP 413: Payload Too Large); mesajlar gönderilmedi."
QString httpRefusalText(int status, const QString &reason);
// The part in brackets: "HTTP 413: Payload Too Large" ("HTTP 413" without words).
QString httpStatusText(int status, const QString &reason);

// Whether a gateway reply is exactly one of its explicit refusal codes.
bool isGatewayRefusal(QStringView reply);
// A gateway reply's outcome; `requestSent` matters only when no reply came.
SendOutcome ofGateway(bool replied, bool requestSent, const QString &reply);
SendOutcome ofGateway(const HttpResult &result);

// Whether an MMS status is one of the service's explicit refusals.
bool isMmsRefusal(QStringView status);
// An MMS send's outcome: `status` is null when the reply held no status the
// client could read (or no reply came).
// `httpStatus` is the reply's HTTP status (0 without a reply): a 4xx is a refusal
// whatever the body holds.
SendOutcome ofMms(bool replied, bool requestSent, const QString *status, int httpStatus = 0);

} // namespace SendOutcomes

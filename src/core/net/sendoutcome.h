#pragma once

#include <QString>
#include <QStringView>

struct HttpResult;

// What became of a send request, for every sender of both programs (the result
// screen, quick SMS, MMS, agenda reminders, greetings, interactive replies).
//
//   Taken   - the provider's success form: the gateway's "ID…", the MMS status "00",
//             whatever the HTTP status (a provider answers a package it already
//             holds with 409 and its id).
//   Refused - nothing went out: the request never left this machine (or could not
//             be built), the provider answered with one of its explicit refusal
//             codes (gateway "01" .. "05"; MMS "01", "02", "10", "12"), or with an
//             HTTP 4xx status whose body is no success form (the request was read
//             and turned away unprocessed).
//   Unknown - everything else once the request may have reached the provider: no
//             reply, a cut reply, a time-out after sending, a 5xx (or any other
//             non-success) error page, an empty or unreadable body, a code nobody
//             listed.
//
// An unknown send may have gone out: it is recorded, said, and never sent again
// by the program on its own.
enum class SendOutcome { Taken, Refused, Unknown };

namespace SendOutcomes {

// What a reply's body reads as in its own protocol: its success form (the
// gateway's "ID…", the MMS status "00"), one of its explicit refusal codes, or
// anything else (an error page, empty, unreadable, a code nobody listed).
enum class ReplyForm { Success, Refusal, Other };

// The one rule every path (SMS, MMS, Pellora) decides by. No reply: unknown once
// the request may have left, refused before. The success form is taken on any
// HTTP status (the body is read first: the provider's number is its receipt).
// Else an HTTP 4xx status is refused (the request was turned away unprocessed);
// a refusal code counts on a success status only (0 when the caller knows none);
// anything else is unknown.
SendOutcome decide(bool replied, bool requestSent, int httpStatus, ReplyForm form);

// Whether an HTTP status is one the provider turns a request away with (4xx);
// a refusal only when the body is no success form (decide()).
bool isHttpRefusal(int status);
// What the user reads for such a refusal, e.g. "Servis sağlayıcı isteği reddetti
// (HTTP 413: Payload Too Large); mesajlar gönderilmedi."
QString httpRefusalText(int status, const QString &reason);
// The part in brackets: "HTTP 413: Payload Too Large" ("HTTP 413" without words).
QString httpStatusText(int status, const QString &reason);

// Whether a gateway reply is exactly one of its explicit refusal codes.
bool isGatewayRefusal(QStringView reply);
// A gateway reply's outcome by decide(); `requestSent` matters only when no
// reply came; `httpStatus` 0 when the caller knows none.
SendOutcome ofGateway(bool replied, bool requestSent, const QString &reply, int httpStatus = 0);
SendOutcome ofGateway(const HttpResult &result);

// Whether an MMS status is one of the service's explicit refusals.
bool isMmsRefusal(QStringView status);
// An MMS send's outcome by decide(): `status` is null when the reply held no
// status the client could read (or no reply came); `httpStatus` is the reply's
// HTTP status (0 without a reply).
SendOutcome ofMms(bool replied, bool requestSent, const QString *status, int httpStatus = 0);

} // namespace SendOutcomes

#pragma once

#include "core/net/gatewayprotocol.h"
#include "core/net/sendoutcome.h"
#include "core/platform/prompt.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// What a gateway reply to a send means. Accepted replies begin with "ID" (this
// case); every other code is compared whole. A send whose outcome is unknown
// (core/net/sendoutcome.h) may have gone out: it is never reported as not sent.
namespace SendReply {

// HttpRefused: the provider turned the request away with an HTTP 4xx status.
// Stopped: the user ended the wait before the request left; nothing went out.
enum class Kind { Accepted, NoConnection, Proxy, LoginRefused, NoCredit, Other, Unknown, HttpRefused, Stopped };

Kind classify(const QString &reply);
// The kind of a send's reply by its outcome: Unknown whatever the reply reads
// when the outcome is unknown, else as classify() reads the reply.
Kind classify(const QString &reply, SendOutcome outcome);
// The kind of a send as it came back: Stopped when the user stopped it before it
// left, HttpRefused for a 4xx status, else as above.
Kind classify(const GatewayProtocol::SendResult &sent);

// The warning for a send of unknown outcome (the lines of its box).
QStringList unknownLines();
// The box of a send the user stopped: before it left (nothing went), or once
// it may have left (its outcome unknown, as for a lost answer).
QStringList stoppedLines(bool mayHaveGone);
// The same for a send a run of the program left unsettled: what it was and when
// it began; `mms` names the MMS report page instead of the SMS one.
QStringList unsettledLines(const QString &msgtype, const QDateTime &moment, qint64 count, bool mms);

// How the result screen reports a reply: the overlay caption, the box (lines
// joined by CR LF, title "Uyarı") and whether the report page follows.
struct Outcome
{
    Kind kind = Kind::Other;
    QString caption;
    QStringList lines;
    Prompt::Icon icon = Prompt::Icon::Critical;
    bool toReportPage = true;
};
// `certificateFailure` (SendResult's) says why a send that never left did not.
Outcome resultScreenOutcome(const QString &reply, SendOutcome outcome, const QString &certificateFailure = {});
// The same for a send as it came back; a 4xx refusal, and a stop before the
// request left, keep the screen and its list (nothing went out, nothing was recorded).
Outcome resultScreenOutcome(const GatewayProtocol::SendResult &sent);

// The box of an accepted package whose log row could not be written.
QStringList notLoggedLines();
// The same when the package id is held to be written as soon as the file takes it.
QStringList heldLines(const QString &packageId);
// The box of a send that did not go because its trace could not be written
// first; `reason` (DbError's words) says why, when it is known.
QStringList notTracedLines(const QString &reason = QString());

// Lines joined as the boxes show them.
QString boxText(const QStringList &lines);

} // namespace SendReply

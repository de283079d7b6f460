#pragma once

#include "core/platform/prompt.h"

#include <QString>
#include <QStringList>

// What a gateway reply to a send means. Accepted replies begin with "ID" (this
// case); every other code is compared whole.
namespace SendReply {

enum class Kind { Accepted, NoConnection, Proxy, LoginRefused, NoCredit, Other };

Kind classify(const QString &reply);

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
Outcome resultScreenOutcome(const QString &reply);

// The box of an accepted package whose log row could not be written.
QStringList notLoggedLines();

// Lines joined as the boxes show them.
QString boxText(const QStringList &lines);

} // namespace SendReply

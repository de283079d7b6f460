#pragma once

#include "core/net/inboundservice.h"

#include <QString>

struct AppContext;
class QWidget;

// "Tamam" of the settings page's inbound tab, apart from its widgets: checks the
// typed account against the inbound-message service (list "REC READ") and
// stores it with the switch. Every box is shown here.
namespace InboundAccountCheck {

enum class Verdict {
    Accepted, // "ok ..." or a message list
    Refused,  // "err ..." in any letter case
    Failed,   // no reply, an empty one, a web page or anything unreadable
};
// Only a reply that the service really gave to the account accepts it.
Verdict judge(const InboundService::Reply &reply);

enum class Outcome {
    Empty,   // user name or password missing: focus to the user name
    Refused, // focus to the password
    Failed,
    Saved,
};

// An empty `typedPassword` keeps the stored password. With a `page`, the check
// runs under a wait over it that the user may stop: then nothing is stored
// (Failed) and the box says it was stopped.
Outcome save(AppContext &ctx, const QString &user, const QString &typedPassword, bool serviceOn,
             QWidget *page = nullptr);

} // namespace InboundAccountCheck

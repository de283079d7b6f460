#pragma once

#include <QString>

struct AppContext;
class QWidget;

// What "Tamam" of the login dialog does, apart from its widgets.
namespace LoginFlow {

enum class Outcome {
    EmptyUserName,   // the box to focus: user name
    EmptyPassword,
    EmptyCompany,
    Refused,         // a message was shown; the dialog stays open with the typed values
    Accepted,        // stored; the dialog closes
    SaveFailed,      // accepted by the gateway but not stored; the dialog stays open
};

// Checks the typed login with the gateway (user name "user-company"), stores it,
// and fetches the branding when the client code changed. With a `dialog`, the
// check runs under a wait over it that the user may stop: then nothing is
// stored (Refused) and the box says it was stopped.
Outcome submit(AppContext &ctx, const QString &user, const QString &password, const QString &company,
               bool remember, QWidget *dialog = nullptr);

// What the box says of a login check the user stopped.
QString stoppedText();

} // namespace LoginFlow

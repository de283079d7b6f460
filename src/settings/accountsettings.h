#pragma once

#include <QString>

struct AppContext;
class QWidget;

// "Tamam" of the settings page's account tab, apart from its widgets: checks the
// typed login with the gateway, stores it and fetches the branding of a new
// client code. Every box is shown here; the page only moves the focus and, for
// NewCompany, starts the in-process restart.
namespace AccountSettings {

enum class Outcome {
    EmptyUserName, // the box to focus: user name
    EmptyPassword,
    EmptyCompany,
    Refused,    // the gateway was not reached or refused the login; nothing stored
    Failed,     // the login could not be stored
    Saved,      // stored, same client code
    NewCompany, // stored, the client code changed: the main window must restart
};

// An empty `typedPassword` keeps the stored password: passwords are never put
// back into a box, so an untouched box means "no change". With a `page`, the
// check with the gateway runs under a wait over it that the user may stop:
// then nothing is stored (Refused) and the box says it was stopped.
Outcome save(AppContext &ctx, const QString &user, const QString &typedPassword, const QString &company,
             bool remember, QWidget *page = nullptr);

} // namespace AccountSettings

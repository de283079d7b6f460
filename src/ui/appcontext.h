#pragma once

#include <QString>

class Page;
struct AppState;
class Clock;
class Prompt;
class SecretStore;
class Shell;
struct PageStates;
struct ProviderSettings;

// Switching the main window's hosted page (the page host behind it).
class PageNavigator
{
public:
    virtual ~PageNavigator() = default;
    // Closes the shown page and shows the page registered as `pageName`.
    virtual void AttachForm(const QString &pageName) = 0;
    virtual void DetachForm() = 0;
    // The page shown now (a sending page fills the result screen it attached); null when none.
    virtual Page *attachedPage() const { return nullptr; }
};

// What every page and dialog is handed instead of reaching for globals.
struct AppContext {
    AppState *state = nullptr; // configuration record and process values
    Prompt *prompt = nullptr;
    Shell *shell = nullptr;
    SecretStore *secrets = nullptr;
    PageStates *pages = nullptr;
    const ProviderSettings *provider = nullptr;
    const Clock *clock = nullptr;
    PageNavigator *navigator = nullptr;
};

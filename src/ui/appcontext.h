#pragma once

#include <QString>

#include <functional>

class Page;
struct AppState;
class BufferPool;
class Clock;
class Prompt;
class QWidget;
class SearchWindowHost;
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
class HeldPackageIds;
struct AppContext {
    AppState *state = nullptr; // configuration record and process values
    Prompt *prompt = nullptr;
    Shell *shell = nullptr;
    SecretStore *secrets = nullptr;
    PageStates *pages = nullptr;
    const ProviderSettings *provider = nullptr;
    BufferPool *buffers = nullptr; // the request buffer pool
    QString dataFolder;            // resolved once at start (DataFolder::path())
    const Clock *clock = nullptr;
    PageNavigator *navigator = nullptr;
    SearchWindowHost *search = nullptr; // the advanced-search window (ui/searchwindow.h)
    // Package ids of taken sends whose record could not be written yet (see SendTrace).
    HeldPackageIds *heldIds = nullptr;

    // What features ask of the program that runs them; the program fills these.
    // The in-process restart after a change of client code: shows the restart
    // window, closes the shown page (the caller's handler must return at once)
    // and the main window, which sees RestartPending.
    std::function<void()> restart;
    // Ends Textoria at once, without any window's unload handling (after a restore).
    std::function<void()> endProgram;
    // Pellora's program file, for starting it again.
    QString pelloraProgram;
    // The import wizard "Dış Veri Al", shown modally over `parent`.
    std::function<void(QWidget *parent)> openImportWizard;
    // The new-group dialog (a new group, empty name), shown modally over `parent`;
    // it checks the name and inserts the group itself.
    std::function<void(QWidget *parent)> openNewGroup;
};

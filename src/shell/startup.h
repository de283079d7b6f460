#pragma once

#include "core/platform/instancelock.h"
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Prompt;
class Shell;
class SecretStore;

// Textoria's road from start to main window: one instance, the pictures folder,
// the configuration record, the check of the remembered login, the login dialog
// when needed, and the start of Pellora. Showing the main window is the caller's.
struct AppState;
class HeldPackageIds;

class Startup
{
public:
    struct Deps {
        AppState *state = nullptr;
        Prompt *prompt = nullptr;
        Shell *shell = nullptr;
        SecretStore *secrets = nullptr;
        // The gateway's account-information reply for a user name and password.
        std::function<QString(const QString &userName, const QString &password)> accountInfo;
        // Shows the login dialog modally; false when the user cancelled it.
        std::function<bool()> loginDialog;
        // The Pellora program beside Textoria.
        QString pelloraProgram;
        // The data folder (lock file, pictures), resolved once at start.
        QString dataFolder;
        // The program's held package ids; none: the start reads the file itself.
        HeldPackageIds *held = nullptr;
        // Whether the program is asked to close (a signal at log-out or shutdown):
        // the start goes no further, and what it would take and say (sends of
        // unknown outcome) is left for the next start. None: never.
        std::function<bool()> closing;
    };

    enum class Outcome {
        AlreadyRunning, // another living copy holds the lock
        LockFailed,     // the lock cannot be made (said with the reason); the program ends non-zero
        Cancelled,
        ShowMainWindow,
    };

    explicit Startup(Deps deps);
    ~Startup();

    Outcome run();
    // Lets the program's lock go (the end of a process that cannot go back to
    // its event loop; otherwise it goes with this object).
    void releaseLock();

    // Whether the start-up check sends the user to the login dialog.
    static bool needsLoginDialog(const QString &reply, const QString &saveSet);
    // Makes the pictures folder with the placeholder picture when it is missing.
    static void ensurePicturesFolder(const QString &dataFolder);
    // The start's warning when data.mdb in `dataFolder` cannot be written; none when it can.
    static std::optional<QString> readOnlyWarning(const QString &dataFolder);

private:
    // Says, once, each send a run of the program left without its outcome.
    void tellUnsettledSends();
    // What Pellora holds (its sends and polls wait), with why and what ends it.
    void tellPelloraHold();
    // Imports a kill cut short: each said once (ImportRuns).
    void tellUnsettledImports();
    bool closing() const { return m_deps.closing && m_deps.closing(); }

    Deps m_deps;
    std::unique_ptr<ProcessLock> m_instanceLock;
};

#include "core/db/database.h"
#include "core/platform/datafolder.h"
#include "core/platform/ownerfiles.h"
#include "shell/programstart.h"
#include "ui/desktopshell.h"
#include "core/net/gateway.h"
#include "shell/logindialog.h"
#include "core/net/providersettings.h"
#include "ui/qtprompt.h"
#include "ui/windowlife.h"
#include "core/platform/secretstore.h"
#include "shell/signalclose.h"
#include "shell/startup.h"
#include "core/platform/terminationwatch.h"
#include "shell/textoriaapp.h"
#include "core/platform/clock.h"
#include "shell/abruptend.h"

#include <QApplication>
#include <QDir>

int main(int argc, char **argv)
{
    ProgramStart::beforeApplication();
    // Every event a frame: no window goes while a frame of its own still runs.
    FramedApplication app(argc, argv);
    ProgramStart::application(app);
    // Log-out, shutdown and kill close the program as its window does; watched
    // from here on, so a signal during the start is heard once it can be.
    TerminationWatch termination;

    QtPrompt prompt;
    DesktopShell shell;
    // Resolved once, here: nothing else of the program reads the environment for them.
    const QString dataFolder = DataFolder::path();
    OwnerFiles::tightenDataFolder(dataFolder);
    const ProviderSettings settings = ProviderSettings::fromEnvironment();
    Db::setDatabasePath(QDir(dataFolder).filePath(QStringLiteral("data.mdb")));
    SecretStore secrets(dataFolder);
    SystemClock clock;
    AppContext ctx;
    ctx.prompt = &prompt;
    ctx.shell = &shell;
    ctx.secrets = &secrets;
    ctx.provider = &settings;
    ctx.dataFolder = dataFolder;
    ctx.clock = &clock;
    ctx.pelloraProgram = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("pellora"));
    TextoriaApp textoria(ctx);
    SignalClose signalClose(textoria);
    QObject::connect(&termination, &TerminationWatch::requested, &signalClose, &SignalClose::close);

    Startup::Deps deps;
    deps.state = textoria.context().state;
    deps.prompt = &prompt;
    deps.shell = &shell;
    deps.secrets = &secrets;
    deps.accountInfo = [&settings, &textoria](const QString &user, const QString &password) {
        return Gateway(settings, *textoria.context().buffers).getinfo(user, password);
    };
    deps.loginDialog = [&textoria] {
        frmFirstSettings dialog(textoria.context());
        return dialog.exec() == QDialog::Accepted;
    };
    deps.pelloraProgram = ctx.pelloraProgram;
    deps.dataFolder = dataFolder;
    deps.held = textoria.context().heldIds;
    deps.closing = [&signalClose] { return signalClose.requested(); };

    Startup startup(deps);
    // The X server gone (a log-out, a dropped remote session) ends the process
    // from inside Qt's display plugin, with no way back to the event loop: what
    // a signal's close does is done there, as far as it can be without one.
    const AbruptEnd abruptEnd(AbruptEnd::textoriaClosing(textoria, [&startup] { startup.releaseLock(); }));
    const Startup::Outcome started = startup.run();
    if (signalClose.requested())
        return 0;
    switch (started) {
    case Startup::Outcome::ShowMainWindow:
        break;
    case Startup::Outcome::LockFailed:
        return 2;
    case Startup::Outcome::AlreadyRunning:
    case Startup::Outcome::Cancelled:
        return 0;
    }
    textoria.quitWhenFinished();
    if (!textoria.showMainWindow() || signalClose.requested())
        return 0;
    return app.exec();
}

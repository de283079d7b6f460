#include "shell/programstart.h"

#include "core/platform/ownerfiles.h"
#include "core/platform/qttranslation.h"
#include "shell/softwaredrawing.h"

#include <QApplication>
#include <QIcon>
#include <QLoggingCategory>

static void initShellResources()
{
    // Outside any namespace, as the resource macro wants.
    Q_INIT_RESOURCE(shell);
}

namespace ProgramStart {

void beforeApplication()
{
    // Everything this program writes (data, logs, exports) is its user's alone.
    OwnerFiles::restrictNewFiles();
    // Drawn in software unless the user chose a driver; where one is chosen,
    // the embedded browser shares its OpenGL context with the widgets.
    SoftwareDrawing::chooseBeforeStart();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void application(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("Textoria"));
    installQtTurkish(app);
    // Our own diagnostics stay quiet unless QT_LOGGING_RULES asks for them.
    QLoggingCategory::setFilterRules(QStringLiteral("textoria.*.debug=false\npellora.*.debug=false"));
    QApplication::setQuitOnLastWindowClosed(false);
    initShellResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/shell/textoria.png")));
}

} // namespace ProgramStart

#include "core/platform/clock.h"
#include "service/notices.h"
#include "core/db/pellorastatus.h"
#include "service/pelloraservice.h"
#include "service/servicejobs.h"
#include "service/pellorastartup.h"

#include <QCoreApplication>
#include <QLoggingCategory>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pellora"));
    // Our own diagnostics stay quiet unless QT_LOGGING_RULES asks for them.
    QLoggingCategory::setFilterRules(QStringLiteral("textoria.*.debug=false\npellora.*.debug=false"));

    SystemClock clock;
    Notices notices(clock);
    const auto lock = PelloraLock::make();
    QString error;
    const auto outcome = PelloraStartup::run(app.arguments().mid(1), *lock,
                                             QCoreApplication::applicationFilePath(), &error);
    switch (outcome) {
    case PelloraStartup::Outcome::StopRequested:
    case PelloraStartup::Outcome::AlreadyRunning:
        return 0;
    case PelloraStartup::Outcome::Failed:
        notices.message(QStringLiteral("data.mdb: ") + error, QStringLiteral("Pellora"), Prompt::Icon::Critical,
                        Prompt::Buttons::Ok);
        return 1;
    case PelloraStartup::Outcome::Running:
        break;
    }

    ServiceJobs jobs;
    PelloraService service(clock, jobs, notices);
    QObject::connect(&service, &PelloraService::ended, &app, [] { QCoreApplication::exit(0); });
    service.start();
    return app.exec();
}

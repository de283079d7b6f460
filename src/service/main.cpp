#include "core/db/database.h"
#include "core/platform/clock.h"
#include "service/notices.h"
#include "core/db/pellorastatus.h"
#include "service/pellorastartup.h"
#include "service/pelloraservice.h"
#include "service/servicejobs.h"
#include "service/terminationwatch.h"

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
        Db::removeDbConnection();
        return 0;
    case PelloraStartup::Outcome::Failed:
        notices.message(QStringLiteral("data.mdb: ") + error, QStringLiteral("Pellora"), Prompt::Icon::Critical,
                        Prompt::Buttons::Ok);
        Db::removeDbConnection();
        return 1;
    case PelloraStartup::Outcome::LockFailed:
        // Written to stderr, and to notices.log where the folder takes it.
        notices.message(error, QStringLiteral("Pellora"), Prompt::Icon::Critical, Prompt::Buttons::Ok);
        return 2;
    case PelloraStartup::Outcome::Running:
        break;
    }

    int exitCode = 0;
    {
        ServiceJobs jobs;
        PelloraService service(clock, jobs, notices, ProviderSettings::fromEnvironment());
        QObject::connect(&service, &PelloraService::ended, &app, [] { QCoreApplication::exit(0); });
        // Log-out and kill end the service like a stop request: after the running job.
        TerminationWatch termination;
        QObject::connect(&termination, &TerminationWatch::requested, &service, &PelloraService::requestEnd);
        service.start();
        exitCode = app.exec();
    }
    Db::removeDbConnection();
    lock->unlock();
    return exitCode;
}

#include "core/platform/qttranslation.h"
#include "core/db/database.h"
#include "core/db/pellorastatus.h"
#include "core/platform/clock.h"
#include "core/platform/datafolder.h"
#include "core/platform/ownerfiles.h"
#include "service/notices.h"
#include "service/pellorastartup.h"
#include "service/pelloraservice.h"
#include "service/servicefiles.h"
#include "service/servicejobs.h"
#include "core/platform/terminationwatch.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <memory>

namespace {
// The system clock, moved to start at a chosen moment.
class ShiftedClock : public Clock
{
public:
    explicit ShiftedClock(const QDateTime &start) : m_offset(QDateTime::currentDateTime().msecsTo(start)) {}
    QDateTime now() const override { return QDateTime::currentDateTime().addMSecs(m_offset); }

private:
    qint64 m_offset;
};
} // namespace

int main(int argc, char **argv)
{
    // Everything this program writes (data, logs, exports) is its user's alone.
    OwnerFiles::restrictNewFiles();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pellora"));
    installQtTurkish(app);
    // Our own diagnostics stay quiet unless QT_LOGGING_RULES asks for them.
    QLoggingCategory::setFilterRules(QStringLiteral("textoria.*.debug=false\npellora.*.debug=false"));

    // For tests that run this program: PELLORA_TEST_SPEEDUP=n makes the three working
    // timers n times faster, PELLORA_TEST_START=yyyy-MM-ddTHH:mm:ss starts the clock
    // at that moment (it runs on at the normal pace). Nothing else reads them.
    const int speedup = qEnvironmentVariableIntValue("PELLORA_TEST_SPEEDUP");
    const QDateTime start =
        QDateTime::fromString(qEnvironmentVariable("PELLORA_TEST_START"), Qt::ISODate);
    std::unique_ptr<Clock> clock;
    if (start.isValid())
        clock = std::make_unique<ShiftedClock>(start);
    else
        clock = std::make_unique<SystemClock>();

    // Log-out and kill end the service like a stop request: after the running job.
    // Watched from the start, so a signal that comes during start-up is not lost.
    TerminationWatch termination;

    // The data folder is found once; everything after is handed its files.
    const ServiceFiles files{DataFolder::path()};
    OwnerFiles::tightenDataFolder(files.dataFolder);
    // data.mdb is Textoria's to make: Pellora never makes one, let alone a second
    // one under a running Textoria.
    Db::setDatabasePath(files.database(), Db::Creation::Never);
    Notices notices(*clock, files.noticesLog());
    const auto lock = PelloraLock::make(files.dataFolder);
    QString error;
    QString warning;
    const auto outcome = PelloraStartup::run(app.arguments().mid(1), *lock,
                                             QCoreApplication::applicationFilePath(), files.dataFolder, &error, &warning);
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
    case PelloraStartup::Outcome::Waiting:
        notices.message(QStringLiteral("data.mdb: %1 Pellora, kilit kalkana kadar bekliyor; kilit kalkınca kendiliğinden "
                                       "çalışmaya başlayacak.")
                            .arg(error),
                        QStringLiteral("Pellora"), Prompt::Icon::Warning, Prompt::Buttons::Ok);
        break;
    case PelloraStartup::Outcome::Running:
        break;
    }
    // A run that ended without letting the lock go (a kill, a crash): said once.
    if (const QString takenOver = lock->takenOver(); !takenOver.isEmpty())
        notices.message(takenOver, QStringLiteral("Pellora"), Prompt::Icon::Information, Prompt::Buttons::Ok);
    if (!warning.isEmpty())
        notices.message(warning, QStringLiteral("Pellora"), Prompt::Icon::Warning, Prompt::Buttons::Ok);

    int exitCode = 0;
    {
        ServiceJobs jobs;
        PelloraService service(*clock, jobs, notices, ProviderSettings::fromEnvironment(), files,
                               PelloraService::Intervals::spedUp(speedup));
        if (outcome == PelloraStartup::Outcome::Waiting)
            service.waitForDataFile();
        // Package ids and sends a killed run left are written and said before any job runs.
        service.settleStart();
        QObject::connect(&service, &PelloraService::ended, &app, [] { QCoreApplication::exit(0); });
        QObject::connect(&termination, &TerminationWatch::requested, &service, &PelloraService::requestEnd);
        service.start();
        exitCode = app.exec();
    }
    Db::removeDbConnection();
    lock->unlock();
    return exitCode;
}

#include "service/pellorastartup.h"

#include "service/modreg.h"
#include "core/db/pellorastatus.h"

#include <QLockFile>

namespace PelloraStartup {

bool isUninstall(const QStringList &arguments)
{
    return arguments.join(QLatin1Char(' ')).contains(QLatin1String("/Uninstall"), Qt::CaseSensitive);
}

Outcome run(const QStringList &arguments, QLockFile &lock, const QString &programPath, const QString &dataFolder,
            QString *error)
{
    // A stop request needs no lock: the running copy holds it and sees the row.
    if (isUninstall(arguments))
        return PelloraStatus::write(PelloraStatus::StopRequested, error) ? Outcome::StopRequested : Outcome::Failed;

    switch (PelloraLock::take(lock, error)) {
    case PelloraLock::Attempt::HeldElsewhere:
        return Outcome::AlreadyRunning;
    case PelloraLock::Attempt::Failed:
        return Outcome::LockFailed;
    case PelloraLock::Attempt::Taken:
        break;
    }

    if (!PelloraStatus::write(PelloraStatus::Running, error)) {
        lock.unlock();
        return Outcome::Failed;
    }
    RegisterAtLogon(programPath, LogonDataFolder(programPath, dataFolder));
    return Outcome::Running;
}

} // namespace PelloraStartup

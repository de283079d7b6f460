#include "service/pellorastartup.h"

#include "service/modreg.h"
#include "core/db/pellorastatus.h"

#include <QLockFile>

namespace PelloraStartup {

bool isUninstall(const QStringList &arguments)
{
    return arguments.join(QLatin1Char(' ')).contains(QLatin1String("/Uninstall"), Qt::CaseSensitive);
}

Outcome run(const QStringList &arguments, QLockFile &lock, const QString &programPath, QString *error)
{
    // A stop request needs no lock: the running copy holds it and sees the row.
    if (isUninstall(arguments))
        return PelloraStatus::write(PelloraStatus::StopRequested, error) ? Outcome::StopRequested : Outcome::Failed;

    if (!lock.tryLock(0))
        return Outcome::AlreadyRunning;

    if (!PelloraStatus::write(PelloraStatus::Running, error)) {
        lock.unlock();
        return Outcome::Failed;
    }
    RegisterAtLogon(programPath);
    return Outcome::Running;
}

} // namespace PelloraStartup

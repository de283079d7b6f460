#include "service/pellorastartup.h"

#include "service/modreg.h"
#include "service/noticethrottle.h"
#include "core/db/pellorastatus.h"

#include "core/platform/instancelock.h"

namespace PelloraStartup {

bool isUninstall(const QStringList &arguments)
{
    return arguments.join(QLatin1Char(' ')).contains(QLatin1String("/Uninstall"), Qt::CaseSensitive);
}

Outcome run(const QStringList &arguments, ProcessLock &lock, const QString &programPath, const QString &dataFolder,
            QString *error, QString *warning)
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

    QString why;
    const bool written = PelloraStatus::write(PelloraStatus::Running, &why);
    // Another program holding data.mdb for a while (a backup, an import, a copy)
    // is no reason to end: the service runs and writes its status when it frees.
    const bool locked = !written && NoticeThrottle::kindOf(why) == NoticeThrottle::Kind::Locked;
    if (!written && !locked) {
        if (error)
            *error = why;
        lock.unlock();
        return Outcome::Failed;
    }
    const QString notRegistered = RegisterAtLogon(programPath, LogonDataFolder(programPath, dataFolder));
    if (warning)
        *warning = notRegistered;
    if (locked && error)
        *error = why;
    return locked ? Outcome::Waiting : Outcome::Running;
}

} // namespace PelloraStartup

#pragma once

#include "core/platform/instancelock.h"
#include "core/platform/liveprocess.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// The one-row table pellorastatus: "1" while the service runs, "0" asks it to stop.
namespace PelloraStatus {

inline const QString Running = QStringLiteral("1");
inline const QString StopRequested = QStringLiteral("0");

// Writes `status` into every row on the process connection, opening it when closed.
bool write(const QString &status, QString *error = nullptr);
// The first row's status (null when it holds none); nullopt, with the reason in
// `error`, when the table has no row or the database cannot be opened or read.
std::optional<QVariant> read(QString *error = nullptr);
// What the stop watch makes of a read: stop on "0" and on anything it could not read.
bool asksToStop(const std::optional<QVariant> &status);

} // namespace PelloraStatus

// The marker by which a second start sees a running service, and for which Textoria's
// restore waits before it replaces data.mdb: a lock file in the data folder, held for
// the whole run.
namespace PelloraLock {

// The lock file in `dataFolder`.
QString path(const QString &dataFolder);
// A lock on path(): held while its holder lives, taken over once it is gone.
std::unique_ptr<ProcessLock> make(const QString &dataFolder);

// Tries the lock once (the same rules as Textoria's own lock).
using InstanceLock::Attempt;
using InstanceLock::take;

} // namespace PelloraLock

// What Pellora holds, said where the user looks: while it sends nothing and asks
// for no messages (its send journal cannot be read, so a send it names might go
// twice), it keeps the reason and the step that ends it in a small owner-only file
// of the data folder (pellora-hold.json); Textoria says it at its start and on the
// pages whose work waits (İnteraktif SMS, Otomatik Mesajlar). The file goes once
// the hold ends, and a file left by a Pellora that was killed is never said as a
// hold: the file is held under a lock of the kernel's (an open file description
// lock) by the process that keeps it, from before it is in place until the hold
// ends, and the kernel lets the lock go however that process ends. Whoever reads
// it, in whatever pid namespace or container, asks the kernel whether it is held.
// Where the folder keeps no locks (a share without its lock service), the
// process the file names (LiveProcess) decides: there a Pellora of another pid
// namespace or machine cannot be told from here, and its hold is said until it
// ends or the next start clears it.
namespace PelloraHold {

struct Hold
{
    QString reason;   // why Pellora holds, and what waits meanwhile
    QString step;     // what ends it
    QString detail;   // the whole account (the file, the system's words)
    bool isNull() const { return reason.isEmpty(); }
};

// The process that keeps a hold, by what it is (LiveProcess: its pid, start,
// boot, pid namespace and machine).
using Holder = LiveProcess::Identity;
// Whether the process `holder` names may run now: the one rule of LiveProcess.
bool alive(const Holder &holder);

QString path(const QString &dataFolder);
// Keeps `hold`, naming this process as its holder (written only when it changed).
bool hold(const QString &dataFolder, const Hold &hold, QString *error = nullptr);
// The hold has ended.
bool release(const QString &dataFolder, QString *error = nullptr);
// What Pellora holds; a null Hold when nothing, when the file is no file of ours,
// or when the process that kept it runs no more (a Pellora killed before it could
// release it: its next start clears the file). Nothing is locked by reading.
Hold read(const QString &dataFolder);
// The words of a page's banner (short), and of Textoria's start (whole).
QString bannerText(const Hold &hold);
QString startText(const Hold &hold);

} // namespace PelloraHold

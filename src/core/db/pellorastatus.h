#pragma once

#include "core/platform/instancelock.h"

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

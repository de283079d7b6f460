#include "core/db/pellorastatus.h"

#include "core/db/database.h"
#include "core/platform/datafolder.h"
#include "core/db/sqlutil.h"

namespace PelloraStatus {

bool write(const QString &status, QString *error)
{
    if (!Db::OpenDatabase(error))
        return false;
    return Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = ?"), {status}, error);
}

std::optional<QVariant> read()
{
    if (!Db::OpenDatabase())
        return std::nullopt;
    const auto rows = Sql::rows(Db::DbConnection(), QStringLiteral("SELECT status FROM pellorastatus LIMIT 1"));
    if (!rows || rows->isEmpty() || rows->first().isEmpty())
        return std::nullopt;
    return rows->first().first();
}

bool asksToStop(const std::optional<QVariant> &status)
{
    if (!status)
        return true;
    return !status->isNull() && status->toString() == StopRequested;
}

} // namespace PelloraStatus

namespace PelloraLock {

QString path()
{
    return DataFolder::filePath(QStringLiteral("pellora.lock"));
}

std::unique_ptr<QLockFile> make()
{
    auto lock = std::make_unique<QLockFile>(path());
    lock->setStaleLockTime(0);
    return lock;
}

} // namespace PelloraLock

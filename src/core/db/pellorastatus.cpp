#include "core/db/pellorastatus.h"

#include "core/db/database.h"
#include "core/db/sqlutil.h"

#include <QDir>
#include <QFileInfo>

namespace PelloraStatus {

bool write(const QString &status, QString *error)
{
    if (!Db::OpenDatabase(error))
        return false;
    return Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = ?"), {status}, error);
}

std::optional<QVariant> read(QString *error)
{
    if (!Db::OpenDatabase(error))
        return std::nullopt;
    const auto rows =
        Sql::rows(Db::DbConnection(), QStringLiteral("SELECT status FROM pellorastatus LIMIT 1"), {}, error);
    if (!rows)
        return std::nullopt;
    if (rows->isEmpty() || rows->first().isEmpty()) {
        if (error)
            *error = QStringLiteral("pellorastatus tablosunda satır yok.");
        return std::nullopt;
    }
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

QString path(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("pellora.lock"));
}

std::unique_ptr<ProcessLock> make(const QString &dataFolder)
{
    return std::make_unique<ProcessLock>(path(dataFolder));
}

} // namespace PelloraLock

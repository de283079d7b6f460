#include "core/db/pellorastatus.h"

#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/platform/atomicfile.h"
#include "core/platform/chosenfile.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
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

namespace PelloraHold {

namespace {
constexpr qint64 MaxFileBytes = 64 * 1024;

QByteArray bytesOf(const Hold &h)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("reason"), h.reason},
                                     {QStringLiteral("step"), h.step},
                                     {QStringLiteral("detail"), h.detail}})
        .toJson(QJsonDocument::Compact);
}
} // namespace

QString path(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("pellora-hold.json"));
}

Hold read(const QString &dataFolder)
{
    const ChosenFile::Kept kept = ChosenFile::readKept(path(dataFolder), MaxFileBytes);
    if (!kept.read())
        return {};
    const QJsonObject o = QJsonDocument::fromJson(kept.bytes).object();
    return {o.value(QLatin1String("reason")).toString(), o.value(QLatin1String("step")).toString(),
            o.value(QLatin1String("detail")).toString()};
}

bool hold(const QString &dataFolder, const Hold &held, QString *error)
{
    const ChosenFile::Kept kept = ChosenFile::readKept(path(dataFolder), MaxFileBytes);
    const QByteArray bytes = bytesOf(held);
    if (kept.read() && kept.bytes == bytes)
        return true;
    return AtomicFile::write(path(dataFolder), bytes, error, AtomicFile::Access::OwnerOnly);
}

bool release(const QString &dataFolder, QString *error)
{
    const QFileInfo info(path(dataFolder));
    if (!info.exists() && !info.isSymLink())
        return true;
    return AtomicFile::remove(path(dataFolder), error);
}

QString bannerText(const Hold &hold)
{
    if (hold.isNull())
        return {};
    return QStringLiteral("Pellora bekliyor: %1 %2").arg(hold.reason, hold.step);
}

QString startText(const Hold &hold)
{
    if (hold.isNull())
        return {};
    return QStringLiteral("Pellora bekliyor: %1\n\n%2\n\n%3").arg(hold.reason, hold.step, hold.detail).trimmed();
}

} // namespace PelloraHold

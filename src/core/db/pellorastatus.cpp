#include "core/db/pellorastatus.h"

#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/platform/atomicfile.h"
#include "core/platform/chosenfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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

QByteArray bytesOf(const Hold &h, const Holder &holder)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("reason"), h.reason},
                                     {QStringLiteral("step"), h.step},
                                     {QStringLiteral("detail"), h.detail},
                                     {QStringLiteral("pid"), holder.pid},
                                     {QStringLiteral("start"), holder.start},
                                     {QStringLiteral("boot"), holder.boot}})
        .toJson(QJsonDocument::Compact);
}

QByteArray smallFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(4096);
}

QString bootId()
{
    return QString::fromLatin1(smallFile(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed());
}
} // namespace

Holder holderOf(qint64 pid)
{
    if (pid <= 0)
        return {};
    // "pid (name) state ppid ...": the name may hold blanks and brackets, so the
    // fields are counted from the last ')'; the start is field 22.
    const QByteArray stat = smallFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    constexpr qsizetype State = 0, Start = 22 - 3;
    if (fields.size() <= Start)
        return {};
    // Killed, its parent not having taken its end yet: it runs no more.
    if (fields.at(State) == "Z" || fields.at(State) == "X" || fields.at(State) == "x")
        return {};
    return {pid, QString::fromLatin1(fields.at(Start)), bootId()};
}

Holder self()
{
    return holderOf(QCoreApplication::applicationPid());
}

bool alive(const Holder &holder)
{
    if (holder.isNull())
        return false;
    const Holder now = holderOf(holder.pid);
    return !now.isNull() && now.start == holder.start && now.boot == holder.boot;
}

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
    // A hold whose keeper cannot be shown to run (one that names none included) is
    // no hold: Pellora clears it at its next start.
    if (!alive({o.value(QLatin1String("pid")).toInteger(), o.value(QLatin1String("start")).toString(),
                o.value(QLatin1String("boot")).toString()}))
        return {};
    return {o.value(QLatin1String("reason")).toString(), o.value(QLatin1String("step")).toString(),
            o.value(QLatin1String("detail")).toString()};
}

bool hold(const QString &dataFolder, const Hold &held, QString *error)
{
    const ChosenFile::Kept kept = ChosenFile::readKept(path(dataFolder), MaxFileBytes);
    const QByteArray bytes = bytesOf(held, self());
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

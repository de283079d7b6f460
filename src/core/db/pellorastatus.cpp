#include "core/db/pellorastatus.h"

#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/platform/atomicfile.h"
#include "core/platform/chosenfile.h"

#include "core/platform/filereason.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QScopeGuard>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

QByteArray bytesOf(const Hold &h, const Holder &holder, bool locked)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("reason"), h.reason},
                                     {QStringLiteral("step"), h.step},
                                     {QStringLiteral("detail"), h.detail},
                                     {QStringLiteral("pid"), holder.pid},
                                     {QStringLiteral("start"), holder.start},
                                     {QStringLiteral("boot"), holder.boot},
                                     {QStringLiteral("pidSpace"), holder.pidSpace},
                                     {QStringLiteral("host"), holder.host},
                                     {QStringLiteral("locked"), locked}})
        .toJson(QJsonDocument::Compact);
}

// The whole file as the handle `fd` reads it (a regular file of at most
// MaxFileBytes), or nothing.
std::optional<QByteArray> readAll(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > MaxFileBytes)
        return std::nullopt;
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    const ssize_t n = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
    if (n < 0)
        return std::nullopt;
    bytes.resize(n);
    return bytes;
}

// Whether some handle holds a lock on the file of `fd` (nullopt: the folder keeps no locks).
std::optional<bool> lockedByAnother(int fd)
{
    struct flock probe = {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0)
        return std::nullopt;
    return probe.l_type != F_UNLCK;
}

// The handles by which this process keeps its holds locked, by file.
QHash<QString, int> &keptHandles()
{
    static QHash<QString, int> handles;
    return handles;
}

void letGo(const QString &file)
{
    const int fd = keptHandles().take(file);
    if (fd > 0)
        ::close(fd);
}

// Whether the handle `fd` is of the file now under the name `file`.
bool isNamed(int fd, const QString &file)
{
    struct stat opened, named;
    return fd >= 0 && ::fstat(fd, &opened) == 0 && ::stat(QFile::encodeName(file).constData(), &named) == 0
           && opened.st_ino == named.st_ino && opened.st_dev == named.st_dev;
}

// Whether this process keeps the lock of the file now under `file`.
bool keeps(const QString &file)
{
    return isNamed(keptHandles().value(file, -1), file);
}
} // namespace

bool alive(const Holder &holder)
{
    return LiveProcess::mayLive(holder);
}

QString path(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("pellora-hold.json"));
}

Hold read(const QString &dataFolder)
{
    const QString file = path(dataFolder);
    // A keeper whose hold changes puts the new file in place, then lets the old one
    // go: one found let go that is no longer under the name is read again.
    for (int tries = 0; tries < 20; ++tries) {
        // Read, and asked for its lock, through one handle: the file under the name now.
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return {};
        const auto guard = qScopeGuard([fd] { ::close(fd); });
        const std::optional<QByteArray> bytes = readAll(fd);
        if (!bytes)
            return {};
        const QJsonObject o = QJsonDocument::fromJson(*bytes).object();
        const Holder holder{o.value(QLatin1String("pid")).toInteger(), o.value(QLatin1String("start")).toString(),
                            o.value(QLatin1String("boot")).toString(), o.value(QLatin1String("pidSpace")).toString(),
                            o.value(QLatin1String("host")).toString()};
        // Kept under a lock: the kernel says whether its keeper still runs, wherever
        // it runs. A file whose keeper could not lock it (or an earlier version's) is
        // told by the process it names. A hold whose keeper cannot be shown to run
        // (one that names none included) is no hold: Pellora clears it at its next start.
        const std::optional<bool> locked =
            o.value(QLatin1String("locked")).toBool() ? lockedByAnother(fd) : std::optional<bool>();
        if (locked && !*locked && !isNamed(fd, file))
            continue;
        if ((locked && !*locked) || !alive(holder))
            return {};
        return {o.value(QLatin1String("reason")).toString(), o.value(QLatin1String("step")).toString(),
                o.value(QLatin1String("detail")).toString()};
    }
    return {};
}

bool hold(const QString &dataFolder, const Hold &held, QString *error)
{
    const QString file = path(dataFolder);
    const Holder me = LiveProcess::self();
    // Written only when it changed (or its lock was lost): where the folder keeps
    // no locks, the file this process wrote unlocked is its hold as it stands.
    const ChosenFile::Kept kept = ChosenFile::readKept(file, MaxFileBytes);
    if (kept.read() && kept.bytes == bytesOf(held, me, keeps(file)))
        return true;
    // Locked before it is in place and kept locked through a handle of its own,
    // so the file under the name is never one its living keeper does not hold.
    int handle = -1;
    const bool written = AtomicFile::writeWith(
        file,
        [&](int fd) {
            struct flock whole = {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            const bool locked = ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
            const QByteArray bytes = bytesOf(held, me, locked);
            if (!FileReason::writeAll(fd, bytes.constData(), bytes.size()))
                return errno;
            if (locked)
                handle = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            return 0;
        },
        error, AtomicFile::Access::OwnerOnly);
    if (!written) {
        if (handle >= 0)
            ::close(handle);
        return false;
    }
    // The file it replaced (this process's earlier hold) is no longer kept.
    letGo(file);
    if (handle >= 0)
        keptHandles().insert(file, handle);
    return true;
}

bool release(const QString &dataFolder, QString *error)
{
    const QString file = path(dataFolder);
    // Removed first, then let go: a reader never finds it unheld while this process holds.
    const QFileInfo info(file);
    const bool removed = (!info.exists() && !info.isSymLink()) || AtomicFile::remove(file, error);
    if (removed)
        letGo(file);
    return removed;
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

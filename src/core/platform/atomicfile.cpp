#include "core/platform/atomicfile.h"

#include "core/platform/chosenfile.h"
#include "core/platform/filereason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {

namespace {

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// fsync(2) of what `path` names, opened with `flags`.
bool sync(const QString &path, int flags, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return fail(error, FileReason::of(errno));
    const int failure = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return failure == 0 || fail(error, FileReason::of(failure));
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

bool rename(const QString &from, const QString &to, QString *error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return fail(error, FileReason::of(errno));
    return syncFolder(folderOf(to), error);
}

// Gives `fd`, the file that is to become `target`, the permissions (and, where
// this process may, the owner) the file at `target` has; a new file is its
// owner's only, as everything these programs make (OwnerFiles), whatever the
// umask it was started with. 0 or the system's error number.
int takeOver(int fd, const QByteArray &target, Access access)
{
    struct stat old;
    const bool replacing = ::stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode);
    if (replacing && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
        // Only root may give a file away; anyone else makes it their own.
        [[maybe_unused]] const int given = ::fchown(fd, old.st_uid, old.st_gid);
    }
    mode_t mode = replacing ? old.st_mode & 07777 : 0600;
    if (access == Access::OwnerOnly)
        mode &= 0700;
    return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

// A temporary file beside `path` (beside the file a link names), filled by `fill`
// (which returns 0 or the system's error number, -1 when it set *error itself),
// then put in its place.
bool writeThrough(const QString &given, const std::function<int(int fd, QString *error)> &fill, QString *error,
                  Access access = Access::Kept)
{
    const QString path = targetOf(given, error);
    if (path.isEmpty())
        return false;
    const QFileInfo target(path);
    const QByteArray targetName = QFile::encodeName(path);
    QByteArray name = QFile::encodeName(
        QDir(target.absolutePath()).filePath(QLatin1Char('.') + target.fileName() + QStringLiteral(".XXXXXX")));
    // mkostemp makes it 0600: nobody else ever reads a part of it.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(error, FileReason::of(errno));
    int failure = fill(fd, error);
    // A full disk may show itself only when the data goes to it.
    if (failure == 0 && ::fsync(fd) != 0)
        failure = errno;
    if (failure == 0)
        failure = takeOver(fd, targetName, access);
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && std::rename(name.constData(), targetName.constData()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(name.constData());
        if (failure > 0 && error)
            *error = FileReason::of(failure);
        return false;
    }
    return syncFolder(target.absolutePath(), error);
}

// Whether what `given` leads to through a link is a device, a pipe or a socket
// (a link to /dev/null, to a pipe of another program): nothing of ours is kept
// in it, and it is never ours to remove or rename.
bool linkLeadsToSpecial(const QString &given, const QString &target)
{
    if (!QFileInfo(given).isSymLink())
        return false;
    struct stat info;
    return ::lstat(QFile::encodeName(target).constData(), &info) == 0 && !S_ISREG(info.st_mode)
           && !S_ISDIR(info.st_mode);
}

} // namespace

QString targetOf(const QString &path, QString *error)
{
    // Walked as the system walks it: a link's relative target is read from the
    // folder the link really is in (its own folder's links followed first), so
    // "../x" through a linked folder names the file a read through it reads.
    QByteArray current = QFile::encodeName(path);
    if (!current.startsWith('/'))
        current = QFile::encodeName(QDir::currentPath()) + '/' + current;
    // As many links as the system itself follows before it says "a loop".
    for (int depth = 0; depth <= 40; ++depth) {
        const qsizetype slash = current.lastIndexOf('/');
        const QByteArray parent = slash == 0 ? QByteArray("/") : current.left(slash);
        const QByteArray name = current.mid(slash + 1);
        char real[PATH_MAX];
        // A folder that is not there stays as named: the write then says so.
        QByteArray folder = ::realpath(parent.constData(), real) ? QByteArray(real) : parent;
        if (!folder.endsWith('/'))
            folder += '/';
        const QByteArray here = folder + name;
        struct stat info;
        if (::lstat(here.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return QFile::decodeName(here);
        char link[PATH_MAX];
        const ssize_t n = ::readlink(here.constData(), link, sizeof link);
        if (n < 0 || n >= ssize_t(sizeof link)) {
            fail(error, FileReason::of(n < 0 ? errno : ENAMETOOLONG));
            return {};
        }
        const QByteArray to(link, n);
        current = to.startsWith('/') ? to : folder + to;
    }
    fail(error, FileReason::of(ELOOP));
    return {};
}

bool write(const QString &path, const QByteArray &bytes, QString *error, Access access)
{
    return writeThrough(
        path, [&](int fd, QString *) { return FileReason::writeAll(fd, bytes.constData(), bytes.size()) ? 0 : errno; },
        error, access);
}

bool writeWith(const QString &path, const std::function<int(int fd)> &fill, QString *error, Access access)
{
    return writeThrough(path, [&](int fd, QString *) { return fill(fd); }, error, access);
}

bool append(const QString &given, const QByteArray &bytes, QString *error)
{
    const QString path = targetOf(given, error);
    if (path.isEmpty())
        return false;
    // Links were followed above: one put in its place since is not.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? write(path, bytes, error) : fail(error, FileReason::of(errno));
    int failure = FileReason::writeAll(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    return failure == 0 || fail(error, FileReason::of(failure));
}

bool copy(const QString &from, const QString &to, QString *error)
{
    return copy(from, to, error, {});
}

bool copy(const QString &from, const QString &to, QString *error, const std::function<bool(qint64 copied)> &goOn)
{
    QFile source;
    if (!ChosenFile::open(source, from, error))
        return false;
    return writeThrough(
        to,
        [&](int fd, QString *why) {
            constexpr qint64 blockSize = 1 << 20;
            QByteArray block(blockSize, Qt::Uninitialized);
            qint64 copied = 0;
            for (;;) {
                const qint64 n = source.read(block.data(), block.size());
                if (n < 0) {
                    if (why)
                        *why = source.errorString();
                    return -1;
                }
                if (n == 0)
                    return 0;
                if (!FileReason::writeAll(fd, block.constData(), n))
                    return errno;
                copied += n;
                if (goOn) {
                    // The block before this one goes to the disk now: the sync at
                    // the end has at most two blocks left to write.
                    if (copied > blockSize)
                        ::sync_file_range(fd, copied - n - blockSize, blockSize,
                                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE
                                              | SYNC_FILE_RANGE_WAIT_AFTER);
                    if (!goOn(copied)) {
                        if (why)
                            why->clear();
                        return -1;
                    }
                }
            }
        },
        error);
}

bool replace(const QString &from, const QString &given, QString *error)
{
    const QString to = targetOf(given, error);
    if (to.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(error, FileReason::of(errno));
    int failure = ::fsync(fd) == 0 ? 0 : errno;
    if (failure == 0)
        failure = takeOver(fd, QFile::encodeName(to), Access::Kept);
    ::close(fd);
    if (failure != 0)
        return fail(error, FileReason::of(failure));
    return rename(from, to, error);
}

bool remove(const QString &given, QString *error)
{
    // What a link leads to is what goes: the link stays (a later write puts a
    // new file where it leads), nothing of what was removed stays behind it.
    const QString path = targetOf(given, error);
    if (path.isEmpty())
        return false;
    // A link to a device or a pipe holds nothing to remove: both stay.
    if (linkLeadsToSpecial(given, path))
        return true;
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        if (errno == ENOENT)
            return true;
        return fail(error, FileReason::of(errno));
    }
    return syncFolder(folderOf(path), error);
}

QString moveAside(const QString &given, const QString &stamp, QString *error)
{
    // Moved aside where a link leads, beside what it names, so that what could
    // not be read is kept there and the link's next write makes a new file.
    const QString path = targetOf(given, error);
    if (path.isEmpty())
        return {};
    const auto asideOf = [&stamp](const QString &named) {
        QString aside = named + QStringLiteral(".okunamayan-") + stamp;
        for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
            aside = named + QStringLiteral(".okunamayan-%1-%2").arg(stamp).arg(n);
        return aside;
    };
    const bool special = linkLeadsToSpecial(given, path);
    if (!special) {
        const QString aside = asideOf(path);
        if (rename(path, aside, error))
            return aside;
    }
    // What a link leads to that cannot be moved where it is (a file of the system,
    // a folder the user may not change) or is never moved (a device, a pipe):
    // the link itself goes aside, still naming
    // it, so that nothing of it is lost and the name is free for a new file.
    struct stat info;
    const QString link = QFileInfo(given).absoluteFilePath();
    if (!QFileInfo(link).isSymLink() || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    const QString linkAside = asideOf(link);
    return rename(link, linkAside, error) ? linkAside : QString();
}

bool syncFolder(const QString &folder, QString *error)
{
    return sync(folder, O_RDONLY | O_DIRECTORY, error);
}

} // namespace AtomicFile

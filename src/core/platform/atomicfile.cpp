#include "core/platform/atomicfile.h"

#include "core/platform/chosenfile.h"
#include "core/platform/filereason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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

// A temporary file beside `path`, filled by `fill` (which returns 0 or the
// system's error number, -1 when it set *error itself), then put in its place.
bool writeThrough(const QString &path, const std::function<int(int fd, QString *error)> &fill, QString *error)
{
    const QFileInfo target(path);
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
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && std::rename(name.constData(), QFile::encodeName(path).constData()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(name.constData());
        if (failure > 0 && error)
            *error = FileReason::of(failure);
        return false;
    }
    return syncFolder(target.absolutePath(), error);
}

} // namespace

bool write(const QString &path, const QByteArray &bytes, QString *error)
{
    return writeThrough(
        path, [&](int fd, QString *) { return FileReason::writeAll(fd, bytes.constData(), bytes.size()) ? 0 : errno; }, error);
}

bool append(const QString &path, const QByteArray &bytes, QString *error)
{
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
    QFile source;
    if (!ChosenFile::open(source, from, error))
        return false;
    return writeThrough(
        to,
        [&](int fd, QString *why) {
            QByteArray block(1 << 20, Qt::Uninitialized);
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
            }
        },
        error);
}

bool replace(const QString &from, const QString &to, QString *error)
{
    return sync(from, O_RDONLY | O_NONBLOCK, error) && rename(from, to, error);
}

bool remove(const QString &path, QString *error)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        if (errno == ENOENT)
            return true;
        return fail(error, FileReason::of(errno));
    }
    return syncFolder(folderOf(path), error);
}

QString moveAside(const QString &path, const QString &stamp, QString *error)
{
    QString aside = path + QStringLiteral(".okunamayan-") + stamp;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = path + QStringLiteral(".okunamayan-%1-%2").arg(stamp).arg(n);
    return rename(path, aside, error) ? aside : QString();
}

bool syncFolder(const QString &folder, QString *error)
{
    return sync(folder, O_RDONLY | O_DIRECTORY, error);
}

} // namespace AtomicFile

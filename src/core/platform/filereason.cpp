/*
 * Turns system error numbers into a sentence in the program's words followed by the system's
 * strerror text, writes a buffer whole through a descriptor, and tests whether a file can be made
 * and written in a place by making, syncing and removing one.
 */
#include "core/platform/filereason.h"


#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace FileReason {

namespace {

// Any number not listed gets the general "could not be written" sentence; of() still adds the
// system's own words.
QString sentenceOf(int errnum)
{
    switch (errnum) {
    case ENOSPC:
        return QStringLiteral("Diskte yer kalmadı.");
    case EDQUOT:
        return QStringLiteral("Disk kotası doldu.");
    case EFBIG:
        return QStringLiteral("Dosya, sistemin izin verdiği boyu aşıyor.");
    case EROFS:
        return QStringLiteral("Dosya salt okunur bir yerde; yazılamıyor.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Yazma izni yok.");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("Klasör bulunamadı.");
    case EIO:
        return QStringLiteral("Disk okunurken ya da yazılırken hata oluştu.");
    default:
        return QStringLiteral("Dosya yazılamadı.");
    }
}


} // namespace

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

QString of(int errnum)
{
    return sentenceOf(errnum) + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(errnum)) + QLatin1Char(')');
}

int probeWrite(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL leaves any file already at path untouched; the open's errno, such as EEXIST, is
    // returned.
    if (fd < 0)
        return errno;
    // The first failing step's errno is kept, from writeAll or fsync; an error from close counts
    // only when nothing failed before, and the file is unlinked whatever happened.
    int failure = writeAll(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    ::unlink(name.constData());
    return failure;
}

} // namespace FileReason

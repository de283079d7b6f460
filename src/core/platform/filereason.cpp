#include "core/platform/filereason.h"

#include "core/platform/chosenfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace FileReason {

namespace {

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

int openNew(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

} // namespace

QString of(int errnum)
{
    return sentenceOf(errnum) + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(errnum)) + QLatin1Char(')');
}

bool copyFile(const QString &from, const QString &to, QString *error)
{
    QFile source;
    if (!ChosenFile::open(source, from, error))
        return false;
    const int fd = openNew(to);
    if (fd < 0) {
        if (error)
            *error = of(errno);
        return false;
    }
    QByteArray block(1 << 20, Qt::Uninitialized);
    int failure = 0;
    for (;;) {
        const qint64 n = source.read(block.data(), block.size());
        if (n < 0) {
            if (error)
                *error = source.errorString();
            failure = -1;
            break;
        }
        if (n == 0)
            break;
        if (!writeAll(fd, block.constData(), n)) {
            failure = errno;
            break;
        }
    }
    // A full disk may show itself only when the data goes to it.
    if (failure == 0 && ::fsync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure != 0) {
        if (failure > 0 && error)
            *error = of(failure);
        QFile::remove(to);
        return false;
    }
    return true;
}

int probeWrite(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    int failure = writeAll(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    ::unlink(name.constData());
    return failure;
}

} // namespace FileReason

#include "core/platform/instancelock.h"

#include "core/platform/filereason.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Why the lock file cannot be made or written, by the system's error number.
QString systemReason(int failure)
{
    switch (failure) {
    case EROFS:
        return QStringLiteral("Veri klasörü salt okunur bir yerde; dosya yazılamıyor.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Veri klasörüne yazma izni yok.");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("Veri klasörü bulunamadı.");
    case EISDIR:
        return QStringLiteral("Bu adda bir klasör var.");
    default:
        return FileReason::of(failure);
    }
}

// What the lock file says of its holder, as QLockFile writes it.
QByteArray contents()
{
    const QString program = QCoreApplication::instance()
                                ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                                : QString();
    return QByteArray::number(qint64(::getpid())) + '\n' + program.toUtf8() + '\n'
           + QSysInfo::machineHostName().toUtf8() + '\n';
}

// What a file no living process holds said, in words: why it was left.
QString leftBehind(const QByteArray &old)
{
    if (old.isEmpty())
        return QStringLiteral("dosya boştu");
    const QList<QByteArray> lines = old.split('\n');
    bool isNumber = false;
    const qint64 pid = lines.first().trimmed().toLongLong(&isNumber);
    if (!isNumber || pid <= 0 || lines.size() < 3)
        return QStringLiteral("dosya bir kilit olarak okunamıyordu");
    return QStringLiteral("dosyadaki %1 numaralı süreç artık kilidi tutmuyor").arg(pid);
}

} // namespace

ProcessLock::ProcessLock(QString path) : m_path(std::move(path)) {}

ProcessLock::~ProcessLock()
{
    unlock();
}

InstanceLock::Attempt ProcessLock::take(QString *error)
{
    using InstanceLock::Attempt;
    if (m_fd >= 0)
        return Attempt::Taken;
    m_takenOver.clear();
    const QByteArray name = QFile::encodeName(m_path);
    const auto failed = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("Kilit dosyası oluşturulamıyor: %1\n%2")
                         .arg(QDir::toNativeSeparators(QFileInfo(m_path).absoluteFilePath()), reason);
        return Attempt::Failed;
    };
    bool unreadable = false;
    // A holder that lets the lock go removes the file first: one opened before
    // that is no lock any more, and the open is made again.
    for (int round = 0; round < 100; ++round) {
        bool made = true;
        int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno == EEXIST) {
            made = false;
            // A pipe in its place must not stop the start in open().
            fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0 && errno == ENOENT)
                continue; // let go between the two opens
            if (fd < 0 && errno == EACCES) {
                // Ours but closed even to us (a chmod, a copy): opened to us again
                // and taken over like any file no living copy holds.
                struct stat info;
                if (::lstat(name.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
                    && ::chmod(name.constData(), 0600) == 0) {
                    unreadable = true;
                    fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
                } else {
                    errno = EACCES;
                }
            }
        }
        if (fd < 0) {
            const int failure = errno;
            if (QFileInfo(m_path).isDir())
                return failed(QStringLiteral("Bu adda bir klasör var."));
            if (failure == ELOOP)
                return failed(QStringLiteral("Bu adda bir bağlantı (symlink) var; kilit olarak kullanılamaz."));
            return failed(systemReason(failure));
        }
        struct stat opened;
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            return failed(QStringLiteral("Bu adda dosya olmayan bir şey (bir boru ya da aygıt) var."));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int failure = errno;
            ::close(fd);
            if (failure == EWOULDBLOCK || failure == EINTR)
                return Attempt::HeldElsewhere;
            return failed(FileReason::of(failure));
        }
        struct stat named;
        if (::stat(name.constData(), &named) != 0 || named.st_ino != opened.st_ino || named.st_dev != opened.st_dev) {
            ::close(fd);
            continue;
        }
        // Ours now: no living process held it.
        QByteArray old;
        if (!made) {
            old.resize(4096);
            const ssize_t n = ::pread(fd, old.data(), size_t(old.size()), 0);
            old.resize(n > 0 ? n : 0);
        }
        const QByteArray mine = contents();
        int failure = 0;
        if (::ftruncate(fd, 0) != 0 || !FileReason::writeAll(fd, mine.constData(), mine.size()) || ::fsync(fd) != 0)
            failure = errno;
        if (failure != 0) {
            // A lock whose holder it cannot name is left to nobody.
            ::unlink(name.constData());
            ::close(fd);
            return failed(systemReason(failure));
        }
        m_fd = fd;
        if (!made) {
            m_takenOver = QStringLiteral("Önceki bir çalışmadan kalan kilit dosyası (%1) çalışan bir programa ait "
                                         "değildi (%2); program düzgün kapanmamış olabilir. Kilit devralındı.")
                              .arg(QDir::toNativeSeparators(QFileInfo(m_path).absoluteFilePath()),
                                   unreadable ? QStringLiteral("dosya okunamıyordu") : leftBehind(old));
        }
        return Attempt::Taken;
    }
    return failed(QStringLiteral("Kilit alınamadı."));
}

bool ProcessLock::tryLock(int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (take() == InstanceLock::Attempt::Taken)
            return true;
        if (waitMs <= 0 || deadline.hasExpired())
            return false;
        QThread::msleep(qMin<qint64>(50, qMax<qint64>(1, deadline.remainingTime())));
    }
}

void ProcessLock::unlock()
{
    if (m_fd < 0)
        return;
    // Removed while still held, so a start that opens it now finds the name gone
    // or a new file, never this one free.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

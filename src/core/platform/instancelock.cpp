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
#include <optional>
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

// Whether some process holds a lock (flock or fcntl, of any user) on the file
// with inode `inode`, as the system lists them; nullopt when the list cannot be
// read. Matched by inode alone: a file of another filesystem with the same number
// only makes the answer "held", never lets a held lock be taken.
std::optional<bool> lockedByAnyone(ino_t inode)
{
    QFile list(QStringLiteral("/proc/locks"));
    if (!list.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray suffix = ':' + QByteArray::number(quint64(inode));
    for (const QByteArray &line : list.readAll().split('\n')) {
        // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:567 0 EOF"
        for (const QByteArray &field : line.simplified().split(' ')) {
            if (field.count(':') == 2 && field.endsWith(suffix))
                return true;
        }
    }
    return false;
}

// Whether the process a lock file names (pid, program, host as contents()
// writes them) may still run: on another machine it cannot be told, so yes.
bool holderMayLive(const QByteArray &old)
{
    const QList<QByteArray> lines = old.split('\n');
    bool isNumber = false;
    const qint64 pid = lines.first().trimmed().toLongLong(&isNumber);
    if (!isNumber || pid <= 0 || lines.size() < 3)
        return false;
    const QByteArray host = lines.at(2).trimmed();
    if (!host.isEmpty() && host != QSysInfo::machineHostName().toUtf8())
        return true;
    return pid != ::getpid() && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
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
    std::optional<QByteArray> leftOver; // what a file that was its own lock said, removed
    std::optional<uid_t> foreignOwner; // the owner of a file no process held, removed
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
                } else if (S_ISREG(info.st_mode) && info.st_uid != ::geteuid()) {
                    // Another user's (a run as root): its lock cannot be tried
                    // through the file, but the system says whether one is held.
                    const std::optional<bool> held = lockedByAnyone(info.st_ino);
                    if (held && *held)
                        return Attempt::HeldElsewhere;
                    if (held && ::unlink(name.constData()) == 0) {
                        foreignOwner = info.st_uid;
                        continue;
                    }
                    return failed(QStringLiteral("Kilit dosyası başka bir kullanıcıya ait ve açılamıyor; o "
                                                 "kullanıcının programı çalışmıyorsa dosyayı silin."));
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
            if (failure == EWOULDBLOCK || failure == EINTR) {
                ::close(fd);
                return Attempt::HeldElsewhere;
            }
            // A folder where the system keeps no locks (a network share without
            // its lock service): the file itself is the lock, as it always was.
            // One this start made is its own; one found names its holder, and a
            // holder that may still run keeps it.
            if (!made) {
                QByteArray found;
                for (int look = 0; look < 5; ++look) {
                    found.resize(4096);
                    const ssize_t n = ::pread(fd, found.data(), size_t(found.size()), 0);
                    found.resize(n > 0 ? n : 0);
                    if (!found.isEmpty())
                        break;
                    QThread::msleep(40); // a copy that has just made it writes it now
                }
                ::close(fd);
                if (holderMayLive(found))
                    return Attempt::HeldElsewhere;
                if (::unlink(name.constData()) != 0 && errno != ENOENT)
                    return failed(systemReason(errno));
                leftOver = found;
                continue;
            }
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
        if (!made || leftOver || foreignOwner) {
            QString why;
            if (foreignOwner)
                why = QStringLiteral("dosya %1 numaralı kullanıcıya aitti ve hiçbir süreç onu tutmuyordu")
                          .arg(*foreignOwner);
            else if (unreadable)
                why = QStringLiteral("dosya okunamıyordu");
            else
                why = leftBehind(leftOver ? *leftOver : old);
            m_takenOver = QStringLiteral("Önceki bir çalışmadan kalan kilit dosyası (%1) çalışan bir programa ait "
                                         "değildi (%2); program düzgün kapanmamış olabilir. Kilit devralındı.")
                              .arg(QDir::toNativeSeparators(QFileInfo(m_path).absoluteFilePath()), why);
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

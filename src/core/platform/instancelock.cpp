#include "core/platform/instancelock.h"

#include "core/platform/filereason.h"
#include "core/platform/liveprocess.h"

#include <QCoreApplication>
#include <QDateTime>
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

// What the lock file says of its holder, as QLockFile writes it (pid, program,
// host, machine id, boot id), then what else tells the process apart
// (LiveProcess): its start and the pid namespace its pid counts in.
QByteArray contents()
{
    const QString program = QCoreApplication::instance()
                                ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                                : QString();
    const LiveProcess::Identity me = LiveProcess::self();
    return QByteArray::number(me.pid) + '\n' + program.toUtf8() + '\n' + me.host.toUtf8() + '\n'
           + QSysInfo::machineUniqueId() + '\n' + me.boot.toLatin1() + '\n' + me.start.toLatin1() + '\n'
           + me.pidSpace.toLatin1() + '\n';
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

// Whether another process that a lock file names (as contents() writes it; an
// earlier version's file names pid, program and host alone) may still run, by
// the one rule of LiveProcess: on another machine or in another pid namespace
// it cannot be told, so yes.
bool holderMayLive(const QByteArray &old)
{
    const QList<QByteArray> lines = old.split('\n');
    bool isNumber = false;
    const qint64 pid = lines.first().trimmed().toLongLong(&isNumber);
    if (!isNumber || pid <= 0 || lines.size() < 3)
        return false;
    const auto line = [&](int i) { return i < lines.size() ? QString::fromUtf8(lines.at(i).trimmed()) : QString(); };
    const LiveProcess::Identity holder{pid, line(5), line(4), line(6), line(2)};
    const LiveProcess::Identity me = LiveProcess::self();
    // This very process wrote it (another lock of its own on the file): no other holder.
    if (holder.pid == me.pid && (holder.pidSpace.isEmpty() || holder.pidSpace == me.pidSpace)
        && (holder.host.isEmpty() || holder.host == me.host))
        return false;
    return LiveProcess::mayLive(holder);
}

} // namespace

ProcessLock::ProcessLock(QString path) : m_path(std::move(path)) {}

ProcessLock::~ProcessLock()
{
    unlock();
}

// What was found in the lock's place and taken over, said once the lock is held.
struct ProcessLock::Found
{
    bool unreadable = false;             // ours, but closed even to us (a chmod, a copy)
    std::optional<QByteArray> leftOver;  // what a file that was its own lock said, removed
    std::optional<uid_t> foreignOwner;   // the owner of a file no process held, removed
};

InstanceLock::Attempt ProcessLock::failed(const QString &reason, QString *error) const
{
    if (error)
        *error = QStringLiteral("Kilit dosyası oluşturulamıyor: %1\n%2")
                     .arg(QDir::toNativeSeparators(QFileInfo(m_path).absoluteFilePath()), reason);
    return InstanceLock::Attempt::Failed;
}

InstanceLock::Attempt ProcessLock::take(QString *error)
{
    using InstanceLock::Attempt;
    if (m_fd >= 0)
        return Attempt::Taken;
    m_takenOver.clear();
    Found found;
    // A holder that lets the lock go removes the file first: one opened before
    // that is no lock any more, and the open is made again.
    for (int round = 0; round < 100; ++round) {
        Opened opened;
        Attempt result = Attempt::Failed;
        const Step step = openFile(&opened, found, &result, error);
        if (step == Step::Done)
            return result;
        if (step == Step::Again || hold(opened, found, &result, error) == Step::Again)
            continue;
        return result;
    }
    return failed(QStringLiteral("Kilit alınamadı."), error);
}

ProcessLock::Step ProcessLock::makeFile(Opened *opened, InstanceLock::Attempt *result, QString *error)
{
    // Written whole under a name of its own, then linked into place: a lock file
    // under the lock's name always names its holder, so a start that finds it
    // never takes a fresh one for one left empty by a kill.
    const QByteArray name = QFile::encodeName(m_path);
    const QByteArray temp = name + ".yeni-" + QByteArray::number(qint64(::getpid())) + '-'
                            + QByteArray::number(quint64(reinterpret_cast<quintptr>(this)), 16);
    int fd = ::open(temp.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
        const QByteArray mine = contents();
        const bool written = FileReason::writeAll(fd, mine.constData(), mine.size()) && ::fsync(fd) == 0;
        const int linked = written ? ::link(temp.constData(), name.constData()) : -1;
        const int failure = written ? errno : EIO;
        ::unlink(temp.constData());
        if (linked == 0) {
            *opened = {fd, true, true};
            return Step::Go;
        }
        ::close(fd);
        if (written && failure == EEXIST)
            return Step::Exists;
        // A folder without hard links (some shares): made under its name, as before.
        if (written && failure != EPERM && failure != EOPNOTSUPP && failure != ENOSYS && failure != EMLINK) {
            *result = failed(systemReason(failure), error);
            return Step::Done;
        }
    }
    fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
        *opened = {fd, true};
        return Step::Go;
    }
    if (errno == EEXIST)
        return Step::Exists;
    const int failure = errno;
    if (QFileInfo(m_path).isDir())
        *result = failed(QStringLiteral("Bu adda bir klasör var."), error);
    else if (failure == ELOOP)
        *result = failed(QStringLiteral("Bu adda bir bağlantı (symlink) var; kilit olarak kullanılamaz."), error);
    else
        *result = failed(systemReason(failure), error);
    return Step::Done;
}

ProcessLock::Step ProcessLock::openFile(Opened *opened, Found &found, InstanceLock::Attempt *result, QString *error)
{
    const Step made = makeFile(opened, result, error);
    if (made != Step::Exists)
        return made;
    const QByteArray name = QFile::encodeName(m_path);
    // A pipe in its place must not stop the start in open().
    int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT)
        return Step::Again; // let go between the two opens
    if (fd < 0 && errno == EACCES) {
        struct stat info;
        if (::lstat(name.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
            && ::chmod(name.constData(), 0600) == 0) {
            // Ours but closed even to us (a chmod, a copy): opened to us again
            // and taken over like any file no living copy holds.
            found.unreadable = true;
            fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        } else if (S_ISREG(info.st_mode) && info.st_uid != ::geteuid()) {
            // Another user's (a run as root): its lock cannot be tried through
            // the file, but the system says whether one is held.
            const std::optional<bool> held = lockedByAnyone(info.st_ino);
            if (held && *held) {
                *result = InstanceLock::Attempt::HeldElsewhere;
                return Step::Done;
            }
            if (held && ::unlink(name.constData()) == 0) {
                found.foreignOwner = info.st_uid;
                return Step::Again;
            }
            *result = failed(QStringLiteral("Kilit dosyası başka bir kullanıcıya ait ve açılamıyor; o kullanıcının "
                                            "programı çalışmıyorsa dosyayı silin."),
                             error);
            return Step::Done;
        } else {
            errno = EACCES;
        }
    }
    if (fd < 0) {
        const int failure = errno;
        if (QFileInfo(m_path).isDir())
            *result = failed(QStringLiteral("Bu adda bir klasör var."), error);
        else if (failure == ELOOP)
            *result = failed(QStringLiteral("Bu adda bir bağlantı (symlink) var; kilit olarak kullanılamaz."), error);
        else
            *result = failed(systemReason(failure), error);
        return Step::Done;
    }
    *opened = {fd, false};
    return Step::Go;
}

std::optional<bool> ProcessLock::removeLeftBehind(const QByteArray &seen, QString *error)
{
    // One start at a time takes a file over (the guard, made only where none is):
    // under it nobody else removes the file, and nobody makes one while it is
    // there, so the file under the name is the one found, or gone. Its holder
    // written anew is no holder that died: it is left.
    const QByteArray name = QFile::encodeName(m_path);
    const QByteArray guard = name + ".devir";
    const int g = ::open(guard.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (g < 0) {
        if (errno != EEXIST) {
            failed(systemReason(errno), error);
            return std::nullopt;
        }
        // Another start takes it over now; a guard whose taker died is removed.
        // (One left empty by a kill before it was written, after a while.)
        QFile other(QFile::decodeName(guard));
        if (other.open(QIODevice::ReadOnly)) {
            const QByteArray holder = other.read(4096);
            const bool emptyAndOld =
                holder.isEmpty() && QFileInfo(other).lastModified().secsTo(QDateTime::currentDateTime()) > 5;
            if ((holder.count('\n') >= 3 && !holderMayLive(holder)) || emptyAndOld)
                ::unlink(guard.constData());
        }
        QThread::usleep(500);
        return false;
    }
    const QByteArray mine = contents();
    const bool named = FileReason::writeAll(g, mine.constData(), mine.size());
    ::close(g);
    bool removed = false;
    int failure = 0;
    if (named) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        QByteArray bytes(4096, '\0');
        const ssize_t n = fd >= 0 ? ::pread(fd, bytes.data(), size_t(bytes.size()), 0) : -1;
        if (fd >= 0)
            ::close(fd);
        bytes.resize(n > 0 ? n : 0);
        if (fd >= 0 && bytes == seen && !holderMayLive(bytes)) {
            removed = ::unlink(name.constData()) == 0 || errno == ENOENT;
            failure = removed ? 0 : errno;
        }
    }
    ::unlink(guard.constData());
    if (failure != 0) {
        failed(systemReason(failure), error);
        return std::nullopt;
    }
    return removed;
}

ProcessLock::Step ProcessLock::withoutLocks(const Opened &opened, Found &found, InstanceLock::Attempt *result,
                                            QString *error)
{
    // A folder where the system keeps no locks (a network share without its lock
    // service): the file itself is the lock, as it always was. One this start
    // made is its own; one found names its holder, and a holder that may still
    // run keeps it.
    if (opened.made)
        return Step::Go;
    QByteArray seen;
    for (int look = 0; look < 5; ++look) {
        seen.resize(4096);
        const ssize_t n = ::pread(opened.fd, seen.data(), size_t(seen.size()), 0);
        seen.resize(n > 0 ? n : 0);
        if (!seen.isEmpty())
            break;
        QThread::msleep(40); // one an earlier version has just made is written now
    }
    ::close(opened.fd);
    if (holderMayLive(seen)) {
        *result = InstanceLock::Attempt::HeldElsewhere;
        return Step::Done;
    }
    const std::optional<bool> removed = removeLeftBehind(seen, error);
    if (!removed) {
        *result = InstanceLock::Attempt::Failed;
        return Step::Done;
    }
    if (*removed)
        found.leftOver = seen;
    return Step::Again;
}

ProcessLock::Step ProcessLock::hold(const Opened &opened, Found &found, InstanceLock::Attempt *result,
                                    QString *error)
{
    using InstanceLock::Attempt;
    const QByteArray name = QFile::encodeName(m_path);
    const int fd = opened.fd;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *result = failed(QStringLiteral("Bu adda dosya olmayan bir şey (bir boru ya da aygıt) var."), error);
        return Step::Done;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int failure = errno;
        if (failure == EWOULDBLOCK || failure == EINTR) {
            ::close(fd);
            *result = Attempt::HeldElsewhere;
            return Step::Done;
        }
        const Step step = withoutLocks(opened, found, result, error);
        if (step != Step::Go)
            return step;
    }
    struct stat named;
    if (::stat(name.constData(), &named) != 0 || named.st_ino != info.st_ino || named.st_dev != info.st_dev) {
        ::close(fd);
        return Step::Again;
    }
    // Ours now: no living process held it.
    QByteArray old;
    if (!opened.made) {
        old.resize(4096);
        const ssize_t n = ::pread(fd, old.data(), size_t(old.size()), 0);
        old.resize(n > 0 ? n : 0);
    }
    // One made whole already names this process: never emptied, even for a moment,
    // where another start could read it.
    const QByteArray mine = contents();
    int failure = 0;
    if (!opened.named
        && (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0
            || !FileReason::writeAll(fd, mine.constData(), mine.size()) || ::fsync(fd) != 0))
        failure = errno;
    if (failure != 0) {
        // A lock whose holder it cannot name is left to nobody.
        ::unlink(name.constData());
        ::close(fd);
        *result = failed(systemReason(failure), error);
        return Step::Done;
    }
    m_fd = fd;
    if (!opened.made || found.leftOver || found.foreignOwner) {
        QString why;
        if (found.foreignOwner)
            why = QStringLiteral("dosya %1 numaralı kullanıcıya aitti ve hiçbir süreç onu tutmuyordu")
                      .arg(*found.foreignOwner);
        else if (found.unreadable)
            why = QStringLiteral("dosya okunamıyordu");
        else
            why = leftBehind(found.leftOver ? *found.leftOver : old);
        m_takenOver = QStringLiteral("Önceki bir çalışmadan kalan kilit dosyası (%1) çalışan bir programa ait "
                                     "değildi (%2); program düzgün kapanmamış olabilir. Kilit devralındı.")
                          .arg(QDir::toNativeSeparators(QFileInfo(m_path).absoluteFilePath()), why);
    }
    *result = Attempt::Taken;
    return Step::Done;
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

#include "core/platform/instancelock.h"

#include "core/platform/filereason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace InstanceLock {

namespace {
// Why the lock file cannot be made: QLockFile keeps the system's reason to itself,
// so the file is made and written once more here the way it makes it (its pid,
// program and host name: a full disk takes the file but not its contents).
QString systemReason(const QString &path)
{
    const int failure = FileReason::probeWrite(path, QByteArray(128, ' '));
    if (failure == 0)
        return QStringLiteral("Dosya oluşturulamadı.");
    switch (failure) {
    case EROFS:
        return QStringLiteral("Veri klasörü salt okunur bir yerde; dosya yazılamıyor.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Veri klasörüne yazma izni yok.");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("Veri klasörü bulunamadı.");
    default:
        return FileReason::of(failure);
    }
}
} // namespace

Attempt take(QLockFile &lock, QString *error)
{
    if (lock.tryLock(0))
        return Attempt::Taken;
    const QFileInfo file(lock.fileName());
    QString reason;
    switch (lock.error()) {
    case QLockFile::LockFailedError:
        // Qt says the same when something that is no lock file stands in the way.
        if (file.isFile()) {
            // A copy that has just made the file may not have written it yet.
            for (int attempt = 0; attempt < 5; ++attempt) {
                if (lock.getLockInfo(nullptr, nullptr, nullptr))
                    return Attempt::HeldElsewhere;
                QThread::msleep(40);
                if (lock.tryLock(0))
                    return Attempt::Taken;
            }
            reason = QStringLiteral("Dosya bir kilit olarak okunamıyor; program çalışmıyorsa dosyayı silin.");
        } else if (file.isDir()) {
            reason = QStringLiteral("Bu adda bir klasör var.");
        } else {
            reason = QStringLiteral("Kilit alınamadı.");
        }
        break;
    case QLockFile::PermissionError:
    case QLockFile::NoError:
    case QLockFile::UnknownError:
        reason = systemReason(file.absoluteFilePath());
        break;
    }
    if (error)
        *error = QStringLiteral("Kilit dosyası oluşturulamıyor: %1\n%2")
                     .arg(QDir::toNativeSeparators(file.absoluteFilePath()), reason);
    return Attempt::Failed;
}

} // namespace InstanceLock

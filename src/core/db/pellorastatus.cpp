#include "core/db/pellorastatus.h"

#include "core/db/database.h"
#include "core/db/sqlutil.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace PelloraStatus {

bool write(const QString &status, QString *error)
{
    if (!Db::OpenDatabase(error))
        return false;
    return Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = ?"), {status}, error);
}

std::optional<QVariant> read()
{
    if (!Db::OpenDatabase())
        return std::nullopt;
    const auto rows = Sql::rows(Db::DbConnection(), QStringLiteral("SELECT status FROM pellorastatus LIMIT 1"));
    if (!rows || rows->isEmpty() || rows->first().isEmpty())
        return std::nullopt;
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

std::unique_ptr<QLockFile> make(const QString &dataFolder)
{
    auto lock = std::make_unique<QLockFile>(path(dataFolder));
    lock->setStaleLockTime(0);
    return lock;
}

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
            reason = QStringLiteral("Dosya bir kilit olarak okunamıyor; Pellora çalışmıyorsa dosyayı silin.");
        } else if (file.isDir()) {
            reason = QStringLiteral("Bu adda bir klasör var.");
        } else {
            reason = QStringLiteral("Kilit alınamadı.");
        }
        break;
    case QLockFile::PermissionError:
        reason = QStringLiteral("Veri klasörüne yazma izni yok.");
        break;
    case QLockFile::NoError:
    case QLockFile::UnknownError:
        reason = QDir(file.path()).exists() ? QStringLiteral("Dosya oluşturulamadı.")
                                            : QStringLiteral("Veri klasörü bulunamadı.");
        break;
    }
    if (error)
        *error = QStringLiteral("Kilit dosyası oluşturulamıyor: %1\n%2")
                     .arg(QDir::toNativeSeparators(file.absoluteFilePath()), reason);
    return Attempt::Failed;
}

} // namespace PelloraLock

/*
 * Keeps the user's files readable by their owner alone: restrictNewFiles sets a 077 umask for
 * files made from now on, tighten strips group and other bits from one existing file, and
 * tightenDataFolder runs tighten over a fixed list of names in one folder.
 */
#include "core/platform/ownerfiles.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace OwnerFiles {

void restrictNewFiles()
{
    ::umask(077);
}

void tighten(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    // Missing, non-regular, another user's or already closed files are skipped; otherwise only the
    // owner bits stay, so 0644 becomes 0600.
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
        || (info.st_mode & 077) == 0)
        return;
    ::chmod(name.constData(), info.st_mode & 0700);
}

void tightenDataFolder(const QString &folder)
{
    const QDir dir(folder);
    for (const char *name : {"data.mdb", "data.mdb-wal", "data.mdb-shm", "data.mdb.bak", "data.mdb.restore-status",
                             "notices.log", "pellora-inbound.spool", "secrets.json", "textoria.lock", "pellora.lock",
                             "pellora-sent-journal.db", "pellora-sent-journal.jsonl", "pellora-inbound.marks",
                             "pellora-inbound.marks-copy", "pellora-held-package-ids.json",
                             "held-package-ids.json"})
        tighten(dir.filePath(QLatin1String(name)));
}

} // namespace OwnerFiles

#include "core/platform/ownerfiles.h"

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
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
        || (info.st_mode & 077) == 0)
        return;
    ::chmod(name.constData(), info.st_mode & 0700);
}

} // namespace OwnerFiles

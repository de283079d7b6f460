#include "core/platform/chosenfile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ChosenFile {

namespace {

Kind kindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return Kind::Regular;
    if (S_ISDIR(mode))
        return Kind::Folder;
    if (S_ISFIFO(mode))
        return Kind::Pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return Kind::Device;
    if (S_ISSOCK(mode))
        return Kind::Socket;
    return Kind::Other;
}

QString openFailure(const QString &path, int error)
{
    if (const Kind kind = kindOfError(error); kind != Kind::Other)
        return refusalFor(kind, path);
    return QStringLiteral("\"%1\" dosyası açılamadı.").arg(path);
}

} // namespace

Kind kindOfError(int error)
{
    if (error == EACCES || error == EPERM)
        return Kind::NoPermission;
    if (error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG || error == ELOOP)
        return Kind::Missing;
    return Kind::Other;
}

Kind kindOf(const QString &path)
{
    struct stat info;
    if (path.isEmpty())
        return Kind::Missing;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        const Kind kind = kindOfError(errno);
        return kind == Kind::NoPermission ? kind : Kind::Missing;
    }
    return kindOfMode(info.st_mode);
}

QString refusalFor(Kind kind, const QString &path)
{
    QString what;
    switch (kind) {
    case Kind::Regular:
        return {};
    case Kind::Missing:
        return QStringLiteral("\"%1\" dosyası bulunamadı.").arg(path);
    case Kind::NoPermission:
        return QStringLiteral("\"%1\" dosyasını okuma izniniz yok. Dosyanın ya da bulunduğu klasörün "
                              "izinlerini kontrol edip tekrar deneyiniz.")
            .arg(path);
    case Kind::Folder:
        what = QStringLiteral("bir klasör");
        break;
    case Kind::Pipe:
        what = QStringLiteral("adlandırılmış bir boru (FIFO)");
        break;
    case Kind::Device:
        what = QStringLiteral("bir aygıt");
        break;
    case Kind::Socket:
        what = QStringLiteral("bir soket");
        break;
    case Kind::Other:
        what = QStringLiteral("özel bir dosya");
        break;
    }
    return QStringLiteral("\"%1\" normal bir dosya değil, %2. Yalnızca normal dosyalar açılabilir.").arg(path, what);
}

QString refusal(const QString &path)
{
    return refusalFor(kindOf(path), path);
}

QString refusalOfExisting(const QString &path)
{
    const Kind kind = kindOf(path);
    return kind == Kind::Missing ? QString() : refusalFor(kind, path);
}

bool open(QFile &file, const QString &path, QString *why)
{
    const auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    if (const Kind kind = kindOf(path); kind != Kind::Regular)
        return fail(refusalFor(kind, path));
    // O_NONBLOCK: should the path have become a pipe since the look above, the
    // open returns at once instead of waiting for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(openFailure(path, errno));
    struct stat info;
    const bool known = ::fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        const Kind kind = known ? kindOfMode(info.st_mode) : Kind::Other;
        ::close(fd);
        return fail(refusalFor(kind, path));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.close();
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(openFailure(path, EIO));
    }
    return true;
}

} // namespace ChosenFile

/*
 * Sorts a path by what stat reports, opens only regular files, read-only and without blocking, and
 * turns each refusal or failure into a sentence naming the path. openRegular is the shared way in
 * for open() and readKept(). It looks up the kind first, opens with O_NONBLOCK, checks the kind
 * again with fstat on the opened descriptor, and only then clears O_NONBLOCK. open() hands that
 * descriptor to a QFile, while readKept() reads it itself up to a byte cap and sorts the result
 * into an Outcome.
 */
#include "core/platform/chosenfile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ChosenFile {

namespace {

// Anything that is not a regular file, folder, pipe, character or block device, or socket is
// Other.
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

// Errors kindOfError recognises (permission, missing) get the refusal for that kind; any other
// errno gets a plain "could not be opened" sentence without the system's words.
QString openFailure(const QString &path, int error)
{
    if (const Kind kind = kindOfError(error); kind != Kind::Other)
        return refusalFor(kind, path);
    return QStringLiteral("\"%1\" dosyası açılamadı.").arg(path);
}

// Unlike openFailure, this adds the system's strerror text; EISDIR, which read() gives on a
// folder, is worded as the folder refusal.
QString readFailure(const QString &path, int error)
{
    if (error == EACCES || error == EPERM)
        return refusalFor(Kind::NoPermission, path);
    if (error == EISDIR)
        return refusalFor(Kind::Folder, path);
    const QString system = QString::fromLocal8Bit(std::strerror(error));
    if (error == EIO)
        return QStringLiteral("\"%1\" dosyası okunurken disk hatası oluştu (%2).").arg(path, system);
    return QStringLiteral("\"%1\" dosyası okunamadı (%2).").arg(path, system);
}

// The descriptor of `path` opened read-only when it is a regular file, never
// waiting on it; -1 with the reason in *why and its kind in *kind otherwise.
int openRegular(const QString &path, QString *why, Kind *kind)
{
    *kind = kindOf(path);
    if (*kind != Kind::Regular) {
        *why = refusalFor(*kind, path);
        return -1;
    }
    // O_NONBLOCK: should the path have become a pipe since the look above, the
    // open returns at once instead of waiting for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        *kind = kindOfError(error);
        *why = openFailure(path, error);
        return -1;
    }
    // fstat on the descriptor checks the very file that was opened, so a path swapped for
    // something else after kindOf is still refused; a failed fstat counts as Other.
    struct stat info;
    const bool known = ::fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        *kind = known ? kindOfMode(info.st_mode) : Kind::Other;
        ::close(fd);
        *why = refusalFor(*kind, path);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

// ENOTDIR, ENAMETOOLONG and ELOOP also count as Missing: the path leads to no file at all.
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
    // An empty path is Missing without asking the system.
    if (path.isEmpty())
        return Kind::Missing;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        const Kind kind = kindOfError(errno);
        // Any failed stat other than a permission error is reported as Missing here, even an errno
        // kindOfError calls Other.
        return kind == Kind::NoPermission ? kind : Kind::Missing;
    }
    return kindOfMode(info.st_mode);
}

QString refusalFor(Kind kind, const QString &path)
{
    QString what;
    switch (kind) {
    case Kind::Regular:
        // A regular file has no refusal: the empty text.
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
    // A missing path gives the empty text so the caller's own wording for a missing file is used.
    return kind == Kind::Missing ? QString() : refusalFor(kind, path);
}

bool open(QFile &file, const QString &path, QString *why)
{
    QString reason;
    Kind kind = Kind::Other;
    const int fd = openRegular(path, &reason, &kind);
    if (fd >= 0) {
        // Closes whatever the QFile had open before it takes the new descriptor; with
        // AutoCloseHandle the QFile closes that descriptor when it is closed or destroyed.
        file.close();
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return true;
        ::close(fd);
        // QFile would not take the descriptor: it is closed here and the failure is worded as an
        // I/O error.
        reason = openFailure(path, EIO);
    }
    if (why)
        *why = reason;
    return false;
}

Kept readKept(const QString &path, qint64 maxBytes)
{
    Kept out;
    Kind kind = Kind::Other;
    const int fd = openRegular(path, &out.why, &kind);
    if (fd < 0) {
        // Nothing there is no error for a kept file: the outcome stays Missing and why is empty.
        if (kind == Kind::Missing) {
            out.why.clear();
            return out;
        }
        // A file the program may not read, or one the system would not open, may
        // still hold what matters; anything else in its place holds nothing of ours.
        out.outcome = kind == Kind::NoPermission || kind == Kind::Other ? Kept::Outcome::Unreadable
                                                                         : Kept::Outcome::NotAFile;
        return out;
    }
    // One byte past the cap tells a file of the cap's size from a larger one.
    const qint64 want = maxBytes + 1;
    // The buffer starts at the smaller of want and 64 KiB and doubles as it fills, never past
    // want. Example: maxBytes 200000 gives buffers of 65536, 131072, then 200001 bytes.
    out.bytes.resize(qsizetype(std::min<qint64>(want, 64 * 1024)));
    qint64 got = 0;
    int failure = 0;
    for (;;) {
        // The buffer is full; full at want means the file holds more than maxBytes, so reading
        // stops.
        if (got == out.bytes.size()) {
            if (got >= want)
                break;
            out.bytes.resize(qsizetype(std::min<qint64>(want, got * 2)));
        }
        const ssize_t n = ::read(fd, out.bytes.data() + got, size_t(out.bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failure = errno;
        // Zero is the end of the file; a negative result ends the loop with its errno kept in
        // failure.
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    // At most maxBytes are kept, which also leaves what came before a read error.
    out.bytes.truncate(qsizetype(std::min(got, maxBytes)));
    // A read error wins over the size check, so a failing file is Unreadable even when more than
    // maxBytes came.
    if (failure != 0) {
        out.outcome = Kept::Outcome::Unreadable;
        out.why = readFailure(path, failure);
    } else if (got > maxBytes) {
        out.outcome = Kept::Outcome::TooLarge;
        out.why = QStringLiteral("\"%1\" dosyası beklenenden büyük; bu programın yazdığı bir dosya değil.").arg(path);
    } else {
        out.outcome = Kept::Outcome::Read;
    }
    return out;
}

} // namespace ChosenFile

#pragma once

// A disk of its own for a test, small enough to fill: a 1 MB tmpfs mounted on a
// temporary folder (the tests run as root, as CI runs them). fill() takes every
// free byte with a filler file, so the next write of any file fails with ENOSPC
// as on a full disk; free() gives the space back. Unmounted when it goes.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

class FullDisk
{
public:
    FullDisk()
    {
        m_mounted = m_dir.isValid()
                    && QProcess::execute(QStringLiteral("mount"),
                                         {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=1m,mode=0755"), QStringLiteral("tmpfs"), m_dir.path()})
                           == 0;
    }
    ~FullDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir.path()});
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool isValid() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    // Takes every free byte; true when the disk then refuses a write with ENOSPC.
    bool fill()
    {
        const QByteArray name = QFile::encodeName(filePath(QStringLiteral(".filler")));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'x');
        int failure = 0;
        for (int written = 0; failure == 0; ++written) {
            if (::write(fd, block.constData(), size_t(block.size())) < 0)
                failure = errno;
            if (written > 100000) // a tmpfs that does not fill
                break;
        }
        // What a block does not take, a byte may.
        while (failure == ENOSPC && ::write(fd, "x", 1) == 1) {
        }
        ::close(fd);
        return failure == ENOSPC;
    }
    void free() { QFile::remove(filePath(QStringLiteral(".filler"))); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

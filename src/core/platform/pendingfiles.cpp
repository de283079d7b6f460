#include "core/platform/pendingfiles.h"

#include <QFile>
#include <QMutex>
#include <QStringList>

namespace PendingFiles {

namespace {
// Made before main, so it outlives whatever removes the files at the end.
QMutex knownLock;
QStringList known;
} // namespace

Held::Held(QString path) : m_path(std::move(path))
{
    QMutexLocker hold(&knownLock);
    known.append(m_path);
}

Held::~Held()
{
    QMutexLocker hold(&knownLock);
    known.removeOne(m_path);
}

int removeAll()
{
    QMutexLocker hold(&knownLock);
    int removed = 0;
    for (const QString &path : std::as_const(known))
        removed += QFile::remove(path) ? 1 : 0;
    known.clear();
    return removed;
}

} // namespace PendingFiles

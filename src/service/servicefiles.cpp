#include "service/servicefiles.h"

#include "core/db/pellorastatus.h"

#include <QDir>

QString ServiceFiles::database() const
{
    return QDir(dataFolder).filePath(QStringLiteral("data.mdb"));
}

QString ServiceFiles::noticesLog() const
{
    return QDir(dataFolder).filePath(QStringLiteral("notices.log"));
}

QString ServiceFiles::inboundSpool() const
{
    return QDir(dataFolder).filePath(QStringLiteral("pellora-inbound.spool"));
}

QString ServiceFiles::options() const
{
    return QDir(dataFolder).filePath(QStringLiteral("pellora.ini"));
}

QString ServiceFiles::lock() const
{
    return PelloraLock::path(dataFolder);
}

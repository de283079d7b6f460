/*
 * Builds the path of each file in the data folder from `dataFolder`. Most paths join a fixed name
 * to the folder. The held ids, the send journal and the lock ask HeldPackageIds, SendJournal and
 * PelloraLock for their path, so those classes keep their own file names.
 */
#include "service/servicefiles.h"

#include "core/db/heldpackageids.h"
#include "core/db/pellorastatus.h"
#include "core/db/sendtrace.h"
#include "service/sendjournal.h"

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

QString ServiceFiles::inboundPollMarks() const
{
    return QDir(dataFolder).filePath(QStringLiteral("pellora-inbound.marks"));
}

// The stamp runs down to the second, so two unreadable messages stored in the same second get the
// same path.
QString ServiceFiles::unreadableInbound(const QDateTime &moment) const
{
    return QDir(dataFolder).filePath(QStringLiteral("pellora-okunamayan-%1.xml").arg(moment.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
}

QString ServiceFiles::heldPackageIds() const
{
    // ServiceTable picks the service's own held-id file rather than another table's.
    return HeldPackageIds::fileIn(dataFolder, SendTrace::ServiceTable);
}

QString ServiceFiles::sendJournal() const
{
    return SendJournal::fileIn(dataFolder);
}

QString ServiceFiles::options() const
{
    return QDir(dataFolder).filePath(QStringLiteral("pellora.ini"));
}

QString ServiceFiles::lock() const
{
    return PelloraLock::path(dataFolder);
}

/*
 * Reads pellora.ini's two keys as trimmed whole numbers; a key that is missing, unparsable or out
 * of range leaves its default.
 */
#include "service/serviceoptions.h"

#include <QSettings>

ServiceOptions ServiceOptions::read(const QString &path)
{
    ServiceOptions options;
    const QSettings ini(path, QSettings::IniFormat);
    bool ok = false;
    const int replies = ini.value(QStringLiteral("RepliesPerNumberPerDay")).toString().trimmed().toInt(&ok);
    // Zero replies is allowed; negatives are not.
    if (ok && replies >= 0)
        options.repliesPerNumberPerDay = replies;
    const qint64 capacity = ini.value(QStringLiteral("SentJournalCapacity")).toString().trimmed().toLongLong(&ok);
    if (ok && capacity >= 1)
        options.sentJournalCapacity = capacity;
    return options;
}

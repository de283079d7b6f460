#include "service/serviceoptions.h"

#include <QSettings>

ServiceOptions ServiceOptions::read(const QString &path)
{
    ServiceOptions options;
    const QSettings ini(path, QSettings::IniFormat);
    bool ok = false;
    const int replies = ini.value(QStringLiteral("RepliesPerNumberPerDay")).toString().trimmed().toInt(&ok);
    if (ok && replies >= 0)
        options.repliesPerNumberPerDay = replies;
    return options;
}

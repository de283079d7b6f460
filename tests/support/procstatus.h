#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QString>

// A field of this process's /proc/self/status in KiB ("VmHWM", "VmRSS"), -1 when
// it cannot be read: how the child programs of the tests tell what a step cost.
inline qint64 ProcStatusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const auto m = QRegularExpression(QString::fromLatin1(field) + QStringLiteral(":\\s*(\\d+)"))
                       .match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

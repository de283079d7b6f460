#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The process's peak resident memory for the benchmarks, read from Linux's
// /proc so that a run can reset it and measure its own peak.
namespace PeakMemory {

// A memory line of /proc/self/status ("VmHWM:", "VmRSS:") in MiB; -1 when unknown.
inline double statusMiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Peak resident memory since the last reset (or the start), in MiB; -1 when unknown.
inline double peakMiB()
{
    return statusMiB("VmHWM:");
}

// Resident memory now, in MiB; -1 when unknown.
inline double residentMiB()
{
    return statusMiB("VmRSS:");
}

// Starts a new peak from the memory in use now.
inline void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace PeakMemory

#pragma once

#include "peakmemory.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <ctime>
#include <functional>

// What a step costs the user: its seconds, the peak memory while it ran, and the
// longest time the GUI thread's event loop did not turn (the window repaints at
// every turn; over a second is a freeze). A zero timer ticks at every turn.
struct LoopFigures {
    double seconds = 0;
    double peakMiB = 0;
    double stretchMs = 0;
};

// A zero timer keeps the GUI thread busy: where the process's CPU is measured
// too, `tickMs` spaces the ticks (the stretch is then known to that many ms).
inline LoopFigures measureLoop(const std::function<void()> &work, int tickMs = 0)
{
    PeakMemory::resetPeak();
    QElapsedTimer since;
    double longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = qMax(longest, since.nsecsElapsed() / 1e6);
        since.restart();
    });
    tick.start(tickMs);
    QElapsedTimer t;
    t.start();
    since.start();
    work();
    longest = qMax(longest, since.nsecsElapsed() / 1e6);
    return {t.nsecsElapsed() / 1e9, PeakMemory::peakMiB(), longest};
}

// The calling thread's own CPU time in ms: on a busy machine the wall time also
// counts the waits for a core.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The CPU time of every thread of the process in ms (work handed to other
// threads included).
inline double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

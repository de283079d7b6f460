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

inline LoopFigures measureLoop(const std::function<void()> &work)
{
    PeakMemory::resetPeak();
    QElapsedTimer since;
    double longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = qMax(longest, since.nsecsElapsed() / 1e6);
        since.restart();
    });
    tick.start(0);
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

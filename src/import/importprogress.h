#pragma once

#include <QtGlobal>

#include <cmath>

// The two figures of the import progress frame.
namespace ImportProgress {

// ProgressBar1: done × 100 ÷ total, rounded to the nearest whole number, halves
// to the even neighbour (1 of 8 → 12, 3 of 8 → 38); 0 while nothing is counted.
inline int percent(qint64 done, qint64 total)
{
    if (total <= 0)
        return 0;
    return int(std::nearbyint(double(done) * 100.0 / double(total)));
}

// Rows per second after `seconds` ticks of the speed timer, cut to a whole number.
inline qint64 speed(qint64 done, qint32 seconds)
{
    return seconds > 0 ? done / seconds : 0;
}

} // namespace ImportProgress

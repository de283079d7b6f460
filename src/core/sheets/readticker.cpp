/*
 * Asks the yield and stop callbacks at most once per 40 ms of reading, and remembers a heard stop.
 */
#include "core/sheets/readticker.h"

ReadTicker::ReadTicker(std::function<void()> yield, std::function<bool()> stopped)
    : m_yield(std::move(yield)), m_stop(std::move(stopped))
{
    m_since.start();
}

void ReadTicker::tick()
{
    // With neither callback there is nothing to ask.
    if ((!m_yield && !m_stop) || m_since.elapsed() < 40)
        return;
    if (m_yield)
        m_yield();
    if (m_stop && m_stop())
        m_stopped.store(true, std::memory_order_relaxed);
    m_since.restart();
}

#pragma once

#include <QElapsedTimer>

#include <atomic>
#include <functional>

// Lets a long read give way as it goes: a window waiting on it stays drawn
// (yield) and a user's stop is heard (stopped), each asked at most every few
// tens of milliseconds as bytes are read. Shared by every file reader: a
// workbook's parts as they inflate, a text file's lines as they are cut.
class ReadTicker
{
public:
    ReadTicker(std::function<void()> yield, std::function<bool()> stopped = {});
    void tick();
    // Whether a tick heard the stop: the reader then ends (Failure::Stopped).
    bool stopped() const { return m_stopped.load(std::memory_order_relaxed); }

private:
    std::function<void()> m_yield;
    std::function<bool()> m_stop;
    QElapsedTimer m_since;
    std::atomic<bool> m_stopped{false};
};

#pragma once

#include <QEventLoop>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class QThread;
namespace Db {
class SideStop;
}

namespace OffThread {

// What a piece of work running off the calling thread sees of its runner (below):
// whether it is to stop, where to put its progress, and a way to hand results
// back to the thread that started it.
class Job
{
public:
    // The runner asked the work to end; the work returns soon when it is.
    bool stopped() const { return m_stopped.load(std::memory_order_relaxed); }
    // How far the work is (rows written, groups counted...), read by the
    // starting thread through Runner::progress() at any time.
    void setProgress(qsizetype done) { m_progress.store(done, std::memory_order_relaxed); }
    std::atomic<qsizetype> *progressCounter() { return &m_progress; }
    // Stops the statement of a Db::SideConnection opened with it when the
    // runner stops the work, even one not yet begun.
    const std::shared_ptr<Db::SideStop> &sideStop() const { return m_sideStop; }
    // Runs `result` on the thread that started the work, unless the runner
    // stops the work (stop(), a newer start(), its end) before it gets there;
    // after requestStop() it still comes. Results come in the order posted.
    void post(std::function<void()> result);

private:
    friend class Runner;
    Job();
    std::atomic_bool m_stopped = false;
    std::atomic<qsizetype> m_progress = 0;
    std::shared_ptr<Db::SideStop> m_sideStop;
    class Runner *m_runner = nullptr;
    int m_generation = 0;
};

// Runs one piece of work at a time on a thread of its own, for work in
// proportion to the data (a long list, the member counts of every group, a
// package of a million rows) that must not hold up the thread it came from (the
// GUI thread, whose window keeps painting). A newer start(), stop() and the end
// of the runner end the work at once (its side statement interrupted) and drop
// every result it posted that has not been delivered. Made, started and stopped
// on one thread, which turns an event loop to receive the results.
class Runner : public QObject
{
    Q_OBJECT
public:
    using Work = std::function<void(Job &)>;

    explicit Runner(QObject *parent = nullptr);
    ~Runner() override;

    // Stops any earlier work, then starts `work` on a thread of its own.
    void start(Work work);
    // Asks the work to end and returns at once; finished() still comes when it does.
    void requestStop();
    // Ends the work at once and waits for its thread; nothing more comes from it
    // (no finished()).
    void stop();
    bool running() const { return m_thread != nullptr; }
    // The work's progress as it last set it.
    qsizetype progress() const;
    // Turns this thread's event loop (with `flags`) until the work ends, its
    // results delivered; at once when none runs.
    void wait(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

signals:
    // The work ended by itself or after requestStop(): every result it posted
    // has been delivered before.
    void finished();

private:
    friend class Job;
    void deliver(int generation, const std::function<void()> &result);
    void ended(int generation);

    int m_generation = 0;
    std::unique_ptr<QThread> m_thread;
    std::shared_ptr<Job> m_job;
    QEventLoop *m_waiting = nullptr;
};

} // namespace OffThread

#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMutex>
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
    // A job of no runner, for work run where it is called: nothing stops it,
    // and it has nowhere to post() to.
    Job();

    // The runner asked the work to end; the work returns soon when it is.
    bool stopped() const { return m_stopped.load(std::memory_order_relaxed); }
    // For a step that cannot look at stopped() while it runs (a library call
    // that takes seconds): `action` runs on the thread that stops the work
    // when the runner stops it, at once here when it already has, and is meant
    // to make that step end soon. An empty action clears it; clearing waits
    // for an action under way, so what it touches may go after that.
    void setStopAction(std::function<void()> action);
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
    void stop();
    std::atomic_bool m_stopped = false;
    QMutex m_actionLock;
    std::function<void()> m_stopAction;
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
// every result it posted that has not been delivered. So does the program's
// end (endEveryJob() below, which the application's aboutToQuit calls too): a
// job that runs when the program is told to end is stopped, and one that ended
// reads as stopped, so what would have followed it (replacing a user's file)
// does not happen. Made, started and stopped on one thread, which turns an
// event loop to receive the results.
class Runner : public QObject
{
    Q_OBJECT
public:
    using Work = std::function<void(Job &)>;

    explicit Runner(QObject *parent = nullptr);
    ~Runner() override;

    // Stops any earlier work, then starts `work` on a thread of its own.
    void start(Work work);
    // Asks the work to end and returns at once; finished() still comes when it
    // does. Asked after the work ended, its job reads as stopped all the same.
    void requestStop();
    // Ends the work at once and waits for its thread; nothing more comes from it
    // (no finished()).
    void stop();
    bool running() const { return m_thread != nullptr; }
    // Waits (no event loop) until the work's thread has ended or `deadline`
    // passed: true when none runs.
    bool awaitEnd(QDeadlineTimer deadline);
    // Whether the last work started was told to stop (by requestStop(), stop()
    // or the program's end), running or not: read until the next start().
    bool stopRequested() const;
    // The work's progress as it last set it.
    qsizetype progress() const;
    // Turns this thread's event loop (with `flags`) until the work ends, its
    // results delivered; at once when none runs. When the loop is ended from
    // outside first (the program's end quits every loop), the work is stopped
    // and waited for: the caller never goes on while it runs.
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

// The program is ending (its main window closed, a signal to end, the
// application's quit): every runner's work is told to stop as requestStop()
// tells it, and work started from now on is stopped as it starts. Called on
// the thread the runners were made on.
void endEveryJob();
// The same, then waits (no event loop turns) until every runner's work has
// ended or `deadline` passed: for an end that cannot go back to the event loop.
// True when none runs.
bool endEveryJobWithin(QDeadlineTimer deadline);
// Whether endEveryJob() was called.
bool ending();
// The program's life begins again in the same process (a test that starts a
// main window after an earlier one ended the program): jobs run again.
void beginAnew();

} // namespace OffThread

#include "core/platform/offthread.h"

#include "core/db/sideconnection.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <vector>

namespace OffThread {

namespace {
// Every runner of the process, for endEveryJob(); made and ended on one thread.
QMutex everyRunnerLock;
std::vector<Runner *> everyRunner;
std::atomic_bool programEnding = false;
} // namespace

void endEveryJob()
{
    programEnding = true;
    std::vector<Runner *> runners;
    {
        QMutexLocker hold(&everyRunnerLock);
        runners = everyRunner;
    }
    for (Runner *runner : runners)
        runner->requestStop();
}

bool endEveryJobWithin(QDeadlineTimer deadline)
{
    endEveryJob();
    std::vector<Runner *> runners;
    {
        QMutexLocker hold(&everyRunnerLock);
        runners = everyRunner;
    }
    bool ended = true;
    for (Runner *runner : runners)
        ended = runner->awaitEnd(deadline) && ended;
    return ended;
}

bool ending()
{
    return programEnding;
}

void beginAnew()
{
    programEnding = false;
}

Job::Job() : m_sideStop(std::make_shared<Db::SideStop>()) {}

void Job::setStopAction(std::function<void()> action)
{
    QMutexLocker hold(&m_actionLock);
    m_stopAction = std::move(action);
    if (m_stopAction && stopped())
        m_stopAction();
}

void Job::stop()
{
    m_stopped = true;
    m_sideStop->stop();
    QMutexLocker hold(&m_actionLock);
    if (m_stopAction)
        m_stopAction();
}

void Job::post(std::function<void()> result)
{
    // The runner outlives the thread (stop() and the destructor wait for it):
    // the call reaches it, or is dropped with it.
    Runner *runner = m_runner;
    const int generation = m_generation;
    QMetaObject::invokeMethod(
        runner, [runner, generation, result = std::move(result)] { runner->deliver(generation, result); },
        Qt::QueuedConnection);
}

Runner::Runner(QObject *parent) : QObject(parent)
{
    {
        QMutexLocker hold(&everyRunnerLock);
        everyRunner.push_back(this);
    }
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &endEveryJob);
}

Runner::~Runner()
{
    {
        QMutexLocker hold(&everyRunnerLock);
        everyRunner.erase(std::remove(everyRunner.begin(), everyRunner.end(), this), everyRunner.end());
    }
    stop();
}

void Runner::start(Work work)
{
    stop();
    const int generation = ++m_generation;
    std::shared_ptr<Job> job(new Job);
    job->m_runner = this;
    job->m_generation = generation;
    m_job = job;
    m_thread.reset(QThread::create([this, job, generation, work = std::move(work)] {
        work(*job);
        // Queued after every result the work posted, so it comes last.
        QMetaObject::invokeMethod(this, [this, generation] { ended(generation); }, Qt::QueuedConnection);
    }));
    if (programEnding)
        job->stop();
    m_thread->start();
}

void Runner::requestStop()
{
    if (!m_job)
        return;
    if (m_thread)
        m_thread->requestInterruption(); // ends a side connection's wait for a lock
    m_job->stop();
}

bool Runner::awaitEnd(QDeadlineTimer deadline)
{
    return !m_thread || m_thread->wait(deadline);
}

bool Runner::stopRequested() const
{
    return m_job && m_job->stopped();
}

void Runner::stop()
{
    ++m_generation; // what the work has posted meanwhile is dropped
    if (m_thread) {
        requestStop();
        m_thread->wait();
        m_thread.reset();
    }
    // The job stays readable (stopRequested(), progress()) until the next start.
    if (m_waiting)
        m_waiting->quit();
}

qsizetype Runner::progress() const
{
    return m_job ? m_job->m_progress.load(std::memory_order_relaxed) : 0;
}

void Runner::deliver(int generation, const std::function<void()> &result)
{
    if (generation == m_generation)
        result();
}

void Runner::ended(int generation)
{
    if (generation != m_generation)
        return;
    if (m_thread)
        m_thread->wait();
    m_thread.reset();
    // The job (and its progress) stays readable until the next start.
    if (m_waiting)
        m_waiting->quit();
    emit finished();
}

void Runner::wait(QEventLoop::ProcessEventsFlags flags)
{
    if (!running() || m_waiting)
        return;
    QEventLoop loop;
    m_waiting = &loop;
    loop.exec(flags);
    m_waiting = nullptr;
    // The loop was ended from outside: the program is ending.
    if (running())
        stop();
}

} // namespace OffThread

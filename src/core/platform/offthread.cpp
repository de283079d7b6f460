#include "core/platform/offthread.h"

#include "core/db/sideconnection.h"

#include <QMetaObject>
#include <QThread>

namespace OffThread {

Job::Job() : m_sideStop(std::make_shared<Db::SideStop>()) {}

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

Runner::Runner(QObject *parent) : QObject(parent) {}

Runner::~Runner()
{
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
    m_thread->start();
}

void Runner::requestStop()
{
    if (!m_job)
        return;
    m_job->m_stopped = true;
    m_thread->requestInterruption(); // ends a side connection's wait for a lock
    m_job->m_sideStop->stop();
}

void Runner::stop()
{
    ++m_generation; // what the work has posted meanwhile is dropped
    if (m_thread) {
        requestStop();
        m_thread->wait();
        m_thread.reset();
    }
    m_job.reset();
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
}

} // namespace OffThread

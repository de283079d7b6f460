#include "ui/stoppablewait.h"

#include "core/appstate.h"
#include "ui/inputguard.h"
#include "ui/waitbox.h"

#include <QCoreApplication>

#include <limits>

StoppableWait::StoppableWait(AppState &state, QWidget *page, bool withTimer)
    : m_state(state), m_guard(std::make_unique<InputGuard>(page))
{
    m_guard->setStop([this] { stop(); });
    m_state.ProgressDone = 0;
    m_state.ProgressTotal = 0;
    frmBekle::showShared(state, withTimer, page, [this] { stop(); });
    m_copy.setInterval(100);
    connect(&m_copy, &QTimer::timeout, this, &StoppableWait::copyCounters);
}

StoppableWait::~StoppableWait()
{
    if (frmBekle *box = frmBekle::shared())
        box->setStopHandler({});
    frmBekle::closeShared();
    m_guard.reset();
}

void StoppableWait::stop()
{
    // Also before a run starts (the box is up at once): that run never begins.
    m_stopAsked = true;
    m_runner.requestStop();
}

void StoppableWait::copyCounters()
{
    const qsizetype done = m_runner.progress();
    m_state.ProgressDone = qint32(std::min<qsizetype>(done, std::numeric_limits<qint32>::max()));
}

bool StoppableWait::run(const OffThread::Runner::Work &work, qint32 total)
{
    if (total > 0)
        m_state.ProgressTotal = total;
    m_state.ProgressDone = 0;
    if (m_stopAsked)
        return false;
    m_copy.start();
    m_runner.start(work);
    m_runner.wait(QEventLoop::AllEvents);
    m_copy.stop();
    copyCounters();
    // The steps the work posted are shown before the caller goes on.
    QCoreApplication::sendPostedEvents(this);
    return !stopped();
}

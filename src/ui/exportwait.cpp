#include "ui/exportwait.h"

#include "core/appstate.h"
#include "ui/waitbox.h"

#include <QCoreApplication>

ExportWait::ExportWait(AppState &state, QWidget *page, bool withTimer) : m_state(state), m_page(page)
{
    m_state.ProgressDone = 0;
    m_state.ProgressTotal = 0;
    if (frmBekle *box = frmBekle::showShared(state, withTimer, page))
        box->setStopHandler([this] { stop(); });
    m_copy.setInterval(100);
    connect(&m_copy, &QTimer::timeout, this, &ExportWait::copyCounters);
}

ExportWait::~ExportWait()
{
    if (frmBekle *box = frmBekle::shared())
        box->setStopHandler({});
    frmBekle::closeShared();
}

SpreadsheetExport::WaitBox ExportWait::waitBox()
{
    SpreadsheetExport::WaitBox wait;
    wait.setStep = [this](const QString &text) {
        onGuiThread([text] {
            if (frmBekle *box = frmBekle::shared())
                box->setStepText(text);
        })();
    };
    wait.close = [] { frmBekle::closeShared(); };
    wait.progressDone = &m_done;
    wait.progressTotal = &m_total;
    wait.run = [this](const OffThread::Runner::Work &work) { runOffThread(work); };
    wait.stopped = [this] { return stopped(); };
    return wait;
}

std::function<void()> ExportWait::onGuiThread(std::function<void()> f)
{
    return [this, f = std::move(f)] { QMetaObject::invokeMethod(this, f, Qt::QueuedConnection); };
}

void ExportWait::stop()
{
    m_runner.requestStop();
}

void ExportWait::copyCounters()
{
    m_state.ProgressDone = std::atomic_ref<qint32>(m_done).load(std::memory_order_relaxed);
    m_state.ProgressTotal = std::atomic_ref<qint32>(m_total).load(std::memory_order_relaxed);
}

// On the shared runner, letting input through to the wait box only: its
// "Vazgeç" has to be pressed while the export runs.
void ExportWait::runOffThread(const OffThread::Runner::Work &work)
{
    m_copy.start();
    RunOffThreadStoppable(m_runner, m_page, work);
    m_copy.stop();
    copyCounters();
    // The steps the work posted are shown before the caller goes on.
    QCoreApplication::sendPostedEvents(this);
}

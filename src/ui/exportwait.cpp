/*
 * Adapts a StoppableWait to the callbacks SpreadsheetExport expects: step text, closing, progress
 * counters, running the work and asking whether to stop.
 */
#include "ui/exportwait.h"

#include "core/appstate.h"
#include "ui/waitbox.h"

ExportWait::ExportWait(AppState &state, QWidget *page, bool withTimer) : StoppableWait(state, page, withTimer) {}

SpreadsheetExport::WaitBox ExportWait::waitBox()
{
    SpreadsheetExport::WaitBox wait;
    // The step text may be set from the work's thread, so the shared wait box is only touched from
    // a call queued to this object.
    wait.setStep = [this](const QString &text) {
        onGuiThread([text] {
            if (frmBekle *box = frmBekle::shared())
                box->setStepText(text);
        })();
    };
    wait.close = [] { frmBekle::closeShared(); };
    wait.progressDone = &m_done;
    // The export writes these counters through the pointers, and copyCounters copies them into
    // AppState.
    wait.progressTotal = &m_total;
    wait.run = [this](const OffThread::Runner::Work &work) { run(work); };
    wait.stopped = [this] { return stopped(); };
    return wait;
}

std::function<void()> ExportWait::onGuiThread(std::function<void()> f)
{
    // The queued call runs on this object's thread, whichever thread calls the returned function.
    return [this, f = std::move(f)] { QMetaObject::invokeMethod(this, f, Qt::QueuedConnection); };
}

void ExportWait::copyCounters()
{
    // atomic_ref loads read counters the work's thread may be writing; relaxed order is enough,
    // since only the numbers themselves are used.
    m_state.ProgressDone = std::atomic_ref<qint32>(m_done).load(std::memory_order_relaxed);
    m_state.ProgressTotal = std::atomic_ref<qint32>(m_total).load(std::memory_order_relaxed);
}


#include "ui/stoppablewait.h"

#include "core/appstate.h"
#include "ui/inputguard.h"
#include "ui/waitbox.h"

#include <QCoreApplication>
#include <QLabel>

#include <limits>

StoppableWait::StoppableWait(AppState &state, QWidget *page, bool withTimer)
    : m_state(state), m_guard(std::make_unique<InputGuard>(page))
{
    m_guard->setStop([this] { stop(); });
    m_state.ProgressDone = 0;
    m_state.ProgressTotal = 0;
    if (frmBekle *box = frmBekle::showShared(state, withTimer, page))
        box->setStopHandler([this] { stop(); });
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
    m_exchangeStop.stop();
}

void StoppableWait::setStep(const QString &text)
{
    if (frmBekle *box = frmBekle::shared())
        box->setStepText(text);
}

bool StoppableWait::runExchange(const std::function<void()> &exchange)
{
    if (m_stopAsked || OffThread::ending())
        return false;
    {
        const ExchangeStop::Use use(m_exchangeStop);
        exchange();
    }
    return !m_stopAsked && !OffThread::ending();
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

bool StoppableWait::exchangeStep(AppState &state, QWidget *page, const QString &step,
                                 const std::function<void()> &requests)
{
    StoppableWait wait(state, page, false);
    wait.setStep(step);
    return wait.runExchange(requests);
}

QString StoppableWait::stoppedText(const QString &what)
{
    const QString stopped = QStringLiteral("İşlem durduruldu.");
    return what.isEmpty() ? stopped : stopped + u' ' + what;
}

void StoppableWait::tellOn(QLabel *note, bool stopped, const QString &what)
{
    // The note's own words are kept the first time, to come back after a stop.
    static const char *const OwnText = "ownText";
    if (!note->property(OwnText).isValid())
        note->setProperty(OwnText, note->text());
    note->setText(stopped ? stoppedText(what) : note->property(OwnText).toString());
    note->show();
}

#include "ui/stoppablewait.h"

#include "core/appstate.h"
#include "ui/inputguard.h"
#include "ui/waitbox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>

#include <limits>

namespace {
int g_running = 0;
} // namespace

StoppableWait::StoppableWait(AppState &state, QWidget *page, bool withTimer, Box box)
    : m_state(state), m_guard(std::make_unique<InputGuard>(page)), m_focus(QApplication::focusWidget()), m_page(page),
      m_withTimer(withTimer)
{
    ++g_running;
    m_guard->setStop([this] {
        m_stoppedByInput = true;
        stop();
    });
    // Input refused before the box is up brings it now, with the refusal's word:
    // the user sees why nothing happened, also when the wait ends soon after.
    m_guard->setOnRefusal([this] {
        m_refused = true;
        if (!m_boxShown && !m_boxOver && !m_stopAsked)
            m_boxDelay.start(0);
    });
    m_since.start();
    m_state.ProgressDone = 0;
    m_state.ProgressTotal = 0;
    m_boxDelay.setSingleShot(true);
    connect(&m_boxDelay, &QTimer::timeout, this, &StoppableWait::showBox);
    if (box == Box::AtOnce)
        showBox();
    else
        m_boxDelay.start(BoxDelayMs);
    m_copy.setInterval(100);
    connect(&m_copy, &QTimer::timeout, this, &StoppableWait::copyCounters);
}

StoppableWait::~StoppableWait()
{
    awaitWayOutRelease();
    --g_running;
    m_boxOver = true;
    m_boxDelay.stop();
    if (m_boxShown) {
        if (frmBekle *box = frmBekle::shared())
            box->setStopHandler({});
        frmBekle::closeShared();
    }
    m_guard.reset();
    // The box, a window of its own, took the focus: the page gets it back,
    // unless the user went to another page meanwhile.
    if (m_boxShown && m_focus && m_focus->isVisible()) {
        m_focus->activateWindow();
        m_focus->setFocus();
    }
}

void StoppableWait::awaitWayOutRelease()
{
    // A press on the navigation bar stops the wait, and its page comes with the
    // release. A real mouse gives that a turn or more later: the guard that lets
    // it through stays until it comes, or a box the page shows next would take it.
    if (m_stoppedByInput)
        InputGuard::awaitRelease();
}

bool StoppableWait::anyRunning()
{
    return g_running > 0;
}

void StoppableWait::showBox()
{
    // A page taken away meanwhile gets no box: the user is elsewhere.
    if (!m_page)
        return;
    // Nor while a button is held: the box, a window of its own, would take the
    // focus from what was pressed, and its release would come to nothing. A
    // button held on and on (a touchpad's drag, a stuck button) delays it no
    // longer than BoxLatestMs into the wait: its Vazgeç is owed by then.
    if (QGuiApplication::mouseButtons() != Qt::NoButton && m_since.elapsed() < BoxLatestMs) {
        m_boxDelay.start(BoxRetryMs);
        return;
    }
    m_boxShown = true;
    // The box has its Vazgeç from the moment it shows: a stop asked as it appears is heard.
    if (frmBekle *box = frmBekle::showShared(m_state, m_withTimer, m_page, [this] { stop(); })) {
        if (!m_step.isEmpty())
            box->setStepText(m_step);
        showUnit();
        if (m_refused)
            box->showNote(InputGuard::refusalText(true));
    }
}

void StoppableWait::stop()
{
    // Also before a run starts (the box is up at once): that run never begins.
    // A stopped wait shows no box any more: one coming now would take the
    // focus, and with it the press on the way out that stopped it.
    m_boxDelay.stop();
    m_stopAsked = true;
    m_runner.requestStop();
    m_exchangeStop.stop();
}

void StoppableWait::setStep(const QString &text)
{
    m_step = text;
    if (!m_boxShown)
        return;
    if (frmBekle *box = frmBekle::shared())
        box->setStepText(text);
}

void StoppableWait::setUnit(const QString &unit, qint32 perUnit)
{
    m_unit = unit;
    m_perUnit = perUnit;
    showUnit();
}

void StoppableWait::showUnit()
{
    if (!m_boxShown || m_unit.isEmpty())
        return;
    if (frmBekle *box = frmBekle::shared())
        box->setUnit({m_unit, m_perUnit});
}

bool StoppableWait::runExchange(const std::function<void()> &exchange)
{
    if (m_stopAsked || OffThread::ending())
        return false;
    {
        const ExchangeStop::Use use(m_exchangeStop);
        exchange();
    }
    // The requests are over: what is left of the wait (the way out's
    // release) comes without a box.
    m_boxOver = true;
    m_boxDelay.stop();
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
    StoppableWait wait(state, page, false, Box::WhenSlow);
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

#pragma once

#include "core/net/exchangestop.h"
#include "core/platform/offthread.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

struct AppState;
class InputGuard;
class QLabel;
class QWidget;

// A wait the user can feel and may end: work in proportion to the data (a file
// of a million lines, an outside table, an export) runs on a runner of its own
// while the GUI thread turns its event loop, so the window paints. The
// process's wait box shows over `page` with its progress and a "Vazgeç" that
// stops the runner's job; Escape in the page's window does the same, a click
// on the navigation bar stops the job and then shows its page, and anything
// else the user does in that window is refused visibly (InputGuard). Closing
// the main window and the program's end stop it too (OffThread::endEveryJob).
// Lives on the GUI thread for one wait (or several, one after another on the
// same runner); closes the box when it goes.
class StoppableWait : public QObject
{
    Q_OBJECT
public:
    // When the wait box comes: at once, or only once the wait has lasted
    // BoxDelayMs (a provider's answer is mostly quicker than that, and a box
    // that comes and goes at once only takes the focus away); the wait can be
    // stopped by Escape and the navigation bar from the start either way.
    enum class Box { AtOnce, WhenSlow };
    static constexpr int BoxDelayMs = 400;
    // How soon a box put off while a mouse button is held is tried again.
    static constexpr int BoxRetryMs = 50;
    // How far into the wait a held button may put the box off.
    static constexpr int BoxLatestMs = 1000;

    // Shows the process's wait box over `page`, with percent and speed when `withTimer`.
    StoppableWait(AppState &state, QWidget *page, bool withTimer, Box box = Box::AtOnce);
    ~StoppableWait() override;

    // Runs `work` and returns when it has ended; true when it ran to its end,
    // false when it was told to stop. The box counts the job's progress
    // (Job::setProgress) against `total` (0: as the caller set the state's total).
    bool run(const OffThread::Runner::Work &work, qint32 total = 0);
    // Runs `exchange`, requests to the provider, here on the GUI thread: the
    // transport's loop turns while the box is up, and a stop cuts the request
    // under way at once and keeps later ones from being made (ExchangeStop).
    // True when nothing stopped it; false when it was stopped, and then
    // HttpResult::requestSent of the cut request tells whether it may have gone.
    bool runExchange(const std::function<void()> &exchange);

    // One step of requests to the provider (account information, a report) under
    // a wait of its own with `step` on the box: true when it ran to its end.
    static bool exchangeStep(AppState &state, QWidget *page, const QString &step,
                             const std::function<void()> &requests);
    // What a page says of a step the user stopped: "İşlem durduruldu." and what
    // did not happen (`what`).
    static QString stoppedText(const QString &what = {});
    // A page's note of a provider step that came to nothing: the stop's words
    // when `stopped`, else the words the note was made with; shown either way.
    static void tellOn(QLabel *note, bool stopped, const QString &what);

    // What "Vazgeç" does: the runner's job is told to stop.
    void stop();
    // Whether the last run was told to stop (by "Vazgeç", Escape, another
    // page, the window's close or the program's end).
    bool stopped() const { return m_stopAsked || m_runner.stopRequested(); }
    // The step the box shows ("Hesap bilgileri alınıyor...").
    void setStep(const QString &text);
    // The box's figures in `unit`, `perUnit` counts of the job's progress to
    // one (records unless set: a restore counts KiB and shows "MB", 1024).
    void setUnit(const QString &unit, qint32 perUnit);
    // Whether a stoppable wait runs now (Escape and the navigation bar stop it).
    static bool anyRunning();

protected:
    // The box's counters from the work's: the job's progress by default.
    virtual void copyCounters();

    AppState &m_state;

private:
    OffThread::Runner m_runner;
    // Input is held from the page's window for the life of the wait, so the
    // box, a window of its own, takes its "Vazgeç".
    std::unique_ptr<InputGuard> m_guard;
    // Where the focus was: given back when the box goes, if it is still shown.
    QPointer<QWidget> m_focus;
    void showBox();

    bool m_stopAsked = false;
    bool m_stoppedByInput = false; // by Escape or a press on the navigation bar
    void awaitWayOutRelease();
    ExchangeStop m_exchangeStop;
    QPointer<QWidget> m_page;
    bool m_withTimer;
    QString m_step;
    bool m_boxShown = false;
    bool m_boxOver = false; // the work is over: no box comes any more
    bool m_refused = false; // input was refused: the box says so
    QElapsedTimer m_since;
    QTimer m_boxDelay;
    QTimer m_copy;
    bool m_ownTotal = false;
    QString m_unit;
    qint32 m_perUnit = 1;
    void showUnit();
};

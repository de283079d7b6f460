#pragma once

#include "core/platform/offthread.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

struct AppState;
class InputGuard;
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
    // Shows the process's wait box over `page`, with percent and speed when `withTimer`.
    StoppableWait(AppState &state, QWidget *page, bool withTimer);
    ~StoppableWait() override;

    // Runs `work` and returns when it has ended; true when it ran to its end,
    // false when it was told to stop. The box counts the job's progress
    // (Job::setProgress) against `total` (0: as the caller set the state's total).
    bool run(const OffThread::Runner::Work &work, qint32 total = 0);

    // What "Vazgeç" does: the runner's job is told to stop.
    void stop();
    // Whether the last run was told to stop (by "Vazgeç", Escape, another
    // page, the window's close or the program's end).
    bool stopped() const { return m_stopAsked || m_runner.stopRequested(); }

protected:
    // The box's counters from the work's: the job's progress by default.
    virtual void copyCounters();

    AppState &m_state;

private:
    OffThread::Runner m_runner;
    // Input is held from the page's window for the life of the wait, so the
    // box, a window of its own, takes its "Vazgeç".
    std::unique_ptr<InputGuard> m_guard;
    bool m_stopAsked = false;
    QTimer m_copy;
    bool m_ownTotal = false;
};

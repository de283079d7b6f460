#pragma once

#include <QApplication>
#include <QPointer>

// One window life: a window (or any object) is deleted only when no frame of its
// own or of its children still runs.
//
// A frame is an event being delivered to an object (a click's handler, a timer's,
// a queued call's), or a stretch of code marked with a WindowFrame. Such a frame
// may turn a nested event loop: a message box, a wait box, a modal dialog, an
// input guard's last look at the queue, a processEvents() of a long loop. A
// deferred delete (deleteLater(), a close with Qt::WA_DeleteOnClose, a page
// detached from its host) that such a loop would carry out while a frame below it
// still uses the object, or one of its children (a dialog on the stack whose
// parent is the page), is held back and posted again once the outermost of those
// frames has returned. Deletes of objects no running frame touches go at once, as
// before.
//
// The application delivers every event through deliver() (FramedApplication);
// the bookkeeping is per thread.
namespace WindowLife {
// Delivers `event` to `receiver` with `send` as a frame of `receiver`; a
// deferred delete of an object some running frame is in (or under) is held
// back instead and `send` is not called.
template<typename Send>
bool deliver(QObject *receiver, QEvent *event, Send send);

// Whether a frame of `object` or of one of its descendants runs now. A frame of
// an object no window owns (a timer or a runner held by value, a single-shot
// timer, the application) counts as a frame of every window: the code it runs
// may work on any of them.
bool running(const QObject *object);
// Whether `object` (a page, a window) is on its way out: gone already, closed to
// be deleted, its delete or an ancestor's held back until its frames return, or
// the program ending. Code that comes back from a nested loop (a box, a wait, an
// input guard) asks this before it goes on with what the window started: a
// window on its way out starts nothing more.
bool leaving(const QObject *object);
// The program ends (a signal's close): from now on every window is on its way
// out.
void programEnds();
// How many deferred deletes wait for their frames to return.
int postponedCount();

// Holds a deferred delete of `receiver` back when a frame runs in it: true when
// it did (the event is then not to be delivered).
bool postpone(QObject *receiver, QEvent *event);
void enter(QObject *object);
void leave();
// Remembers a window closed (an accepted close of a window that goes with its
// close, or of a page taken out of its host): it is on its way out before its
// delete arrives; shown again, it is not.
void closedOrShown(QObject *receiver, const QEvent *event);
} // namespace WindowLife

// Marks a stretch of code that works on `object` (a window's load, a restart
// that builds the next main window) as a frame of it, for code that does not run
// inside an event delivered to that object.
class WindowFrame
{
public:
    explicit WindowFrame(QObject *object) { WindowLife::enter(object); }
    ~WindowFrame() { WindowLife::leave(); }
    WindowFrame(const WindowFrame &) = delete;
    WindowFrame &operator=(const WindowFrame &) = delete;
};

template<typename Send>
bool WindowLife::deliver(QObject *receiver, QEvent *event, Send send)
{
    if (postpone(receiver, event))
        return true;
    const WindowFrame frame(receiver);
    const bool result = send();
    if (event->type() == QEvent::Close || event->type() == QEvent::Show)
        closedOrShown(receiver, event);
    return result;
}

// The widget application whose every event delivery keeps the window life
// above: the programs and the tests of their windows run on it.
class FramedApplication : public QApplication
{
public:
    FramedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

#include "ui/windowlife.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QVarLengthArray>
#include <QWidget>

#include <atomic>

namespace {
struct Frames {
    // The objects whose frames run on this thread, innermost last. Weak: an
    // object may be deleted inside its own frame.
    QVarLengthArray<QPointer<QObject>, 64> running;
    // Objects whose deferred delete waits for their frames to return.
    QList<QPointer<QObject>> postponed;
    // Windows closed to be deleted and pages taken out of their host: on their
    // way out until they are shown again.
    QList<QPointer<QObject>> closed;
};

// Whether the program ends: the same for every thread.
std::atomic_bool g_programEnds = false;

Frames &frames()
{
    static thread_local Frames f;
    return f;
}

bool isUnder(const QObject *object, const QObject *ancestor)
{
    for (const QObject *o = object; o; o = o->parent()) {
        if (o == ancestor)
            return true;
    }
    return false;
}

// An object no window owns: the top of its parents is neither a widget nor a
// window of the platform. What its frame runs (a member timer's, a runner's
// result, a single-shot timer with a page as its context, a lambda connected to
// it) may be any window's code.
bool ownerless(const QObject *object)
{
    const QObject *top = object;
    while (top->parent())
        top = top->parent();
    return !top->isWidgetType() && !top->isWindowType();
}

// Whether `object` or one of its ancestors is in `list`.
bool listed(const QList<QPointer<QObject>> &list, const QObject *object)
{
    for (const QPointer<QObject> &o : list) {
        if (o && isUnder(object, o))
            return true;
    }
    return false;
}

// The deferred deletes whose frames have all returned are posted again: the
// event loop that gets them carries them out as it would have.
void releaseReturned(Frames &f)
{
    for (qsizetype i = 0; i < f.postponed.size();) {
        QObject *object = f.postponed.at(i);
        if (object && WindowLife::running(object)) {
            ++i;
            continue;
        }
        f.postponed.removeAt(i);
        if (object)
            QCoreApplication::postEvent(object, new QDeferredDeleteEvent());
    }
}
} // namespace

bool WindowLife::running(const QObject *object)
{
    if (!object)
        return false;
    for (const QPointer<QObject> &frame : frames().running) {
        if (frame && (isUnder(frame, object) || ownerless(frame)))
            return true;
    }
    return false;
}

bool WindowLife::leaving(const QObject *object)
{
    if (!object || g_programEnds)
        return true;
    Frames &f = frames();
    f.closed.removeAll(nullptr);
    return listed(f.postponed, object) || listed(f.closed, object);
}

void WindowLife::programEnds()
{
    g_programEnds = true;
}

void WindowLife::closedOrShown(QObject *receiver, const QEvent *event)
{
    if (!receiver->isWidgetType())
        return;
    Frames &f = frames();
    if (event->type() == QEvent::Show) {
        if (!f.closed.isEmpty())
            f.closed.removeAll(receiver);
        return;
    }
    const auto *widget = static_cast<const QWidget *>(receiver);
    if (!event->isAccepted() || !(widget->testAttribute(Qt::WA_DeleteOnClose) || !widget->isWindow()))
        return;
    if (!f.closed.contains(receiver))
        f.closed.append(receiver);
}

int WindowLife::postponedCount()
{
    return int(frames().postponed.size());
}

bool WindowLife::postpone(QObject *receiver, QEvent *event)
{
    if (event->type() != QEvent::DeferredDelete || !running(receiver))
        return false;
    Frames &f = frames();
    if (!f.postponed.contains(receiver))
        f.postponed.append(receiver);
    return true;
}

void WindowLife::enter(QObject *object)
{
    frames().running.append(object);
}

void WindowLife::leave()
{
    Frames &f = frames();
    f.running.removeLast();
    if (!f.postponed.isEmpty())
        releaseReturned(f);
}

FramedApplication::FramedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool FramedApplication::notify(QObject *receiver, QEvent *event)
{
    return WindowLife::deliver(receiver, event, [&] { return QApplication::notify(receiver, event); });
}

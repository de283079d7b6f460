#include "ui/windowlife.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QVarLengthArray>

namespace {
struct Frames {
    // The objects whose frames run on this thread, innermost last. Weak: an
    // object may be deleted inside its own frame.
    QVarLengthArray<QPointer<QObject>, 64> running;
    // Objects whose deferred delete waits for their frames to return.
    QList<QPointer<QObject>> postponed;
};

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
        if (frame && isUnder(frame, object))
            return true;
    }
    return false;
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

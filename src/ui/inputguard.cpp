#include "ui/inputguard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QWidget>
#include <QWindow>

namespace {
QList<const QWidget *> &guardedWindows()
{
    static QList<const QWidget *> windows;
    return windows;
}

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}
} // namespace

InputGuard::InputGuard(QWidget *inside) : m_window(inside ? inside->window() : nullptr)
{
    if (!m_window)
        return;
    m_key = m_window.data();
    guardedWindows().append(m_key);
    QCoreApplication::instance()->installEventFilter(this);
}

InputGuard::~InputGuard()
{
    if (!m_key)
        return;
    // Input that arrived while the program waited is still queued: deliver it to
    // the filter now, so it is dropped instead of acting after the work is done.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::instance()->removeEventFilter(this);
    guardedWindows().removeOne(m_key);
}

bool InputGuard::isGuarded(const QWidget *w)
{
    return w && guardedWindows().contains(w->window());
}

bool InputGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_window || !isUserInput(event->type()))
        return false;
    if (watched->isWidgetType())
        return static_cast<QWidget *>(watched)->window() == m_window;
    if (watched->isWindowType()) // the native window in front of the widgets
        return static_cast<QWindow *>(watched) == m_window->windowHandle();
    return false;
}

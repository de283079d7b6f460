#include "ui/inputguard.h"

#include "core/platform/offthread.h"
#include "ui/waitbox.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QList>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {
const char *const WayOutProperty = "textoriaWaitWayOut";

QList<const InputGuard *> &liveGuards()
{
    static QList<const InputGuard *> guards;
    return guards;
}

QList<const QWidget *> &guardedWindows()
{
    static QList<const QWidget *> windows;
    return windows;
}

int g_refused = 0;

// The mouse buttons whose press a guard refused (its sign given): their
// release is refused without another. Forgotten once no guard lives.
Qt::MouseButtons g_pressRefused;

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

// The events that start something the user meant: one sign each. Releases,
// moves and the shortcut's look-ahead belong to the press before them.
bool isAction(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        return true;
    case QEvent::KeyPress:
        return !static_cast<const QKeyEvent *>(event)->isAutoRepeat();
    default:
        return false;
    }
}

bool isWayOut(QObject *watched)
{
    if (!watched->isWidgetType())
        return false;
    for (auto *w = static_cast<QWidget *>(watched); w; w = w->parentWidget()) {
        if (w->property(WayOutProperty).toBool())
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}
} // namespace

InputGuard::InputGuard(QWidget *inside) : m_window(inside ? inside->window() : nullptr)
{
    if (!m_window)
        return;
    m_key = m_window.data();
    guardedWindows().append(m_key);
    liveGuards().append(this);
    QCoreApplication::instance()->installEventFilter(this);
}

InputGuard::~InputGuard()
{
    if (!m_key)
        return;
    // Input that arrived while the program waited is still queued: deliver it to
    // the filter now, so it is refused instead of acting after the work is done.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // A press on a way out went through in that last look: its release goes
    // the same way, not to a guard after this one that would refuse it.
    if (m_wayOutHeld)
        awaitRelease();
    QCoreApplication::instance()->removeEventFilter(this);
    guardedWindows().removeOne(m_key);
    liveGuards().removeOne(this);
    if (liveGuards().isEmpty())
        g_pressRefused = {};
    if (m_cursorSet)
        QGuiApplication::restoreOverrideCursor();
}

bool InputGuard::isGuarded(const QWidget *w)
{
    return w && guardedWindows().contains(w->window());
}

bool InputGuard::isStoppable(const QWidget *w)
{
    if (!w)
        return false;
    const QList<const InputGuard *> &guards = liveGuards();
    for (qsizetype i = guards.size() - 1; i >= 0; --i) {
        if (guards.at(i)->m_key == w->window())
            return bool(guards.at(i)->m_stop);
    }
    return false;
}

void InputGuard::markWayOut(QWidget *w)
{
    w->setProperty(WayOutProperty, true);
}

int InputGuard::refusedCount()
{
    return g_refused;
}

QString InputGuard::refusalText(bool stoppable)
{
    return stoppable ? QStringLiteral("İşlem sürüyor. Durdurmak için Vazgeç'e basınız.")
                     : QStringLiteral("İşlem sürüyor. Bitince tekrar deneyiniz.");
}

bool InputGuard::newestFor() const
{
    const QList<const InputGuard *> &guards = liveGuards();
    for (qsizetype i = guards.size() - 1; i >= 0; --i) {
        if (guards.at(i)->m_key == m_key)
            return guards.at(i) == this;
    }
    return false;
}

bool InputGuard::heldFromWindow(QObject *watched) const
{
    if (watched->isWidgetType())
        return static_cast<QWidget *>(watched)->window() == m_window;
    if (watched->isWindowType()) // the native window in front of the widgets
        return static_cast<QWindow *>(watched) == m_window->windowHandle();
    return false;
}

void InputGuard::awaitRelease()
{
    if (QGuiApplication::mouseButtons() == Qt::NoButton || OffThread::ending())
        return;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (QGuiApplication::mouseButtons() == Qt::NoButton)
            loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(WayOutReleaseMs, &loop, &QEventLoop::quit);
    loop.exec();
}

void InputGuard::refuse(QEvent *event)
{
    const auto type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        g_pressRefused |= static_cast<const QMouseEvent *>(event)->button();
    // The release of a press that went through (before the guard, or let
    // through) is where that click is refused: it gets the sign its press did not.
    bool sign = isAction(event);
    if (type == QEvent::MouseButtonRelease) {
        const Qt::MouseButton button = static_cast<const QMouseEvent *>(event)->button();
        sign = !g_pressRefused.testFlag(button);
        g_pressRefused.setFlag(button, false);
    }
    if (!sign)
        return;
    if (!m_cursorSet) {
        m_cursorSet = true;
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    signRefusal(bool(m_stop));
    if (m_onRefusal)
        m_onRefusal();
}

void InputGuard::signRefusal(bool stoppable)
{
    ++g_refused;
    if (frmBekle *box = frmBekle::shared(); box && box->isVisible())
        box->showNote(refusalText(stoppable));
    QApplication::beep();
}

bool InputGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_window || !isUserInput(event->type()) || !heldFromWindow(watched) || !newestFor())
        return false;
    if (m_stop) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            m_stop(); // as "Vazgeç"
            return true;
        }
        if (isWayOut(watched)) {
            if (isAction(event))
                m_stop(); // the work ends first; the page asked for comes after it
            if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
                m_wayOutHeld = true;
            else if (event->type() == QEvent::MouseButtonRelease)
                m_wayOutHeld = false;
            return false;
        }
    }
    // The native window sees input before its widgets. A stoppable wait lets
    // it on to the widget, where a way out is told from the rest; otherwise it
    // is refused here and no widget sees it.
    if (m_stop && !watched->isWidgetType())
        return false;
    refuse(event);
    return true;
}

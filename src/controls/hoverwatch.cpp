#include "controls/hoverwatch.h"

#include "controls/pointer.h"

#include <QEvent>
#include <QWidget>

HoverWatch::HoverWatch(QWidget *control) : QObject(control), m_control(control)
{
}

void HoverWatch::start()
{
    if (m_active)
        return;
    m_active = true;
    m_control->installEventFilter(this);
    for (QWidget *child : m_control->findChildren<QWidget *>()) {
        if (!child->isWindow() && !child->testAttribute(Qt::WA_TransparentForMouseEvents)) {
            child->installEventFilter(this);
            m_children.append(child);
        }
    }
    // Started by a move that was no longer over the control (it reached it
    // through a child): that ends the hover once the move is done, as a leave
    // would.
    if (!IsMouseOver(m_control)) {
        QMetaObject::invokeMethod(
            this, [this] {
                if (m_active && !IsMouseOver(m_control))
                    left();
            },
            Qt::QueuedConnection);
    }
}

void HoverWatch::stop()
{
    if (!m_active)
        return;
    m_active = false;
    m_control->removeEventFilter(this);
    for (const QPointer<QWidget> &child : std::as_const(m_children)) {
        if (child)
            child->removeEventFilter(this);
    }
    m_children.clear();
}

void HoverWatch::left()
{
    stop();
    emit pointerLeft();
}

bool HoverWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (m_active) {
        const QEvent::Type type = event->type();
        if (watched == m_control ? (type == QEvent::Leave || type == QEvent::Hide) : type == QEvent::Enter)
            left();
    }
    return QObject::eventFilter(watched, event);
}

#include "controls/zib_link_button.h"

#include "controls/hoverwatch.h"
#include "controls/pointer.h"

#include <QLabel>
#include <QMouseEvent>

zib_link_button::zib_link_button(QWidget *parent)
    : LabelControl(QStringLiteral("Lumaro Link Button"), true, parent), m_timer(new HoverWatch(this))
{
    m_timer->setObjectName(QStringLiteral("Timer1"));
    setMouseTracking(true);
    setCursor(PointingHandCursor());
    m_label->setCursor(PointingHandCursor());
    connect(m_timer, &HoverWatch::pointerLeft, this, [this] { setTextColour(QColor(0, 0, 255)); });
}

void zib_link_button::mouseMoveEvent(QMouseEvent *)
{
    setTextColour(QColor(255, 0, 0));
    m_timer->start();
}

void zib_link_button::mousePressEvent(QMouseEvent *)
{
    m_clickPending = true;
}

void zib_link_button::mouseReleaseEvent(QMouseEvent *event)
{
    if (std::exchange(m_clickPending, false) && rect().contains(event->position().toPoint()))
        emit LinkClick();
}

void zib_link_button::mouseDoubleClickEvent(QMouseEvent *)
{
    // The second press of a double click: one more LinkClick, and its release is
    // no click of its own.
    m_clickPending = false;
    emit LinkClick();
}

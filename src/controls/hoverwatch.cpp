#include "controls/hoverwatch.h"

#include "controls/pointer.h"

#include <QWidget>

HoverWatch::HoverWatch(QWidget *control) : QObject(control), m_control(control)
{
    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, &HoverWatch::tick);
}

void HoverWatch::start()
{
    m_timer.start();
}

void HoverWatch::stop()
{
    m_timer.stop();
}

void HoverWatch::tick()
{
    if (IsMouseOver(m_control))
        return;
    m_timer.stop();
    emit pointerLeft();
}

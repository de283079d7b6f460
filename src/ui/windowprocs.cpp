#include "ui/windowprocs.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>

void DragForm(QWidget *w)
{
    if (!w)
        return;
    QWidget *top = w->window();
    if (QWindow *handle = top->windowHandle())
        handle->startSystemMove();
}

void PinToRightEdge(QWidget *w)
{
    if (!w)
        return;
    const bool wasVisible = w->isVisible();
    w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QScreen *screen = w->screen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    w->move(area.x() + area.width() - w->frameGeometry().width(), w->y());
    if (wasVisible)
        w->show(); // changing window flags hides a visible window
}

#include "ui/windowprocs.h"

#include <QApplication>
#include <QMouseEvent>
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

void WindowDragger::watch(QWidget *w)
{
    if (w)
        w->installEventFilter(this);
}

bool WindowDragger::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *e = static_cast<QMouseEvent *>(event);
        m_armed = e->button() == Qt::LeftButton;
        m_pressedAt = e->globalPosition().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        const auto *e = static_cast<QMouseEvent *>(event);
        if (!m_armed)
            break;
        if (!(e->buttons() & Qt::LeftButton)) { // the release went elsewhere
            m_armed = false;
            break;
        }
        if ((e->globalPosition().toPoint() - m_pressedAt).manhattanLength() >= QApplication::startDragDistance()) {
            m_armed = false;
            m_move(static_cast<QWidget *>(watched));
        }
        break;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::Hide:
        m_armed = false;
        break;
    default:
        break;
    }
    return false;
}

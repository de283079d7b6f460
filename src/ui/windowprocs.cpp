/*
 * Helpers that place windows. DragForm hands a pointer drag to the window system, and
 * clampToScreen shifts a window so its frame lies in its screen's free area. An OnScreenKeeper
 * child filters the window's show, move and resize events and clamps again when the frame margins
 * change. KeepOnScreen adds a keeper only if the window has none and clamps at once. WindowDragger
 * arms on a left press and calls its move only after the drag distance.
 */
#include "ui/windowprocs.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

void DragForm(QWidget *w)
{
    if (!w)
        return;
    QWidget *top = w->window();
    if (QWindow *handle = top->windowHandle())
        handle->startSystemMove();
}

namespace {

void clampToScreen(QWidget *w)
{
    QScreen *screen = w->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = w->frameGeometry();
    QPoint to = frame.topLeft();
    // QRect::right() is inclusive, hence the +1. With area left 0 and right 1919, a 400-wide frame
    // at left 1700 goes to min(1700, 1520) = 1520. The outer max wins for a frame wider than the
    // area, so it starts at area.left().
    to.setX(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
    to.setY(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    if (to != frame.topLeft())
        w->move(to); // a window's position is its frame's
}

// Watches a window for a change of its frame: the window system adds the frame
// after the window was placed, which pushes the right and bottom edges outwards.
class OnScreenKeeper : public QObject
{
public:
    explicit OnScreenKeeper(QWidget *w) : QObject(w), m_window(w) { w->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize: {
            const QMargins frame = frameMargins();
            // Show always clamps, since the frame may only be known then. A move or resize with
            // unchanged margins is left alone, so the window is not pulled back each time it
            // moves.
            if (event->type() == QEvent::Show || frame != m_frame) {
                m_frame = frame;
                clampToScreen(m_window);
            }
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    QMargins frameMargins() const
    {
        const QRect frame = m_window->frameGeometry();
        const QRect inner = m_window->geometry();
        return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                frame.bottom() - inner.bottom()};
    }

    QWidget *m_window;
    QMargins m_frame;
};

} // namespace

void KeepOnScreen(QWidget *w)
{
    if (!w)
        return;
    w = w->window();
    const QObjectList children = w->children();
    // Looking for an existing keeper among the children keeps repeated calls from stacking filters
    // that would clamp twice.
    if (std::none_of(children.cbegin(), children.cend(), [](QObject *c) { return dynamic_cast<OnScreenKeeper *>(c); }))
        new OnScreenKeeper(w);
    clampToScreen(w);
}

void PinToRightEdge(QWidget *w)
{
    if (!w)
        return;
    const bool wasVisible = w->isVisible();
    w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (QScreen *screen = w->screen()) {
        const QRect area = screen->availableGeometry();
        // The window moves by its frame position, so subtracting the frame width puts the frame's
        // right edge on the area's right edge.
        w->move(area.x() + area.width() - w->frameGeometry().width(), w->y());
    }
    KeepOnScreen(w);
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
        // Every press resets the state, and only a left press arms it. The point is global, so the
        // reference does not shift when the window moves.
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
        // With a drag distance of 10 and a press at (100,100), a move to (106,105) gives 11 and
        // starts the move. Disarming first makes one drag call m_move once.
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

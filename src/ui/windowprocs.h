#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

class QWidget;

// Lets the window system move `w` with the pointer until the button is released,
// as a press on its caption would (borderless windows call it on a left press).
void DragForm(QWidget *w);
// Makes `w` stay on top and puts its right edge, frame included, on the right
// edge of the screen's free area; its top and height stay. The window is kept
// wholly on the screen (KeepOnScreen).
void PinToRightEdge(QWidget *w);
// Moves the window `w` so that all of it, its window frame included, lies in the
// free area of its screen: now, and again whenever the window system gives it a
// frame of another size (the frame is unknown until the window is first shown).
// A window larger than the area keeps its top left corner in it.
void KeepOnScreen(QWidget *w);

// Moves the window of the widgets it watches when the pointer is dragged on one
// of them with the left button held, as far as the system's drag distance: a
// click alone (however quick) never starts a move, so the window cannot go on
// following the pointer after the button came up. It only watches: the press,
// moves and release still reach the widget.
class WindowDragger : public QObject
{
    Q_OBJECT
public:
    // `move` starts the move of a widget's window: DragForm unless told otherwise.
    explicit WindowDragger(QObject *parent = nullptr, std::function<void(QWidget *)> move = {})
        : QObject(parent), m_move(move ? std::move(move) : DragForm)
    {
    }
    void watch(QWidget *w);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void(QWidget *)> m_move;
    bool m_armed = false;
    QPoint m_pressedAt; // global
};

#pragma once

#include <QCursor>
#include <QtTest>
#include <QWidget>
#include <QWindow>

// A screen point outside every test window.
inline const QPoint kParked(1, 1);

// Moves the pointer (the offscreen platform then sends the move) and lets the
// events arrive.
inline void pointTo(const QPoint &globalPos)
{
    QCursor::setPos(globalPos);
    QCoreApplication::processEvents();
}

// Mouse input at `pos` of `w` through the window system, as a user's would arrive
// (a double click as press, release, double click, release).
inline void systemMouse(QWidget *w, QTest::MouseAction action, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
                        Qt::KeyboardModifiers mods = {})
{
    QWindow *win = w->window()->windowHandle();
    const QPoint p = win->mapFromGlobal(w->mapToGlobal(pos));
    switch (action) {
    case QTest::MouseClick: QTest::mouseClick(win, button, mods, p); break;
    case QTest::MouseDClick: QTest::mouseDClick(win, button, mods, p); break;
    case QTest::MousePress: QTest::mousePress(win, button, mods, p); break;
    case QTest::MouseRelease: QTest::mouseRelease(win, button, mods, p); break;
    default: break;
    }
}

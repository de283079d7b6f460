#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>

// A user without a mouse, as the tests of whole windows play one.
namespace Keyboard {

inline QWidget *focused()
{
    return QApplication::focusWidget();
}

// Presses Tab until `target` has the focus, as a user watching the screen would;
// false when `presses` Tabs never reach it.
inline bool tabTo(QWidget *target, int presses = 120)
{
    for (int i = 0; i < presses && focused() != target; ++i) {
        if (!focused())
            return false;
        QTest::keyClick(focused(), Qt::Key_Tab);
    }
    return focused() == target;
}

} // namespace Keyboard

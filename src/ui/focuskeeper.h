#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

// Keeps the keyboard focus where it is across a step that disables the focused
// control for a while (a button turned off while its request runs): Qt moves
// the focus on to the next control that takes it, which may lie outside the
// page; when the step is over, the focus goes back to the control, if it can
// take it again.
class FocusKeeper
{
public:
    FocusKeeper() : m_focused(QApplication::focusWidget()) {}
    ~FocusKeeper()
    {
        if (m_focused && m_focused->isEnabled() && m_focused->isVisible())
            m_focused->setFocus(Qt::OtherFocusReason);
    }
    FocusKeeper(const FocusKeeper &) = delete;
    FocusKeeper &operator=(const FocusKeeper &) = delete;

private:
    QPointer<QWidget> m_focused;
};

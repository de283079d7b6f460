#pragma once

#include "controls/labelcontrol.h"

class HoverWatch;

// A link of a page's link bar: an underlined blue text, sized to its text, that
// turns red while the pointer is on it and raises LinkClick() when clicked. A double
// click raises LinkClick() twice (its first click, then the double click).
class zib_link_button : public LabelControl
{
    Q_OBJECT
public:
    explicit zib_link_button(QWidget *parent = nullptr);

signals:
    void LinkClick();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    HoverWatch *m_timer = nullptr; // "Timer1": runs only while the text is red
    bool m_clickPending = false;
};

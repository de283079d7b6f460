#pragma once

#include "controls/labelcontrol.h"

class HoverWatch;

// A link of a page's link bar: an underlined blue text, sized to its text, that
// turns red while the pointer is on it and raises LinkClick() when clicked. A double
// click raises LinkClick() twice (its first click, then the double click).
//
// It is a control of the keyboard too: Tab reaches it (a dotted frame shows the
// focus), Space or Enter opens it, and Alt with its access key (a letter of its
// caption, property AccessKey) opens it from anywhere in its window.
class zib_link_button : public LabelControl
{
    Q_OBJECT
    Q_PROPERTY(QString AccessKey READ AccessKey WRITE setAccessKey)
public:
    explicit zib_link_button(QWidget *parent = nullptr);

    QString AccessKey() const { return m_accessKey; }
    // One letter of the caption; the empty text for none.
    void setAccessKey(const QString &key);

signals:
    void LinkClick();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void captionChanged();

    HoverWatch *m_timer = nullptr; // "Timer1": runs only while the text is red
    bool m_clickPending = false;
    QString m_accessKey;
    int m_shortcutId = 0;
};

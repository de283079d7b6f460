#pragma once

#include "controls/xpbuttonbehaviour.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <optional>

class HoverWatch;

// The push button of every page and dialog: a painted face (light gradient, dark-blue
// frame, corners cut off its shape), an orange inner frame while the pointer is over
// it, a blue one while it has the focus, a darker banded face while the left button
// holds it down and a flat pale face when disabled.
//
// Hosts handle Click() and set Caption and the enabled state; in a Qt Designer form
// it is a custom widget (class TavXpButton, header tavxpbutton.h) whose "Caption"
// property takes the text, "&" marking the access key (Alt+key clicks it).
// Click() comes for a left click, for the release of Space or Enter, and for the
// access key; a double click gives one Click(). The other signals mirror the mouse
// and key input in the button's own codes (see XpButtonEvent).
class TavXpButton : public QWidget, private XpButtonSink
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(QColor ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(QColor ForeHover READ ForeHover WRITE setForeHover)

public:
    explicit TavXpButton(QWidget *parent = nullptr);
    ~TavXpButton() override;

    // The caption; until one is set it is the button's object name.
    QString Caption() const;
    void setCaption(const QString &caption);
    // Caption colour; the palette's window-text colour at first.
    QColor ForeColor() const { return m_foreColor; }
    void setForeColor(const QColor &colour);
    // Caption colour while the pointer is over the button; black at first. Takes
    // effect at the next redraw.
    QColor ForeHover() const { return m_foreHover; }
    void setForeHover(const QColor &colour) { m_foreHover = colour; }

    // The look of the face now shown.
    XpLook look() const { return m_look; }

    QSize sizeHint() const override;

signals:
    void Click();
    void MouseDown(int Button, int Shift, float X, float Y);
    void MouseMove(int Button, int Shift, float X, float Y);
    void MouseUp(int Button, int Shift, float X, float Y);
    void KeyPress(int KeyAscii);
    void KeyDown(int KeyCode, int Shift);
    void KeyUp(int KeyCode, int Shift);
    void MouseOver();
    void MouseOut();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // XpButtonSink
    void redraw(XpLook look) override;
    void repaintNow() override;
    void setHoverTimer(bool running) override;
    void moveFocus(bool forward) override;
    void raise(const XpButtonEvent &event) override;

    void SetAccessKey();

    XpButtonBehaviour m_behaviour{*this};
    HoverWatch *m_hoverTimer = nullptr;
    std::optional<QString> m_caption;
    QColor m_foreColor;
    QColor m_foreHover{Qt::black};
    QImage m_image; // the face, painted completely at every redraw
    XpLook m_look = XpLook::Normal;
    int m_shortcutId = 0;
    bool m_clickPending = false; // a press on the button waits for its release
};

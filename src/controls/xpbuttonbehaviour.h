#pragma once

#include <memory>

#include <QtGlobal>

// The look one redraw of the flat push button paints.
enum class XpLook {
    Disabled, // flat pale face, no dark frame, grey caption
    Pressed,  // darker banded face
    Normal,   // light gradient face
    Hover,    // normal face with the orange inner frame
    Focus,    // normal face with the blue inner frame
};

// One event the flat push button raises to its host. Mouse buttons and shift
// states use the button's own codes: button 1 left, 2 right, 4 middle (or-ed for a
// held state); shift 1 Shift, 2 Ctrl, 4 Alt. Key codes are virtual-key codes
// (13 Enter, 32 Space, 37..40 arrows, 65..90 letters); KeyPress carries the
// character code.
struct XpButtonEvent
{
    enum Kind { Click, MouseDown, MouseMove, MouseUp, KeyPress, KeyDown, KeyUp, MouseOver, MouseOut };
    Kind kind = Click;
    int code = 0; // mouse button (state), key code or character code
    int shift = 0;
    float x = 0;
    float y = 0;
};

// What the behaviour asks of the widget that shows it, in the order it asks.
class XpButtonSink
{
public:
    virtual ~XpButtonSink() = default;
    // Paint the whole face afresh in `look` and show it at the next paint.
    virtual void redraw(XpLook look) = 0;
    // Show the current face at once.
    virtual void repaintNow() = 0;
    virtual void setHoverTimer(bool running) = 0;
    // A Tab (forward) or Shift+Tab keystroke goes into the keyboard input.
    virtual void moveFocus(bool forward) = 0;
    virtual void raise(const XpButtonEvent &event) = 0;
};

// The flat push button's states and the order of its looks and events, without
// any widget: a widget feeds it mouse, key, focus and hover input and carries out
// what it asks through XpButtonSink.
//
// A click by mouse: pressed look, MouseDown, plain look, MouseUp, plain look, Click.
// A click by keyboard: pressed look (once the button has been clicked before),
// KeyDown, KeyPress, plain look, Click, KeyUp.
// A pointer visit: first move MouseOver and MouseMove with the hover look, second
// move MouseMove, then nothing until the hover tick that finds the pointer gone
// (plain look, MouseOut).
class XpButtonBehaviour
{
public:
    enum Key { KeyEnter = 13, KeySpace = 32, KeyLeft = 37, KeyUp = 38, KeyRight = 39, KeyDown = 40 };
    enum Button { NoButton = 0, LeftButton = 1, RightButton = 2, MiddleButton = 4 };

    explicit XpButtonBehaviour(XpButtonSink &sink) : m_sink(sink) {}
    ~XpButtonBehaviour() { *m_alive = false; }
    XpButtonBehaviour(const XpButtonBehaviour &) = delete;
    XpButtonBehaviour &operator=(const XpButtonBehaviour &) = delete;

    bool enabled() const { return m_enabled; }
    bool hovering() const { return m_hovering; }
    bool hasFocus() const { return m_hasFocus; }
    int lastButton() const { return m_lastButton; }
    int lastKey() const { return m_lastKey; }

    // Enabled state changed (the widget already refuses input while disabled).
    void setEnabled(bool enabled);
    // Resize, show, and a change of caption, font or colour: a plain redraw.
    void redrawPlain() { redraw(false); }

    // A pointer move; `buttons` is the held state, `over` the IsMouseOver answer.
    void mouseMove(int buttons, int shift, float x, float y, bool over);
    // A tick of the hover timer.
    void hoverTick(bool over);
    void mousePress(int button, int shift, float x, float y);
    void mouseRelease(int button, int shift, float x, float y);
    // The platform's click: a press and a release on the button.
    void click();
    // The platform's double click, which stands in for the second press.
    void doubleClick();

    void keyDown(int keyCode, int shift);
    void keyPress(int keyAscii);
    void keyUp(int keyCode, int shift);
    void focusIn();
    void focusOut();
    // The caption's access key was pressed.
    void accessKey();

private:
    void redraw(bool pressedRequest);
    void raise(XpButtonEvent::Kind kind, int code = 0, int shift = 0, float x = 0, float y = 0);
    void setHoverTimer(bool running);

    XpButtonSink &m_sink;
    bool m_enabled = true;
    bool m_hovering = false;
    bool m_moveLatch = false;
    bool m_hasFocus = false;
    bool m_hoverTimerRunning = false;
    int m_lastButton = 0;
    int m_lastKey = 0;
    // False once this is gone: a Click handler may delete the button with its page.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

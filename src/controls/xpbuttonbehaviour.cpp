/*
 * Keeps the button's state flags and turns each input into an ordered series of sink calls. redraw
 * picks one look from the flags, raise forwards an event, and setHoverTimer records the timer
 * state and passes it on. The move latch lets a pointer visit raise MouseOver once and then stay
 * quiet until hoverTick finds the pointer gone. Click comes from click(), accessKey() or an Enter
 * or Space release, and m_lastButton gates click() and doubleClick() to the left button.
 */
#include "controls/xpbuttonbehaviour.h"

void XpButtonBehaviour::setEnabled(bool enabled)
{
    m_enabled = enabled;
    redraw(false);
}

void XpButtonBehaviour::redraw(bool pressedRequest)
{
    // Priority is Disabled, then Pressed (asked for, and the last press was left), then Hover,
    // then Focus, then Normal. A focused button under the pointer therefore shows Hover.
    XpLook look = XpLook::Normal;
    if (!m_enabled)
        look = XpLook::Disabled;
    else if (pressedRequest && m_lastButton == LeftButton)
        look = XpLook::Pressed;
    else if (m_hovering)
        look = XpLook::Hover; // the hover frame wins over the focus frame
    else if (m_hasFocus)
        look = XpLook::Focus;
    m_sink.redraw(look);
}

void XpButtonBehaviour::raise(XpButtonEvent::Kind kind, int code, int shift, float x, float y)
{
    m_sink.raise(XpButtonEvent{kind, code, shift, x, y});
}

void XpButtonBehaviour::setHoverTimer(bool running)
{
    m_hoverTimerRunning = running;
    m_sink.setHoverTimer(running);
}

void XpButtonBehaviour::mouseMove(int buttons, int shift, float x, float y, bool over)
{
    // A move with right or middle held, alone or with left (for example 3), only raises MouseMove
    // and leaves the look alone.
    if (buttons != NoButton && buttons != LeftButton) {
        raise(XpButtonEvent::MouseMove, buttons, shift, x, y);
        return;
    }
    if (!over) {
        // Only reached while the button holds the mouse capture.
        if (!m_moveLatch)
            return;
        redraw(false);
        raise(XpButtonEvent::MouseMove, buttons, shift, x, y);
        return;
    }
    // The first move of a visit clears the latch again after starting the hover, and the second
    // move sets it. From the third move on, moves return here until hoverTick or a release clears
    // the latch.
    if (m_moveLatch)
        return;
    m_moveLatch = true;
    if (buttons == NoButton && !m_hovering) {
        setHoverTimer(true);
        m_hovering = true;
        m_moveLatch = false;
        redraw(false);
        raise(XpButtonEvent::MouseOver);
    }
    if (buttons == LeftButton) {
        // A left drag back over the button shows the pressed look. m_hovering is true only for
        // this redraw, so the look falls back to Hover if the last press was not the left button,
        // and no hover timer starts.
        m_hovering = true;
        redraw(true);
        m_hovering = false;
    }
    raise(XpButtonEvent::MouseMove, buttons, shift, x, y);
}

void XpButtonBehaviour::hoverTick(bool over)
{
    // Ticks that find the pointer still over the button are ignored; only a departure ends the
    // visit.
    if (over)
        return;
    setHoverTimer(false);
    m_hovering = false;
    m_moveLatch = false;
    redraw(false);
    raise(XpButtonEvent::MouseOut);
}

void XpButtonBehaviour::mousePress(int button, int shift, float x, float y)
{
    // Recorded first because redraw, click and doubleClick all read it. A right press gets no
    // pressed redraw but still raises MouseDown.
    m_lastButton = button;
    m_sink.repaintNow();
    if (button != RightButton)
        redraw(true);
    raise(XpButtonEvent::MouseDown, button, shift, x, y);
}

void XpButtonBehaviour::mouseRelease(int button, int shift, float x, float y)
{
    // After the pointer came back with the left button held, no hover timer runs
    // that would clear the latch; clearing it here keeps later visits alive.
    if (!m_hoverTimerRunning)
        m_moveLatch = false;
    redraw(false);
    m_sink.repaintNow();
    raise(XpButtonEvent::MouseUp, button, shift, x, y);
}

void XpButtonBehaviour::click()
{
    if (m_lastButton != LeftButton)
        return;
    redraw(false);
    m_sink.repaintNow();
    raise(XpButtonEvent::Click);
}

void XpButtonBehaviour::doubleClick()
{
    if (m_lastButton != LeftButton)
        return;
    // Replays a left press with zero coordinates and no shift: the pressed look and a MouseDown.
    mousePress(LeftButton, 0, 0, 0);
}

void XpButtonBehaviour::keyDown(int keyCode, int shift)
{
    // keyUp clicks only when the released key matches the last key pressed: Space down, Enter
    // down, Space up gives no Click, because m_lastKey is 13.
    m_lastKey = keyCode;
    if (keyCode == KeySpace || keyCode == KeyEnter)
        redraw(true);
    else if (keyCode == KeyLeft || keyCode == KeyRight)
        m_sink.moveFocus(true);
    else if (keyCode == KeyUp || keyCode == KeyDown)
        m_sink.moveFocus(false);
    raise(XpButtonEvent::KeyDown, keyCode, shift);
}

void XpButtonBehaviour::keyPress(int keyAscii)
{
    raise(XpButtonEvent::KeyPress, keyAscii);
}

void XpButtonBehaviour::keyUp(int keyCode, int shift)
{
    if ((keyCode == KeyEnter && m_lastKey == KeyEnter) || (keyCode == KeySpace && m_lastKey == KeySpace)) {
        redraw(false);
        // Setting this lets the next Space or Enter press show the pressed look, since redraw
        // grants Pressed only after a left button.
        m_lastButton = LeftButton;
        m_sink.repaintNow();
        // The local copy keeps the flag readable after a Click handler destroys this behaviour,
        // whose destructor sets it to false.
        const std::shared_ptr<bool> alive = m_alive;
        raise(XpButtonEvent::Click);
        if (!*alive)
            return; // the handler closed the button's page: no KeyUp from a button that is gone
    }
    raise(XpButtonEvent::KeyUp, keyCode, shift);
}

void XpButtonBehaviour::focusIn()
{
    m_hasFocus = true;
    redraw(true);
}

void XpButtonBehaviour::focusOut()
{
    m_hasFocus = false;
    redraw(false);
}

void XpButtonBehaviour::accessKey()
{
    // Forced to left so that click() passes its gate even if the last mouse press was another
    // button.
    m_lastButton = LeftButton;
    click();
}

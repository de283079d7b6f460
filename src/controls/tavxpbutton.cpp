/*
 * Adapts Qt widget input to XpButtonBehaviour and carries out what the behaviour asks through the
 * XpButtonSink methods. Mouse, key, focus, hover and shortcut events are turned into the
 * behaviour's codes (button bits, shift bits, virtual-key codes) and handed to m_behaviour, which
 * decides the look and the events. redraw renders the whole face into m_image, and paintEvent only
 * copies that image to the screen. raise turns each XpButtonEvent into the matching Qt signal. The
 * caption falls back to the object name, and each caption change re-grabs the Alt+key shortcut
 * through SetAccessKey.
 */
#include "controls/tavxpbutton.h"

#include "controls/accessiblebutton.h"
#include "controls/accesskey.h"
#include "controls/hoverwatch.h"
#include "controls/pointer.h"
#include "controls/xpbuttonpainter.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>

namespace {

// Maps the single button of a press or release to the behaviour's bit (1, 2 or 4); any other
// button, such as a back button, gives NoButton.
int buttonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return XpButtonBehaviour::LeftButton;
    case Qt::RightButton: return XpButtonBehaviour::RightButton;
    case Qt::MiddleButton: return XpButtonBehaviour::MiddleButton;
    default: return XpButtonBehaviour::NoButton;
    }
}

// Ors the bits of the held buttons, so left and middle held together give 1 | 4 = 5; other held
// buttons add nothing.
int buttonState(Qt::MouseButtons buttons)
{
    int state = 0;
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        if (buttons & b)
            state |= buttonCode(b);
    }
    return state;
}

// Shift bits in the behaviour's form, so Ctrl+Alt gives 2 | 4 = 6; the Meta modifier is not
// counted.
int shiftState(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0)
        | (modifiers & Qt::AltModifier ? 4 : 0);
}

// Virtual-key code of a Qt key: letters and digits keep their codes, the keys the
// button acts on and the common editing keys are translated, others give 0.
int keyCode(int key)
{
    // Qt's key values for A..Z and 0..9 are the uppercase ASCII codes, which are also the
    // virtual-key codes.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;
    // F1..F24 map to 112..135, so F5 is Key_F1 + 4 and gives 116.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return XpButtonBehaviour::KeyEnter;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return XpButtonBehaviour::KeySpace;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return XpButtonBehaviour::KeyLeft;
    case Qt::Key_Up: return XpButtonBehaviour::KeyUp;
    case Qt::Key_Right: return XpButtonBehaviour::KeyRight;
    case Qt::Key_Down: return XpButtonBehaviour::KeyDown;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
    }
}

// True for Enter, Space and the arrow range 37..40; the key handlers accept only these.
bool actsOn(int code)
{
    return code == XpButtonBehaviour::KeyEnter || code == XpButtonBehaviour::KeySpace
        || (code >= XpButtonBehaviour::KeyLeft && code <= XpButtonBehaviour::KeyDown);
}

} // namespace

// StrongFocus lets Tab and clicks give focus, which drives the focus look. Mouse tracking makes
// moves arrive with no button held, which is how a hover visit starts. WA_OpaquePaintEvent is set
// because the painted image covers the whole widget.
TavXpButton::TavXpButton(QWidget *parent)
    : QWidget(parent), m_hoverTimer(new HoverWatch(this)), m_foreColor(palette().color(QPalette::WindowText))
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The end of a pointer visit reaches the behaviour as a hover tick with the pointer gone.
    connect(m_hoverTimer, &HoverWatch::pointerLeft, this, [this] { m_behaviour.hoverTick(false); });
    // Until a caption is set the button shows its name, as a new one on a form does.
    connect(this, &QObject::objectNameChanged, this, [this] {
        if (!m_caption) {
            SetAccessKey();
            m_behaviour.redrawPlain();
        }
    });
    // A button made inside a disabled window starts disabled, without a change event.
    m_behaviour.setEnabled(isEnabled());
    // The callback given here takes the same accessKey path as Alt+key, so it ends in Click.
    AccessibleButton::mark(this, [this] { m_behaviour.accessKey(); });
}

TavXpButton::~TavXpButton() = default;

QString TavXpButton::Caption() const
{
    // Only an unset caption falls back to the object name; a caption set to an empty string stays
    // empty.
    return m_caption.value_or(objectName());
}

void TavXpButton::setCaption(const QString &caption)
{
    m_caption = caption;
    m_behaviour.redrawPlain();
    // SetAccessKey re-grabs the shortcut for the new caption's access key and updates the
    // accessible caption.
    SetAccessKey();
}

void TavXpButton::setForeColor(const QColor &colour)
{
    m_foreColor = colour;
    m_behaviour.redrawPlain();
}

QSize TavXpButton::sizeHint() const
{
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, Caption());
    // The minimum is 75 by 23; with a 100x15 caption the hint is 116x23. Measuring with
    // TextShowMnemonic leaves the "&" out of the width.
    return QSize(qMax(75, text.width() + 16), qMax(23, text.height() + 8));
}

void TavXpButton::SetAccessKey()
{
    AccessibleButton::setCaption(this, Caption());
    // Releases the previous grab first, so each caption change leaves at most one Alt shortcut
    // registered.
    if (m_shortcutId != 0) {
        releaseShortcut(m_shortcutId);
        m_shortcutId = 0;
    }
    const QChar key = AccessKeyOf(Caption());
    if (!key.isNull())
        m_shortcutId = grabShortcut(QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(key.toUpper().unicode()))));
}

void TavXpButton::redraw(XpLook look)
{
    m_look = look;
    XpButtonPaint paint;
    paint.size = size();
    paint.look = look;
    paint.background = palette().color(QPalette::Base);
    paint.caption = Caption();
    paint.font = font();
    // A grey caption when disabled, m_foreHover while hovering, otherwise m_foreColor. update()
    // only schedules a paint; repaintNow forces one at once.
    paint.captionColour = !m_behaviour.enabled() ? XpDisabledCaptionColour()
        : m_behaviour.hovering()                 ? m_foreHover
                                                 : m_foreColor;
    m_image = RenderXpButton(paint);
    update();
}

void TavXpButton::repaintNow()
{
    repaint();
}

void TavXpButton::setHoverTimer(bool running)
{
    if (running)
        m_hoverTimer->start();
    else
        m_hoverTimer->stop();
}

void TavXpButton::moveFocus(bool forward)
{
    // A keystroke put into the input is read after the current key is done.
    QMetaObject::invokeMethod(this, [this, forward] { focusNextPrevChild(forward); }, Qt::QueuedConnection);
}

void TavXpButton::raise(const XpButtonEvent &e)
{
    switch (e.kind) {
    case XpButtonEvent::Click: emit Click(); break;
    case XpButtonEvent::MouseDown: emit MouseDown(e.code, e.shift, e.x, e.y); break;
    case XpButtonEvent::MouseMove: emit MouseMove(e.code, e.shift, e.x, e.y); break;
    case XpButtonEvent::MouseUp: emit MouseUp(e.code, e.shift, e.x, e.y); break;
    case XpButtonEvent::KeyPress: emit KeyPress(e.code); break;
    case XpButtonEvent::KeyDown: emit KeyDown(e.code, e.shift); break;
    case XpButtonEvent::KeyUp: emit KeyUp(e.code, e.shift); break;
    case XpButtonEvent::MouseOver: emit MouseOver(); break;
    case XpButtonEvent::MouseOut: emit MouseOut(); break;
    }
}

bool TavXpButton::event(QEvent *event)
{
    if (event->type() == QEvent::Shortcut) {
        auto *shortcut = static_cast<QShortcutEvent *>(event);
        // Only the shortcut grabbed by SetAccessKey is consumed here; every other event goes on to
        // QWidget.
        if (shortcut->shortcutId() == m_shortcutId) {
            m_behaviour.accessKey();
            return true;
        }
    }
    return QWidget::event(event);
}

void TavXpButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(rect(), m_image);
}

void TavXpButton::resizeEvent(QResizeEvent *)
{
    // The mask cuts the corners, so both painting and clicks stay inside the shape. The face is
    // redrawn because the image is rendered at size().
    setMask(XpButtonShape(size()));
    m_behaviour.redrawPlain();
}

void TavXpButton::showEvent(QShowEvent *)
{
    m_behaviour.redrawPlain();
}

void TavXpButton::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::EnabledChange:
        // Changes the look to Disabled or back, because no look is computed anywhere else.
        m_behaviour.setEnabled(isEnabled());
        break;
    case QEvent::FontChange:
    case QEvent::PaletteChange:
        m_behaviour.redrawPlain();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

void TavXpButton::mousePressEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    // Marks the press so that the matching release can count as a click.
    m_clickPending = true;
    m_behaviour.mousePress(buttonCode(event->button()), shiftState(event->modifiers()), pos.x(), pos.y());
}

void TavXpButton::mouseReleaseEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    m_behaviour.mouseRelease(buttonCode(event->button()), shiftState(event->modifiers()), pos.x(), pos.y());
    // The click test uses the masked shape, so a release on a cut corner gives no Click.
    const bool onButton = XpButtonShape(size()).contains(event->position().toPoint());
    // std::exchange clears the flag on every release, so a later release with no new press cannot
    // click. click() also ignores the event unless the last press was the left button.
    if (std::exchange(m_clickPending, false) && onButton)
        m_behaviour.click();
}

void TavXpButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt delivers the second press of a double click as this event alone; its
    // release is no click of its own.
    m_clickPending = false;
    // The behaviour replays a left press. Because the flag is cleared above, the release that
    // follows gives no second Click.
    if (event->button() == Qt::LeftButton)
        m_behaviour.doubleClick();
}

void TavXpButton::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    // IsMouseOver decides whether the pointer counts as over the button, which the behaviour uses
    // to end a drag that has moved off.
    const bool over = IsMouseOver(this, event->globalPosition().toPoint());
    m_behaviour.mouseMove(buttonState(event->buttons()), shiftState(event->modifiers()), pos.x(), pos.y(), over);
}

void TavXpButton::keyPressEvent(QKeyEvent *event)
{
    const int code = keyCode(event->key());
    m_behaviour.keyDown(code, shiftState(event->modifiers()));
    // KeyDown is raised before KeyPress, which carries only the first character of the key's text.
    if (!event->text().isEmpty())
        m_behaviour.keyPress(event->text().at(0).unicode());
    // Keys the button does not act on go on to the dialog (Escape, default keys).
    event->setAccepted(actsOn(code));
}

void TavXpButton::keyReleaseEvent(QKeyEvent *event)
{
    // Auto-repeat releases are skipped, so holding Space gives one KeyUp and one Click, at the
    // real release.
    if (event->isAutoRepeat())
        return;
    const int code = keyCode(event->key());
    m_behaviour.keyUp(code, shiftState(event->modifiers()));
    event->setAccepted(actsOn(code));
}

void TavXpButton::focusInEvent(QFocusEvent *event)
{
    // The behaviour asks for a pressed redraw here, which shows the pressed look only when the
    // last press was the left button.
    m_behaviour.focusIn();
    QWidget::focusInEvent(event);
}

void TavXpButton::focusOutEvent(QFocusEvent *event)
{
    m_behaviour.focusOut();
    QWidget::focusOutEvent(event);
}

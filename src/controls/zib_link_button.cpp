/*
 * Turns a LabelControl into a link that can be clicked by mouse, by keyboard and by an Alt access
 * key. The constructor connects the hover watch that restores the colour and registers the widget
 * as an accessible button. It also ties captionChanged to text changes, so the marked caption, the
 * shortcut and the tooltip are rebuilt whenever the text or the access key changes. Mouse clicks
 * rely on a pending flag: a press sets it, and a release or a double click clears it.
 */
#include "controls/zib_link_button.h"

#include "controls/accessiblebutton.h"
#include "controls/accesskey.h"
#include "controls/hoverwatch.h"
#include "controls/pointer.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>
#include <QStyle>
#include <QStyleOptionFocusRect>

zib_link_button::zib_link_button(QWidget *parent)
    : LabelControl(QStringLiteral("Lumaro Link Button"), true, parent), m_timer(new HoverWatch(this))
{
    m_timer->setObjectName(QStringLiteral("Timer1"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(PointingHandCursor());
    m_label->setCursor(PointingHandCursor());
    // Mouse moves turn the text red and restart the watch; this signal is what turns it blue
    // again.
    connect(m_timer, &HoverWatch::pointerLeft, this, [this] { setTextColour(QColor(0, 0, 255)); });
    AccessibleButton::mark(this, [this] { emit LinkClick(); });
    connect(this, &LabelControl::textChanged, this, &zib_link_button::captionChanged);
    captionChanged();
}

void zib_link_button::setAccessKey(const QString &key)
{
    m_accessKey = key.left(1);
    captionChanged();
}

void zib_link_button::captionChanged()
{
    // The caption with its key marked, as a button's caption marks it.
    QString marked = BtnText();
    // Ampersands are doubled first so they show as themselves; then one '&' goes before the first
    // case-insensitive match of the key, e.g. "Save & Go" with key "g" becomes "Save && &Go".
    marked.replace(QLatin1Char('&'), QLatin1String("&&"));
    const qsizetype at = m_accessKey.isEmpty() ? -1 : marked.indexOf(m_accessKey, 0, Qt::CaseInsensitive);
    if (at >= 0)
        marked.insert(at, QLatin1Char('&'));
    AccessibleButton::setCaption(this, marked);

    // The old shortcut is released before a new one is grabbed, so a change of key leaves one at
    // most; id 0 means none is held.
    if (m_shortcutId != 0) {
        releaseShortcut(m_shortcutId);
        m_shortcutId = 0;
    }
    const QChar key = AccessKeyOf(marked);
    if (!key.isNull())
        m_shortcutId = grabShortcut(QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(key.toUpper().unicode()))));
    // With the key g the tooltip reads Alt+G; with no key it is cleared.
    setToolTip(key.isNull() ? QString() : QStringLiteral("Alt+") + key.toUpper());
}

bool zib_link_button::event(QEvent *event)
{
    // Only the shortcut this widget grabbed is handled here: it moves the focus to the link and
    // clicks it.
    if (event->type() == QEvent::Shortcut && static_cast<QShortcutEvent *>(event)->shortcutId() == m_shortcutId) {
        setFocus(Qt::ShortcutFocusReason);
        emit LinkClick();
        return true;
    }
    return LabelControl::event(event);
}

void zib_link_button::paintEvent(QPaintEvent *)
{
    // Nothing is painted without focus; focusIn and focusOut request a repaint so the frame
    // appears and disappears.
    if (!hasFocus())
        return;
    // Under the text: the dotted frame of a control that has the focus.
    QPainter p(this);
    AccessibleButton::drawFocusFrame(this, p, rect());
}

void zib_link_button::keyPressEvent(QKeyEvent *event)
{
    if (AccessibleButton::isPressKey(event)) {
        // Auto-repeated presses are swallowed without a click, so holding the key down clicks
        // once.
        if (!event->isAutoRepeat())
            emit LinkClick();
        return;
    }
    LabelControl::keyPressEvent(event);
}

void zib_link_button::focusInEvent(QFocusEvent *event)
{
    LabelControl::focusInEvent(event);
    update();
}

void zib_link_button::focusOutEvent(QFocusEvent *event)
{
    LabelControl::focusOutEvent(event);
    update();
}

void zib_link_button::mouseMoveEvent(QMouseEvent *)
{
    setTextColour(QColor(255, 0, 0));
    m_timer->start();
}

void zib_link_button::mousePressEvent(QMouseEvent *)
{
    m_clickPending = true;
}

void zib_link_button::mouseReleaseEvent(QMouseEvent *event)
{
    // std::exchange clears the flag in every case, and the click counts only if the release falls
    // inside the widget, so dragging off before release cancels it.
    if (std::exchange(m_clickPending, false) && rect().contains(event->position().toPoint()))
        emit LinkClick();
}

void zib_link_button::mouseDoubleClickEvent(QMouseEvent *)
{
    // The second press of a double click: one more LinkClick, and its release is
    // no click of its own.
    m_clickPending = false;
    emit LinkClick();
}

/*
 * Lets painted controls reach assistive tools as buttons. mark() hangs a ButtonFacts child on the
 * widget that holds the press callback, and setCaption() stores the caption in that child. The
 * factory, installed on the first mark(), gives a ButtonInterface to any widget that carries such
 * a child. That interface reads the name, access key and press action from the facts each time it
 * is asked, so a caption change shows at once. The other functions are key, painting and
 * caption-text helpers for the same controls.
 */
#include "controls/accessiblebutton.h"

#include "controls/accesskey.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWidget>

namespace AccessibleButton {

namespace {

// Held by a marked widget as a child: what pressing it does and its caption.
class ButtonFacts : public QObject
{
public:
    ButtonFacts(QWidget *widget, std::function<void()> press) : QObject(widget), press(std::move(press))
    {
        setObjectName(QStringLiteral("AccessibleButtonFacts"));
    }
    std::function<void()> press;
    QString caption;
};

// Found by its C++ type: it has no meta-object of its own, so findChild would take any child.
ButtonFacts *factsOf(const QObject *object)
{
    if (!object)
        return nullptr;
    for (QObject *child : object->children()) {
        if (auto *facts = dynamic_cast<ButtonFacts *>(child))
            return facts;
    }
    return nullptr;
}

class ButtonInterface : public QAccessibleWidget
{
public:
    explicit ButtonInterface(QWidget *w) : QAccessibleWidget(w, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        const ButtonFacts *facts = factsOf(widget());
        switch (t) {
        case QAccessible::Name:
            // An accessible name set on the widget itself wins over the caption.
            if (!widget()->accessibleName().isEmpty())
                return widget()->accessibleName();
            return facts ? withoutMarks(facts->caption).simplified() : QString(); // a caption on two lines is one name
        case QAccessible::Accelerator:
            return accessKey();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    // The access key is the press's key binding: what a screen reader tells
    // beside the name, over the accessibility bus too.
    QStringList keyBindingsForAction(const QString &action) const override
    {
        if (action == pressAction() && !accessKey().isEmpty())
            return {accessKey()};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        // A disabled control ignores the press and does not pass it on to the base class either.
        if (action == pressAction() && widget()->isEnabled()) {
            if (ButtonFacts *facts = factsOf(widget()); facts && facts->press)
                facts->press();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QString accessKey() const
    {
        const ButtonFacts *facts = factsOf(widget());
        const QChar key = facts ? AccessKeyOf(facts->caption) : QChar();
        if (key.isNull())
            return {};
        // Alt plus the upper-cased key, written the platform's way: a caption of "Ka&ydet" gives
        // Alt+Y.
        return QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(key.toUpper().unicode())))
            .toString(QKeySequence::NativeText);
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    // A widget that was never marked gets nullptr, which leaves Qt to pick its interface.
    return widget && factsOf(widget) ? new ButtonInterface(widget) : nullptr;
}

} // namespace

void mark(QWidget *widget, std::function<void()> press)
{
    // A static's initialiser runs only once, so the factory is installed on the first mark() only.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    // Marking a widget again replaces its press and keeps the caption already set.
    if (ButtonFacts *facts = factsOf(widget))
        facts->press = std::move(press);
    else
        new ButtonFacts(widget, std::move(press));
}

void setCaption(QWidget *widget, const QString &caption)
{
    ButtonFacts *facts = factsOf(widget);
    // An unmarked widget is skipped, and an unchanged caption sends no notice.
    if (!facts || facts->caption == caption)
        return;
    facts->caption = caption;
    if (QAccessible::isActive()) {
        QAccessibleEvent event(widget, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

bool isPressKey(const QKeyEvent *event)
{
    const bool key = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The modifiers must match exactly, so Shift+Space or Ctrl+Enter does not press.
    return key && (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier);
}

void drawFocusFrame(QWidget *widget, QPainter &painter, const QRect &rect)
{
    QStyleOptionFocusRect option;
    option.initFrom(widget);
    option.rect = rect;
    // Both flags are set so that styles which draw the frame only after keyboard navigation still
    // draw it.
    option.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
    option.backgroundColor = widget->palette().color(QPalette::Window);
    widget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, widget);
}

QString withoutMarks(const QString &caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&') {
            // A lone "&" at the end is dropped: "Save&" gives "Save", and "A&&B" gives "A&B".
            if (i + 1 >= caption.size())
                break;
            ++i; // "&&" draws one ampersand; "&x" draws x
        }
        out.append(caption.at(i));
    }
    return out;
}

} // namespace AccessibleButton

#include "ui/contextmenukey.h"

#include "ui/appfilter.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>

namespace ContextMenuKey {

namespace {

class ShiftF10Filter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::ShiftModifier || key->isAutoRepeat())
            return false;
        // The key press goes to the focused control first; that one gets the menu.
        QWidget *target = QApplication::focusWidget();
        if (!target || target != watched || !target->isEnabled())
            return false;
        // Where Qt puts the menu of the Menu key: at the control's cursor or current item.
        const QPoint pos = target->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, pos, target->mapToGlobal(pos), Qt::NoModifier);
        QApplication::sendEvent(target, &menu);
        return true;
    }
};

} // namespace

void install(QCoreApplication *app)
{
    installAppFilter<ShiftF10Filter>(app);
}

} // namespace ContextMenuKey

#include "ui/qtcontrolnames.h"

#include "ui/appfilter.h"

#include "controls/accessiblebutton.h"
#include "controls/gridview.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QAbstractScrollArea>
#include <QCalendarWidget>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <utility>

namespace QtControlNames {

namespace {

class NameFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Focus events reach more than widgets: the widget's style and its
        // window are told too. Only a widget has a host to be named after.
        if (event->type() == QEvent::FocusIn) {
            if (watched->isWidgetType())
                nameAsItsHost(static_cast<QWidget *>(watched));
            // A calendar tells its name when the keys come to it; its chosen
            // day is told after, as a grid's current row is.
            if (watched->objectName() == QLatin1String("qt_calendar_calendarview")) {
                auto *view = static_cast<QAbstractItemView *>(watched);
                QMetaObject::invokeMethod(view, [view] { GridView::tellCurrentCell(view); }, Qt::QueuedConnection);
            }
            return false;
        }
        if (event->type() != QEvent::Polish)
            return false;
        if (auto *tabs = qobject_cast<QTabWidget *>(watched)) {
            // The policy passes on to the focus proxy, the tab bar, which keeps its own.
            const Qt::FocusPolicy bar = tabs->tabBar()->focusPolicy();
            tabs->setFocusPolicy(Qt::NoFocus);
            tabs->tabBar()->setFocusPolicy(bar);
            return false;
        }
        if (watched->objectName() == QLatin1String("qt_calendar_calendarview")) {
            auto *view = static_cast<QWidget *>(watched);
            if (view->accessibleName().isEmpty()) {
                auto *calendar = qobject_cast<QCalendarWidget *>(view->parentWidget());
                view->setAccessibleName(calendar && !calendar->accessibleName().isEmpty() ? calendar->accessibleName()
                                                                                        : QStringLiteral("Takvim"));
            }
            return false;
        }
        if (auto *area = qobject_cast<QAbstractScrollArea *>(watched)) {
            // A view put by code into a form's named placeholder (a chart) takes
            // the placeholder's name, and so does its viewport; the placeholder
            // keeps none, or a reader would say it twice.
            QWidget *host = area->parentWidget();
            if (area->accessibleName().isEmpty() && host && host->metaObject() == &QWidget::staticMetaObject
                && !host->accessibleName().isEmpty()) {
                area->setAccessibleName(host->accessibleName());
                host->setAccessibleName(QString());
            }
            if (area->viewport() && area->viewport()->accessibleName().isEmpty())
                area->viewport()->setAccessibleName(area->accessibleName());
            return false;
        }
        if (auto *combo = qobject_cast<QComboBox *>(watched)) {
            labelFileDialogBox(combo);
            return false;
        }
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->accessibleName().isEmpty() || !button->text().isEmpty())
            return false;
        if (button->objectName() == QLatin1String("qt_calendar_prevmonth"))
            button->setAccessibleName(QStringLiteral("Önceki Ay"));
        else if (button->objectName() == QLatin1String("qt_calendar_nextmonth"))
            button->setAccessibleName(QStringLiteral("Sonraki Ay"));
        else if (!button->toolTip().isEmpty())
            button->setAccessibleName(button->toolTip());
        return false;
    }

private:
    // Qt's own file dialog shows a label beside its folder and type boxes but
    // makes neither label the box's buddy: a reader would hear no name for them.
    static void labelFileDialogBox(QComboBox *combo)
    {
        static constexpr std::pair<const char *, const char *> labels[] = {{"lookInCombo", "lookInLabel"},
                                                                           {"fileTypeCombo", "fileTypeLabel"}};
        auto *files = qobject_cast<QFileDialog *>(combo->window());
        for (const auto &[box, labelName] : labels) {
            if (!files || combo->objectName() != QLatin1String(box))
                continue;
            if (auto *label = files->findChild<QLabel *>(QLatin1String(labelName)); label && !label->buddy())
                label->setBuddy(combo);
        }
    }

    // A control that hands its focus on to a part of its own (the web view to
    // the engine's surface) is heard through that part: the part takes its name.
    // The control keeps no name of its own, or a reader would say it twice.
    static void nameAsItsHost(QWidget *part)
    {
        QWidget *host = part ? part->parentWidget() : nullptr;
        if (!host || qobject_cast<QTabBar *>(part) || host->focusProxy() != part || !part->accessibleName().isEmpty() || host->accessibleName().isEmpty())
            return;
        part->setAccessibleName(host->accessibleName());
        host->setAccessibleName(QString());
    }
};

// The text of the label that names `w` (its buddy), without the access-key mark.
QString labelText(const QWidget *w)
{
    for (const QLabel *label : w->window()->findChildren<QLabel *>()) {
        if (label->buddy() == w)
            return AccessibleButton::withoutMarks(label->text()).simplified();
    }
    return {};
}

// A list box that drops down (not editable): on this platform Qt hands its
// chosen item to assistive tools as its name, so every type box of the custom
// fields was heard as "Text". Here its name is its own or its label's, never the
// title of the frame it stands in (what Qt falls back to: "Format" for a box of
// the file page); its chosen item is its value.
class NamedComboInterface : public QAccessibleWidget
{
public:
    explicit NamedComboInterface(QComboBox *combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return combo()->accessibleName().isEmpty() ? labelText(combo()) : combo()->accessibleName();
        if (t == QAccessible::Value)
            return combo()->currentText();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == combo()->view() ? 0 : -1;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString &action) override
    {
        if (action == showMenuAction() || action == pressAction())
            combo()->showPopup();
    }

private:
    QComboBox *combo() const { return static_cast<QComboBox *>(object()); }
};

QAccessibleInterface *namedComboFactory(const QString &, QObject *object)
{
    auto *combo = qobject_cast<QComboBox *>(object);
    if (!combo || combo->isEditable())
        return nullptr;
    return new NamedComboInterface(combo);
}

// A widget that hands its focus on to a part of its own is told focused by Qt
// whenever that part is: the row of buttons under a message box, an input box
// or a dialog (its first button), a tab widget (its tab bar), a calendar (its
// day grid). A screen reader that looks for the focus (as it does in a box of
// one button, where a Tab sends no focus event) finds the host first, a
// nameless panel, and says "panel" while the keys are on "Tamam". The host is
// never a stop of its own: only the part that has the keys is told focused.
class FocusHostInterface : public QAccessibleWidget
{
public:
    FocusHostInterface(QWidget *host, QAccessible::Role role) : QAccessibleWidget(host, role) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (QApplication::focusWidget() != widget())
            s.focused = false;
        return s;
    }
};

// The calendar keeps the order it is seen in, as Qt's own interface for it
// gives it: the month bar above, then the day grid.
class CalendarHostInterface : public FocusHostInterface
{
public:
    explicit CalendarHostInterface(QCalendarWidget *calendar) : FocusHostInterface(calendar, QAccessible::Table) {}

    QAccessibleInterface *child(int index) const override
    {
        const QList<QAccessibleInterface *> parts = inOrderSeen();
        return index >= 0 && index < parts.size() ? parts.at(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return inOrderSeen().indexOf(const_cast<QAccessibleInterface *>(child));
    }

private:
    QList<QAccessibleInterface *> inOrderSeen() const
    {
        QList<QAccessibleInterface *> parts;
        for (int i = 0; i < childCount(); ++i)
            parts << QAccessibleWidget::child(i);
        std::stable_partition(parts.begin(), parts.end(), [](const QAccessibleInterface *part) {
            return part && part->object()
                   && part->object()->objectName() == QLatin1String("qt_calendar_navigationbar");
        });
        return parts;
    }
};

QAccessibleInterface *focusHostFactory(const QString &, QObject *object)
{
    // The roles Qt gives them itself.
    if (auto *row = qobject_cast<QDialogButtonBox *>(object))
        return new FocusHostInterface(row, QAccessible::Grouping);
    if (auto *tabs = qobject_cast<QTabWidget *>(object))
        return new FocusHostInterface(tabs, QAccessible::Client);
    if (auto *calendar = qobject_cast<QCalendarWidget *>(object))
        return new CalendarHostInterface(calendar);
    return nullptr;
}

} // namespace

void install(QCoreApplication *app)
{
    installAppFilter<NameFilter>(app);
    static bool factoryInstalled = false;
    if (!factoryInstalled) {
        factoryInstalled = true;
        QAccessible::installFactory(namedComboFactory);
        QAccessible::installFactory(focusHostFactory);
    }
}

} // namespace QtControlNames

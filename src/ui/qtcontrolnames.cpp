#include "ui/qtcontrolnames.h"

#include "ui/appfilter.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCalendarWidget>
#include <QEvent>
#include <QTabBar>
#include <QTabWidget>

namespace QtControlNames {

namespace {

class NameFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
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
            // A view put by code into a form's named placeholder (a chart) is
            // named as the placeholder, and so is its viewport.
            QWidget *host = area->parentWidget();
            if (area->accessibleName().isEmpty() && host && host->metaObject() == &QWidget::staticMetaObject
                && !host->accessibleName().isEmpty())
                area->setAccessibleName(host->accessibleName());
            if (area->viewport() && area->viewport()->accessibleName().isEmpty())
                area->viewport()->setAccessibleName(area->accessibleName());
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
};

} // namespace

void install(QCoreApplication *app)
{
    installAppFilter<NameFilter>(app);
}

} // namespace QtControlNames

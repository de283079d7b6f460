#include "ui/qtcontrolnames.h"

#include "ui/appfilter.h"

#include <QAbstractButton>
#include <QEvent>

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

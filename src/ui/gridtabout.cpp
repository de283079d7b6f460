#include "ui/gridtabout.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>

namespace {
class GridTabOut : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Polish comes once, before a widget is first shown: every form's grids
        // pass here, whoever made them.
        if (event->type() == QEvent::Polish) {
            if (auto *view = qobject_cast<QAbstractItemView *>(watched))
                view->setTabKeyNavigation(false);
        }
        return false;
    }
};
} // namespace

void letTabLeaveGrids(QCoreApplication *app)
{
    static const QString name = QStringLiteral("textoriaGridTabOut");
    if (!app || app->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *filter = new GridTabOut(app);
    filter->setObjectName(name);
    app->installEventFilter(filter);
}

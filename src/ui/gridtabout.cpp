#include "ui/gridtabout.h"

#include "ui/appfilter.h"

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
    installAppFilter<GridTabOut>(app);
}

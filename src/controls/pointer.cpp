#include "pointer.h"

#include <QApplication>
#include <QWidget>

bool IsMouseOver(const QWidget *control)
{
    return control && IsMouseOver(control, QCursor::pos(control->screen()));
}

bool IsMouseOver(const QWidget *control, const QPoint &globalPos)
{
    if (!control || !control->isVisible())
        return false;
    return QApplication::widgetAt(globalPos) == control;
}

QCursor PointingHandCursor()
{
    return QCursor(Qt::PointingHandCursor);
}

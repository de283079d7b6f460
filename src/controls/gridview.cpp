#include "controls/gridview.h"

#include <QAccessible>
#include <QMetaObject>

GridView::GridView(QWidget *parent) : QTableView(parent) {}

void GridView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (hasFocus())
        QTableView::currentChanged(current, previous);
    else
        QAbstractItemView::currentChanged(current, previous); // all but the focus notice
}

void GridView::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    // The widget's own focus notice (the table's name) is sent once this
    // handler has returned: the cell is told after it, in the next turn.
    QMetaObject::invokeMethod(this, [this] { tellCurrentCell(this); }, Qt::QueuedConnection);
}

void GridView::tellCurrentCell(QAbstractItemView *view)
{
    const QModelIndex current = view->currentIndex();
    if (!view->hasFocus() || !current.isValid() || !QAccessible::isActive())
        return;
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface *cells = table ? table->tableInterface() : nullptr;
    QAccessibleInterface *cell = cells ? cells->cellAt(current.row(), current.column()) : nullptr;
    const int child = cell ? table->indexOfChild(cell) : -1;
    if (child < 0)
        return;
    QAccessibleEvent told(view, QAccessible::Focus);
    told.setChild(child);
    QAccessible::updateAccessibility(&told);
}

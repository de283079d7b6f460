#include "controls/gridview.h"

GridView::GridView(QWidget *parent) : QTableView(parent) {}

void GridView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (hasFocus())
        QTableView::currentChanged(current, previous);
    else
        QAbstractItemView::currentChanged(current, previous); // all but the focus notice
}

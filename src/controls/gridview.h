#pragma once

#include <QTableView>

// The table every page's grid is. A table tells a screen reader that the
// keyboard focus went to its current cell whenever that cell changes, also
// when the program picks the row itself (a list filled, a new package chosen)
// while the focus is on something else: the user would hear the cell while
// the keys still go to the button they were on. This one tells it only while
// the keyboard focus is in it; and when the keys come to it (by Tab or a
// click) it tells its current cell after its own name, so the user hears the
// row the arrow keys start from, also one the program picked meanwhile.
class GridView : public QTableView
{
    Q_OBJECT

public:
    explicit GridView(QWidget *parent = nullptr);

    // Tells a screen reader that the keyboard focus is on `view`'s current
    // cell, when the focus is in `view` and it has one (for a view made by Qt
    // itself, a calendar's, as this one does when it takes the focus).
    static void tellCurrentCell(QAbstractItemView *view);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void focusInEvent(QFocusEvent *event) override;
};

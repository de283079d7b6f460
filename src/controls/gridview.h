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

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void tellCurrentCell();
};

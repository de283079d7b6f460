#pragma once

#include <QWidget>

class QLineEdit;
class QScrollBar;

// The pager of lists shown a page at a time: a back and a forward arrow around the
// text "CurrentPage/TotalPageSize". It neither counts nor bounds pages: an arrow
// raises PageChange() (1 = next page, 2 = previous page) even at the first or last
// page, and the host moves CurrentPage itself. Fixed at 89 x 20 pixels.
class zibPager : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int CurrentPage READ CurrentPage WRITE setCurrentPage)
    Q_PROPERTY(int TotalPageSize READ TotalPageSize WRITE setTotalPageSize)

public:
    enum Direction { NextPage = 1, PreviousPage = 2 };

    explicit zibPager(QWidget *parent = nullptr);

    int CurrentPage() const { return m_currentPage; }
    void setCurrentPage(int page);
    int TotalPageSize() const { return m_totalPageSize; }
    void setTotalPageSize(int pages);

signals:
    void PageChange(int direction);

private:
    void refreshText();
    void onValueChanged(int value);

    QScrollBar *m_bar = nullptr;  // "FlatScrollBar1": rests at 1, an arrow moves it to 0 or 2
    QLineEdit *m_text = nullptr;  // "Text1": covers the track, so only the arrows are reachable
    int m_currentPage = 0;
    int m_totalPageSize = 0;
};

#pragma once

#include <QApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QTreeView>

#include <cmath>

// The header above a table's or a tree's columns.
inline const QHeaderView *gridHeader(const QAbstractItemView *grid)
{
    if (const auto *table = qobject_cast<const QTableView *>(grid))
        return table->horizontalHeader();
    if (const auto *tree = qobject_cast<const QTreeView *>(grid))
        return tree->header();
    return nullptr;
}

// Whether a grid column is wide enough to show `text` whole: the cell's text at
// the grid's font plus the item delegate's margins on both sides, the table's
// grid line, and in a tree's first column the root's indentation.
inline bool cellShows(const QAbstractItemView *grid, int column, const QString &text)
{
    const QHeaderView *header = gridHeader(grid);
    int room = header->sectionSize(column);
    room -= 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
    if (const auto *table = qobject_cast<const QTableView *>(grid); table && table->showGrid())
        room -= 1;
    if (const auto *tree = qobject_cast<const QTreeView *>(grid);
        tree && tree->rootIsDecorated() && header->visualIndex(column) == 0)
        room -= tree->indentation();
    return room >= std::ceil(QFontMetricsF(grid->font()).horizontalAdvance(text));
}

// Whether the column's header shows `caption` whole at the header's font.
inline bool headerShows(const QAbstractItemView *grid, int column, const QString &caption)
{
    const QHeaderView *header = gridHeader(grid);
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    return header->sectionSize(column) >= QFontMetricsF(header->font()).horizontalAdvance(caption) + 2 * margin;
}

// Whether a number column keeps at least its designed width and shows `number`
// and its caption whole.
inline bool numberColumnShows(const QAbstractItemView *grid, int column, int designedWidth, const QString &number,
                              const QString &caption = QStringLiteral("GsmNo"))
{
    return gridHeader(grid)->sectionSize(column) >= designedWidth && cellShows(grid, column, number)
           && headerShows(grid, column, caption);
}

// The application's font at another size while it lives, for windows made
// meanwhile (and their grids) to take.
class AppFontSize
{
public:
    explicit AppFontSize(int points) : m_saved(QApplication::font())
    {
        QFont font = m_saved;
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    ~AppFontSize() { QApplication::setFont(m_saved); }
    AppFontSize(const AppFontSize &) = delete;
    AppFontSize &operator=(const AppFontSize &) = delete;

private:
    QFont m_saved;
};

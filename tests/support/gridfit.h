#pragma once

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>

// Whether a grid column is wide enough to show `text` whole: the cell's text at
// the grid's font plus the item delegate's margins on both sides.
inline bool cellShows(const QTableView *grid, int column, const QString &text)
{
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    return grid->columnWidth(column) >= QFontMetrics(grid->font()).horizontalAdvance(text) + 2 * margin;
}

// Whether the column's header shows `caption` whole at the header's font.
inline bool headerShows(const QTableView *grid, int column, const QString &caption)
{
    const QHeaderView *header = grid->horizontalHeader();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    return grid->columnWidth(column) >= QFontMetrics(header->font()).horizontalAdvance(caption) + 2 * margin;
}

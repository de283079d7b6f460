/*
 * TableBuilder keeps only non-empty cells in a flat vector and notes whether they arrived in
 * line/column order, so sortCells() sorts and removes duplicates only when needed. finish() turns
 * the cells into a table padded to the width, after a cost check against the options. deliver()
 * instead streams the cells in order into a RowAssembler, which holds one line and hands it to the
 * sink when a later line starts or at finish(). Both finish() and deliver() leave the builder
 * without cells.
 */
#include "core/sheets/tablebuilder.h"

#include <algorithm>

void TableBuilder::setCell(int line, int column, QString text)
{
    if (text.isEmpty() || line < 0 || column < 0)
        return;
    if (!m_cells.empty()) {
        const Cell &last = m_cells.back();
        // A place equal to the last one also clears m_sorted, so a duplicate forces the pass in
        // sortCells() that keeps the later text.
        if (line < last.line || (line == last.line && column <= last.column))
            m_sorted = false;
    }
    m_cells.push_back({line, column, std::move(text)});
}

void TableBuilder::extendTo(int lines, int columns)
{
    m_lines = std::max(m_lines, lines);
    m_columns = std::max(m_columns, columns);
}

void TableBuilder::append(TableBuilder &&other)
{
    if (!other.m_cells.empty()) {
        // The joined cells stay sorted only when other was sorted and its first cell comes
        // strictly after this builder's last.
        if (!other.m_sorted || (!m_cells.empty() && (other.m_cells.front().line < m_cells.back().line
                                                     || (other.m_cells.front().line == m_cells.back().line
                                                         && other.m_cells.front().column <= m_cells.back().column))))
            m_sorted = false;
        m_cells.insert(m_cells.end(), std::make_move_iterator(other.m_cells.begin()),
                       std::make_move_iterator(other.m_cells.end()));
    }
    extendTo(other.m_lines, other.m_columns);
    other.m_cells.clear();
}

// Orders the cells by place; of two at one place the one set later stays.
void TableBuilder::sortCells()
{
    if (m_sorted)
        return;
    // The sort is stable, so cells at one place keep their arrival order, and the loop below, by
    // overwriting back(), leaves the latest one.
    std::stable_sort(m_cells.begin(), m_cells.end(), [](const Cell &a, const Cell &b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    std::vector<Cell> unique;
    unique.reserve(m_cells.size());
    for (Cell &c : m_cells) {
        if (!unique.empty() && unique.back().line == c.line && unique.back().column == c.column)
            unique.back() = std::move(c);
        else
            unique.push_back(std::move(c));
    }
    m_cells = std::move(unique);
    m_sorted = true;
}

bool TableBuilder::finish(SpreadsheetReader::Table *table, bool headerLine,
                          const SpreadsheetReader::Options &options)
{
    *table = SpreadsheetReader::Table();
    sortCells();

    // What the table will cost: one entry per line (gaps included) and one per
    // cell up to each line's last value, the heading padded to the width.
    int width = m_columns;
    qint64 lines = m_lines;
    qint64 cost = 0;
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        const Cell &c = m_cells[i];
        width = std::max(width, c.column + 1);
        lines = std::max<qint64>(lines, qint64(c.line) + 1);
        // With the cells sorted, the last cell of a line holds its highest column, so each line
        // adds that column + 1. Example: cells (0,2), (0,5) and (3,1) without heading give 6 + 2
        // plus 4 lines, a cost of 12.
        if (i + 1 == m_cells.size() || m_cells[i + 1].line != c.line)
            cost += c.column + 1;
    }
    cost += lines + (headerLine ? width : 0);
    // Continuing the example with minTableSlots 10 and spreadFactor 2: the budget is max(10, 2×3)
    // = 10, so the cost of 12 is refused.
    const qint64 budget = std::max<qint64>(options.minTableSlots, qint64(options.spreadFactor) * qint64(m_cells.size()));
    if (cost > budget)
        return false;

    table->columnCount = width;
    const int firstData = headerLine ? 1 : 0;
    auto cell = m_cells.begin();
    if (headerLine) {
        table->header.resize(width);
        for (; cell != m_cells.end() && cell->line == 0; ++cell)
            table->header[cell->column] = std::move(cell->text);
    }
    if (lines > firstData)
        table->rows.reserve(lines - firstData);
    for (qint64 line = firstData; line < lines; ++line) {
        QStringList row;
        auto end = cell;
        while (end != m_cells.end() && end->line == line)
            ++end;
        if (end != cell) {
            // A row is only as wide as its last value, and a line with no cells becomes an empty
            // row.
            row.resize(std::prev(end)->column + 1);
            for (; cell != end; ++cell)
                row[cell->column] = std::move(cell->text);
        }
        table->rows.append(std::move(row));
    }
    m_cells.clear();
    return true;
}

int TableBuilder::lastLine() const
{
    int last = -1;
    for (const Cell &c : m_cells)
        last = std::max(last, c.line);
    return last;
}

bool TableBuilder::visit(const std::function<bool(int line, int column)> &look) const
{
    for (const Cell &c : m_cells)
        if (!look(c.line, c.column))
            return false;
    return true;
}

bool TableBuilder::deliver(RowAssembler &rows)
{
    // Sorting first matters because RowAssembler refuses any cell behind the one before it.
    sortCells();
    bool ok = true;
    for (Cell &c : m_cells) {
        if (!rows.add(c.line, c.column, std::move(c.text))) {
            ok = false;
            break;
        }
    }
    m_cells.clear();
    return ok;
}

bool RowAssembler::add(int line, int column, QString text)
{
    if (m_stopped || m_outOfOrder)
        return false;
    // Empty or misplaced cells are dropped but still count as accepted.
    if (text.isEmpty() || line < 0 || column < 0)
        return true;
    if (line != m_line) {
        if (line < m_line) {
            m_outOfOrder = true;
            return false;
        }
        if (!flush())
            return false;
        m_line = line;
    }
    // The column must be past every one already held; resize() then fills the gap with null
    // strings.
    if (column < m_row.size()) {
        m_outOfOrder = true;
        return false;
    }
    m_row.resize(column);
    m_row.append(std::move(text));
    return true;
}

bool RowAssembler::flush()
{
    if (m_row.isEmpty())
        return true;
    // Once the sink refuses, m_stopped makes every later add() and finish() fail.
    m_stopped = !m_sink(m_line, m_row);
    m_row.clear();
    return !m_stopped;
}

bool RowAssembler::completeBefore(int line)
{
    // Flushes only when the held line is before line; otherwise it returns true without handing
    // anything on.
    return m_stopped || m_outOfOrder || m_line >= line || flush();
}

bool RowAssembler::finish()
{
    return !m_stopped && !m_outOfOrder && flush();
}

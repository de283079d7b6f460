#pragma once

#include "core/sheets/spreadsheetreader.h"

#include <functional>
#include <vector>

// Collects the cells of a sheet, keyed by 0-based line and column, and builds
// the reader's table from them. Only cells holding a value are kept, so the
// memory it takes follows the cells present, not the span they cover; a table
// whose rows would cost far more than its cells is refused in finish().
//
// Cells may come in any order: a later cell at the same place replaces an
// earlier one.
class TableBuilder
{
public:
    void setCell(int line, int column, QString text);
    // Makes the table at least this many lines long and this wide (a text
    // file's every line is a row, its empty cells counted in the width).
    void extendTo(int lines, int columns);
    // Takes over the cells another builder collected.
    void append(TableBuilder &&other);
    qsizetype cellCount() const { return qsizetype(m_cells.size()); }
    void reserve(qsizetype cells) { m_cells.reserve(std::size_t(cells)); }
    // The last line holding a value; -1 when none.
    int lastLine() const;
    // Every cell's place, in no order; look(line, column) returns false to stop.
    bool visit(const std::function<bool(int line, int column)> &look) const;
    // Hands the cells on in order to rows and forgets them; false when rows refused one.
    bool deliver(class RowAssembler &rows);

    // Fills table; with headerLine, line 0 is the heading and the rows start at
    // line 1. False (table left empty) when the table would exceed the
    // options' bound for the cells it holds.
    bool finish(SpreadsheetReader::Table *table, bool headerLine, const SpreadsheetReader::Options &options);

private:
    struct Cell {
        int line;
        int column;
        QString text;
    };
    void sortCells();

    std::vector<Cell> m_cells;
    bool m_sorted = true;
    int m_lines = 0;
    int m_columns = 0;
};

// Cells that come in line order, and in column order within a line, handed on
// as rows one line at a time without holding the sheet. Empty texts are no
// values; a line without one is left out.
class RowAssembler
{
public:
    explicit RowAssembler(const SpreadsheetReader::RowSink &sink) : m_sink(sink) {}

    // False when the cell comes out of order (outOfOrder()) or the sink
    // stopped the reading (stopped()).
    bool add(int line, int column, QString text);
    // Hands on the last line.
    bool finish();
    // Hands on the last line when it comes before this one (no more of its cells can come).
    bool completeBefore(int line);
    bool stopped() const { return m_stopped; }
    bool outOfOrder() const { return m_outOfOrder; }

private:
    bool flush();

    const SpreadsheetReader::RowSink &m_sink;
    int m_line = -1;
    QStringList m_row;
    bool m_stopped = false;
    bool m_outOfOrder = false;
};

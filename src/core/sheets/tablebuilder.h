#pragma once

#include "core/sheets/spreadsheetreader.h"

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

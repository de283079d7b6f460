#pragma once

#include "core/sheets/spreadsheetreader.h"

#include <functional>

class QByteArrayView;

// A .xls workbook read through the helper program xlsread (see its main.cpp
// for what it answers). The helper's crash, hang past the time-out or garbled
// answer counts as a damaged file; its answer is bounded like an inflated part.
class XlsBook
{
public:
    using Failure = SpreadsheetReader::Failure;

    XlsBook(const QString &path, const SpreadsheetReader::Options &options);

    Failure open();
    QStringList sheetNames() const { return m_sheetNames; }
    Failure readSheet(int index, SpreadsheetReader::Table *table);
    // The sheet's lines in order as the helper answers them (it writes cells
    // row by row).
    Failure readRows(int index, const SpreadsheetReader::RowSink &sink);
    // Where the last read met a number that is none (Failure::NotANumber):
    // readRows() handed on the lines before it.
    SpreadsheetReader::CellPlace badNumber() const { return m_badNumber; }

private:
    // Runs the helper for sheet index; every cell of its answer goes to onCell.
    Failure readCells(int index, const std::function<bool(int line, int column, QString text)> &onCell);
    // Runs the helper with args; every whole line of its answer goes to
    // onLine, which returns false for a line it cannot take.
    Failure run(const QStringList &args, const std::function<bool(QByteArrayView)> &onLine);

    QString m_path;
    SpreadsheetReader::Options m_options;
    QStringList m_sheetNames;
    SpreadsheetReader::CellPlace m_badNumber;
};

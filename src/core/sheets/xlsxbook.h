#pragma once

#include "core/sheets/spreadsheetreader.h"
#include "core/sheets/xlsxpart.h"
#include "core/sheets/xlsxslices.h"
#include "core/sheets/xlsxtables.h"
#include "core/sheets/xlsxworkbook.h"
#include "core/sheets/zipreader.h"

// An open .xlsx package: its worksheets by name and, read on first use, the
// tables their cells refer to. Every part is inflated up to the options'
// bound and no further, whatever its header claims, and what the workbook
// keeps is bounded by what it can yield.
class XlsxBook
{
public:
    using Failure = SpreadsheetReader::Failure;

    XlsxBook(const QString &path, const SpreadsheetReader::Options &options);

    Failure open();
    QStringList sheetNames() const { return m_workbook.sheetNames; }
    // Reads a worksheet; a large one is cut at row boundaries and read on
    // several threads (*slices tells in how many pieces).
    Failure readSheet(int index, SpreadsheetReader::Table *table, int *slices);
    // The sheet's lines in order as they inflate, never held whole.
    Failure readRows(int index, const SpreadsheetReader::RowSink &sink, int *slices);
    // A first look: the sheet's size from its dimension (or by counting its
    // rows), whether a line below the heading holds a value; the sheets
    // looked at count together against the workbook's bound.
    Failure surveySheet(int index, SpreadsheetReader::SheetShape *shape);
    // What the sheet's part says it inflates to (0 when it cannot be read).
    qint64 declaredSize(int index);
    // Where the last read met a number that is none (Failure::NotANumber);
    // a survey that meets one gives the lines and columns counted before it.
    SpreadsheetReader::CellPlace badNumber() const { return m_badNumber; }

private:
    Failure streamSheet(int index, qint64 bound, const XlsxSlices::Target &target, int *slices, QByteArray *head);
    Failure loadTables();

    SpreadsheetReader::Options m_options;
    ZipReader m_zip;
    ReadTicker m_ticker;
    XlsxBudget m_budget;
    XlsxWorkbook m_workbook;
    XlsxTables m_tables;
    bool m_tablesLoaded = false;
    qint64 m_surveyedBytes = 0;
    SpreadsheetReader::CellPlace m_badNumber;
};

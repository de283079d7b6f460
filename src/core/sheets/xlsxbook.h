#pragma once

#include "core/sheets/spreadsheetreader.h"
#include "core/sheets/zipreader.h"

#include <functional>
#include <vector>

class TableBuilder;

// An open .xlsx package: its worksheets by name and, read on first use, the
// shared strings and which cell styles show dates. Parts are inflated up to
// the options' bound and no further, whatever their headers claim.
class XlsxBook
{
public:
    using Failure = SpreadsheetReader::Failure;

    XlsxBook(const QString &path, const SpreadsheetReader::Options &options);

    Failure open();
    QStringList sheetNames() const { return m_sheetNames; }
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

private:
    // Where a streamed sheet's cells go: a slice's cells read on a worker
    // (in document order of the slices), or single cells where the sheet is
    // read in one stream. Each returns false to stop.
    struct SheetTarget {
        std::function<bool(TableBuilder &cells)> slice;
        std::function<bool(int line, int column, QString text)> cell;
        // Slices are read one at a time, none ahead: the reading stops early.
        bool firstLook = false;
    };
    // Inflates the sheet in blocks (at most bound bytes) and parses its body
    // in slices on several threads; *head gets the document up to the body.
    Failure streamSheet(int index, qint64 bound, const SheetTarget &target, int *slices, QByteArray *head);
    Failure readPart(const QString &name, QByteArray *data);
    Failure loadTables();

    SpreadsheetReader::Options m_options;
    ZipReader m_zip;
    QStringList m_sheetNames;
    QStringList m_sheetParts;
    QString m_sharedStringsPart;
    QString m_stylesPart;
    bool m_date1904 = false;
    bool m_tablesLoaded = false;
    qint64 m_surveyedBytes = 0;
    QStringList m_sharedStrings;
    std::vector<bool> m_dateStyles;
};

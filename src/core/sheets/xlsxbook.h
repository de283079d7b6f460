#pragma once

#include "core/sheets/spreadsheetreader.h"
#include "core/sheets/zipreader.h"

#include <vector>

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

private:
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
    QStringList m_sharedStrings;
    std::vector<bool> m_dateStyles;
};

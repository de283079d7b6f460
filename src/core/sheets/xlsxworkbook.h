#pragma once

#include "core/sheets/spreadsheetreader.h"

#include <QString>
#include <QStringList>

class XlsxBudget;
class ReadTicker;
class ZipReader;

// What the package's relationships and its workbook part say: the worksheets
// in workbook order with their parts, the parts of the shared strings and of
// the styles, and the date system. Only what is kept is read: the workbook
// part up to the end of its sheet list, of the relationships those of the
// kinds named; what is kept is taken from the budget.
struct XlsxWorkbook {
    using Failure = SpreadsheetReader::Failure;

    QStringList sheetNames;
    QStringList sheetParts;
    QString sharedStringsPart;
    QString stylesPart;
    bool date1904 = false;

    // Reads them from the package; every part inflates to at most bound.
    static Failure read(ZipReader &zip, ReadTicker &ticker, XlsxBudget &budget, qint64 bound, XlsxWorkbook *out);
};

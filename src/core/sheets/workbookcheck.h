#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace SpreadsheetExport {

// Whether the workbook at path came out whole: every part inflates to its end
// with a matching checksum, every XML part ends with its root element's closing
// tag, and there are exactly rowsPerSheet.size() worksheets, sheet k holding
// rowsPerSheet[k-1] row elements. The writer does not always notice a temporary
// file that was written short, and zips what it got as if it were all.
// `stopped`, when given, is asked between blocks of what is read: once it says
// so the check ends early and calls the workbook not whole.
bool isWhole(const QString &path, const std::vector<qint64> &rowsPerSheet,
             const std::function<bool()> &stopped = {});

} // namespace SpreadsheetExport

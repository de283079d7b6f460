#include "mms/mmsnumberfile.h"

#include "core/text/sharedprocs.h"

MmsNumberFile MmsNumberFile::read(const QString &path, bool workbook)
{
    MmsNumberFile r;
    // A text line is one cell, whole: no separator cuts it.
    const SendFileTable file = SendFileTable::read(path, workbook, {QString(), 1});
    r.outcome = file.outcome;
    r.undecodedLines = file.undecodedLines;
    if (r.outcome != SendFileTable::Outcome::Read)
        return r;
    for (const QStringList &row : file.table.rows) {
        const QString cell = NullToEmpty(row.value(0));
        if (cell.isEmpty())
            continue;
        const QString number = NormalizeGsmNo(cell);
        if (number.isEmpty())
            ++r.leftOut;
        else
            r.numbers.append(number);
    }
    return r;
}

/*
 * Streams a text file or workbook by rows, keeping each first cell that normalizes to a GSM number
 * and counting the rest.
 */
#include "mms/mmsnumberfile.h"

#include "core/text/sharedprocs.h"

MmsNumberFile MmsNumberFile::read(const QString &path, bool workbook, const Progress &progress)
{
    MmsNumberFile r;
    qsizetype seen = 0;
    SendFileTable::Stream to;
    to.lines = progress.lines;
    to.stopped = progress.stopped;
    to.row = [&](QStringList &row) {
        if (progress.row)
            progress.row(++seen);
        // A stop ends the stream, after this row is reported.
        if (progress.stopped && progress.stopped())
            return false;
        const QString cell = NullToEmpty(row.value(0));
        // An empty first cell is passed over, not counted as left out.
        if (cell.isEmpty())
            return true;
        const QString number = NormalizeGsmNo(cell);
        if (number.isEmpty())
            ++r.leftOut;
        else
            r.numbers.append(number);
        return true;
    };
    // A text line is one cell, whole: no separator cuts it.
    r.outcome = SendFileTable::stream(path, workbook, {QString(), 1}, to, &r.undecodedLines);
    return r;
}

#pragma once

#include "core/sheets/sendfile.h"

#include <QString>
#include <QStringList>

#include <functional>

// The numbers of an MMS send-from-file: the first column of a workbook's first
// sheet under its heading, or every line of a text file, each normalised to ten
// digits; rejected numbers are left out and counted, empty cells and lines
// pass silently. Repeats stay.
struct MmsNumberFile
{
    SendFileTable::Outcome outcome = SendFileTable::Outcome::Read;
    QStringList numbers;
    int leftOut = 0; // cells or lines that hold something but no accepted number
    std::vector<int> undecodedLines; // lines of a text file left out as undecodable

    // What a reading off the GUI thread hears and tells: `lines` how many
    // lines (or rows) there are, `row` each one as it is read, and `stopped`,
    // asked as it goes, ends the reading (the numbers so far are then no list).
    struct Progress
    {
        std::function<void(qint64 lines)> lines;
        std::function<void(qsizetype rows)> row;
        std::function<bool()> stopped;
    };
    static MmsNumberFile read(const QString &path, bool workbook, const Progress &progress = {});
};

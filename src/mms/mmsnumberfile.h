#pragma once

#include "core/sheets/sendfile.h"

#include <QString>
#include <QStringList>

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

    static MmsNumberFile read(const QString &path, bool workbook);
};

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A plain reading of a delimited text file, whole and at once, for the tests
// to hold the block reader against. It reads only what the generator writes:
// a file whose own byte order mark makes it UTF-16 or UTF-32, or one whose
// physical lines (each up to and with its CR or LF) are UTF-8 where their
// bytes are valid UTF-8 and the Turkish code page where they are not (a
// UTF-8 mark beginning such a line still a mark), none of them text both ways.
//
// Then, one rule after the other over the whole text: NULs are no text, nor
// is a mark that begins a line (not one after a NUL or after another mark);
// a line ends at CR LF, LF or CR; a cell runs to the separator, but a cell
// that begins with a double quote (with quotes on) runs to its closing quote,
// "" inside it being one ", when a separator, a line break or the file's end
// follows that quote; else the quote is a letter. The last of maxColumns
// cells keeps the separators. A row ends at its last cell holding a value,
// and an empty cell is a null QString.
namespace TextModel {

struct Reading {
    bool readable = true; // false: a byte the model does not know (the generator's fault)
    QList<QStringList> rows;
    int widest = 0; // cells of the longest line, empty ones counted
};

Reading read(const QByteArray &bytes, const QString &separator, int maxColumns, bool quotes);

} // namespace TextModel

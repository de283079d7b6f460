#pragma once

#include <QString>
#include <QStringList>

// Workbooks made to be hard on a reader, written in a moment however far
// they inflate (their large parts are one block deflated once, repeated):
//   sst_count     shared strings of about 500 MB in short entries, one sheet of two rows
//   sst_size      300 shared strings of 1 MiB each, named by a sheet of 300 rows
//   sst_one       one shared string of 400 MiB, named by the one contact's row
//   sst_runs      the same string in 400 runs of 1 MiB each
//   sst_cdata     the same string as one CDATA section, with '<' all through it
//   sst_comment   a comment of 400 MiB, '<' all through it, before the strings
//   styles        styles bloated as real workbooks get them (some 27 MB: 60,000 cell
//                 formats, 55,000 formats of named styles and their names) before a
//                 sheet of one contact with a date
//   styles_bomb   cell formats of 480 MiB in short entries (25 million of them)
//   styles_fonts  fonts of 480 MiB before the cell formats, and the sheet of one contact
//   workbook      a workbook part of 200 MiB listing the one sheet again and again
//   workbook_views  a workbook part of 480 MiB of window views before its sheet list,
//                 which lists the one sheet of one contact with a date of the 1904 system
//   relationships the workbook's relationships of 200 MiB, to the one sheet again and again
//   zeros_100MB   a sheet part of 100 MiB of zero bytes
//   zeros_1GB     a sheet part of 1,000 MiB of zero bytes
//   many_sheets   5,000 sheets of one contact each
//   cut           a sheet whose dimension says 1,000 rows, cut off inside row 500
//   dtd_inline    a sheet that declares a 4,000-character entity and names it 1,000
//                 times in each of 20,000 inline strings (80 billion characters
//                 were it expanded)
//   dtd_sst       the same entity in the shared strings, named 1,000 times by each
//                 of 20,000 strings
//   dtd_styles, dtd_workbook, dtd_rels, dtd_package_rels
//                 a document type declaring an entity, named once, in the styles,
//                 the workbook part, its relationships, the package's relationships
//   dtd_unused    a sheet with a document type and no entity named in it
//   deep_rows     1,000,000 nested unknown elements where the rows are
//   deep_head     1,000,000 nested unknown elements before the rows
//   numbers       one contact whose cells hold a 17-digit number, a number in a
//                 format of ten zeros, the last day of 9999 and the day after it
//   nan           a sheet whose dimension says 5 rows, the fifth holding NaN
namespace HostileBooks {
QStringList kinds();
// What the kind's parts inflate to together, about.
qint64 inflatedSize(const QString &kind);
bool write(const QString &kind, const QString &path);
} // namespace HostileBooks

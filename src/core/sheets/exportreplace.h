#pragma once

#include "core/sheets/workbookwriter.h"

#include <QString>
#include <QStringList>

// Putting an export's workbook in the place of the file the user chose, so
// that a failed or stopped export never costs the file it was to replace.
namespace SpreadsheetExport {

// The longest file name the file systems take, in bytes of its UTF-8 form.
constexpr int MaxNameBytes = 255;

// `name` cut to at most maxBytes bytes of UTF-8, its extension (from the last
// dot on, when there is a base before it) kept whole and the base cut at a
// letter's edge (never inside a character a user sees as one).
QString fitFileName(const QString &name, int maxBytes = MaxNameBytes);
// The path with its file name cut to what the file system takes.
QString fittedPath(const QString &path);

// What came of an export into a file.
struct Replacement {
    enum class Outcome {
        Written, // the new file is in place
        Stopped, // the export's stop came before that: the old file is as it was
        Failed,  // description and step say why; the old file is as it was
    };
    Outcome outcome = Outcome::Failed;
    QString path;        // the file written: the one asked for, its name cut to what the file system takes
    QString description; // why it failed, in the user's words
    QString step;        // the step that failed
};

// Writes the workbook of the rows `open` gives into a new file beside `asked`
// (through wait.run when given), and only once it is whole and the export was
// not stopped puts it in the place of the old one at once (a rename). A folder
// where no file can be made beside an existing one is reported before any work
// is done, as a file that cannot be replaced. Nothing of the new file is left
// when it is not written.
Replacement writeReplacing(const OpenRows &open, const QString &asked, const QStringList &headings,
                           const WaitBox &wait);

} // namespace SpreadsheetExport

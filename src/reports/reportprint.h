#pragma once

#include <QList>
#include <QString>

#include <functional>

class QPagedPaintDevice;

// The printed delivery report: a ruled table of six columns, 50 rows a page,
// the header row on every page, laid out in twips from the top-left corner of
// the printable area and converted at the device's resolution.
namespace ReportPrint {

// One row of the print list.
struct Row {
    QString msgid;
    QString gsmNo; // the last ten characters of the report's number
    QString ad;
    QString soyad;
    QString msgdate; // always empty: no date is looked up
    QString durum;
};

constexpr int RowsPerPage = 50;
// The right edge of the header, the rows and the page frame.
constexpr int RightEdge = 11000;

// What the status column prints: "1", "3", "5" and "6" as their words, any
// other value as it is.
QString statusColumn(const QString &durum);

// The rows of view rows [first, last) into `rows`: false, with the reason in
// *why, when they could not be read (their names, say).
using RowBlock = std::function<bool(int first, int last, QList<Row> &rows, QString *why)>;

// How a printout ended.
enum class Outcome {
    Printed, // the document is complete and, on a printer, its queue took it
    Held,    // the queue took it on a stopped printer: it prints once the printer is started
    Refused, // the device or its queue refused it; *why gets the system's words
    Unread,  // its rows could not be read; *why says why
    Stopped, // the user stopped it: no job is left in the queue, no file is left
};

// What the one printing hears from its caller, from the thread it prints on.
struct Control {
    // Asked between pages and while the document goes to the queue.
    std::function<bool()> stopped;
    // The rows printed so far, after every page.
    std::function<void(int rows)> progress;
};

// Prints `rowCount` rows on `device` (already set up: a printer or a PDF file),
// reading them a block of pages at a time from `rows`, so that no more than a
// block is held. May run on any thread (painting on a printer is allowed off
// the GUI thread); the device is not used meanwhile by anyone else.
//
// A document that fails or is stopped part-way is never handed to the printer:
// a printer with a system queue (CUPS) gets its document written to a file of
// our own first and handed over whole once the last page is painted; a stop
// during the hand-over cancels the job the queue made. A PDF file that was
// stopped or failed part-way is removed.
Outcome print(QPagedPaintDevice &device, int rowCount, const RowBlock &rows, const Control &control = {},
              QString *why = nullptr);

// Yazdir: prints every row of `rows` (print() above). false when the device or
// its queue refused it (`why` gets the system's words); `held` tells whether
// the queue took the job on a stopped printer (it prints later).
bool Yazdir(QPagedPaintDevice &device, const QList<Row> &rows, QString *why = nullptr, bool *held = nullptr);

} // namespace ReportPrint

#pragma once

#include <QList>
#include <QString>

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

// Yazdir: prints every row on `device` (already set up: a printer or a PDF
// file) and ends the document. false when the device refused at any point (the
// document is then abandoned, not half printed) or when the system's print
// queue did not take the finished job (`why` gets the system's words). `held`
// tells whether the queue took the job on a stopped printer (it prints later).
bool Yazdir(QPagedPaintDevice &device, const QList<Row> &rows, QString *why = nullptr, bool *held = nullptr);

} // namespace ReportPrint

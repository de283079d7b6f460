#pragma once

#include "core/db/recordset.h"
#include "core/sheets/spreadsheetexport.h"
#include "reports/contactnames.h"
#include "reports/reportlist.h"
#include "reports/reportnotice.h"
#include "reports/reportprint.h"

#include <QHash>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

// The report page's three outputs of the rows the filter shows: the printout,
// the spreadsheet and the chart. Each first says why it cannot run, if it cannot.
namespace ReportOutputs {

// Why an output does not run, and whether the report is dropped with the box:
// only a report without a single row is; one the tick boxes merely hide is kept,
// as it would have to be fetched again.
struct Refusal {
    ReportNotice notice;
    bool discard = false;
};
// `anyTicked`: some status tick box of the tab is ticked.
std::optional<Refusal> printRefusal(const ReportList &list, bool anyTicked);
std::optional<Refusal> exportRefusal(const ReportList &list, ReportTab tab, bool anyTicked);
std::optional<ReportNotice> chartRefusal(const ReportList &list);

// The printout's rows of view rows [first, last): each shown row with the last
// ten characters of its number, the contact's names and the status text.
QList<ReportPrint::Row> printRows(const ReportList &list, int first, int last,
                                  const QHash<QString, ContactNames::Name> &names);
// The same of every shown row.
QList<ReportPrint::Row> printRows(const ReportList &list, const QHash<QString, ContactNames::Name> &names);

// The names of report numbers (ContactNames::lookup on some connection).
using NameLookup = std::function<std::optional<QHash<QString, ContactNames::Name>>(const QStringList &numbers,
                                                                                     QString *error)>;

// The printout's rows a block at a time (ReportPrint::print), each block's
// names looked up through `names` when the printing reaches it. The list must
// stay as it is while they are read.
ReportPrint::RowBlock printBlocks(const ReportList &list, NameLookup names);

// The spreadsheet's columns. Tab Package: GsmNo, Ad, Soyad, Durum; tab
// DateRange: MsgID first; tab Number: MSGID and Tarih.
QStringList exportFields(ReportTab tab);
// The spreadsheet's rows of the shown rows, made as the writer asks for them
// (GsmNo the number's last ten characters), the names looked up through
// `names` a block of rows at a time (not for tab Number). The list must stay
// as it is while they are read.
std::unique_ptr<SpreadsheetExport::RowSource> exportRows(const ReportList &list, ReportTab tab, NameLookup names);
// The same rows as a table.
RecordSet exportTable(const ReportList &list, ReportTab tab, const QHash<QString, ContactNames::Name> &names);

} // namespace ReportOutputs

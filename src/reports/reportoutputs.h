#pragma once

#include "core/db/recordset.h"
#include "reports/contactnames.h"
#include "reports/reportlist.h"
#include "reports/reportnotice.h"
#include "reports/reportprint.h"

#include <QHash>
#include <QList>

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

// The printout's rows: each shown row with the last ten characters of its
// number, the contact's names and the status text.
QList<ReportPrint::Row> printRows(const ReportList &list, const QHash<QString, ContactNames::Name> &names);

// The spreadsheet's table of the shown rows. Tab Package: GsmNo, Ad, Soyad,
// Durum (the number's last ten characters); tab DateRange: MsgID first; tab
// Number: MSGID and Tarih (`names` not used).
RecordSet exportTable(const ReportList &list, ReportTab tab, const QHash<QString, ContactNames::Name> &names);

} // namespace ReportOutputs

#pragma once

#include "reports/contactnames.h"
#include "reports/reportlist.h"

#include <QList>
#include <QStringList>

#include <array>
#include <optional>

// The report page's filter and pages: what the tick boxes let through, which
// page a pager shows and the rows of the list view on it.
namespace ReportPaging {

// The status set of a tab's four tick boxes (pending, delivered, timed out, rejected).
ReportStatusSet ticked(const std::array<bool, 4> &boxes);

// The page a pager at `current` shows: within 1 and the last page (a narrower
// filter can leave a pager past the last page), 0 when no row shows.
int pageToShow(const ReportList &list, int current);

// The numbers of view rows [first, last), as the report gives them.
QStringList numbers(const ReportList &list, int first, int last);
// The phone book's names of view rows [first, last), from the program's data
// file. nullopt with the driver's text when it cannot be opened or read.
std::optional<QHash<QString, ContactNames::Name>> names(const ReportList &list, int first, int last,
                                                        QString *error = nullptr);

// The texts of the list view's rows for view rows [first, last): tabs Package
// and DateRange show number, first name, surname and status; tab Number shows
// the package id and its sending time.
QList<QStringList> statusRows(const ReportList &list, int first, int last,
                              const QHash<QString, ContactNames::Name> &names);
QList<QStringList> historyRows(const ReportList &list, int first, int last);

} // namespace ReportPaging

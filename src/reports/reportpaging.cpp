/*
 * Turns a tab's tick boxes into a status set, keeps a pager inside the page range, and reads view
 * rows for the list view and for name lookups. Each reader maps view row v to its source row with
 * sourceRow before reading, so every [first, last) range follows the filtered view order.
 */
#include "reports/reportpaging.h"

#include "core/db/database.h"

#include <algorithm>

namespace ReportPaging {

ReportStatusSet ticked(const std::array<bool, 4> &boxes)
{
    // Box i maps to order[i]; with all four boxes clear the set is empty.
    static constexpr ReportStatus order[] = {ReportStatus::Pending, ReportStatus::Delivered, ReportStatus::TimedOut,
                                             ReportStatus::Rejected};
    ReportStatusSet set = 0;
    for (int i = 0; i < 4; ++i) {
        if (boxes[i])
            set |= ReportStatusSet(order[i]);
    }
    return set;
}

int pageToShow(const ReportList &list, int current)
{
    if (!list.hasVisibleRows())
        return 0;
    // A pager at 7 with 3 pages shows page 3, and one at 0 shows page 1.
    return std::clamp(current, 1, list.pageCount());
}

QStringList numbers(const ReportList &list, int first, int last)
{
    QStringList out;
    out.reserve(std::max(0, last - first));
    for (int v = first; v < last; ++v)
        out.append(list.gsmNo(list.sourceRow(v)).toString());
    return out;
}

std::optional<QHash<QString, ContactNames::Name>> names(const ReportList &list, int first, int last, QString *error)
{
    // The database is opened first; if that fails, nullopt is returned with the driver's text in
    // error.
    if (!Db::OpenDatabase(error))
        return std::nullopt;
    return ContactNames::lookup(Db::DbConnection(), numbers(list, first, last), error);
}

QList<QStringList> statusRows(const ReportList &list, int first, int last,
                              const QHash<QString, ContactNames::Name> &names)
{
    QList<QStringList> rows;
    for (int v = first; v < last; ++v) {
        const int row = list.sourceRow(v);
        const ContactNames::Name name = names.value(ContactNames::lookupKey(list.gsmNo(row)));
        // The row shows the full number text, while its names are found through lookupKey.
        rows.append({list.gsmNo(row).toString(), name.ad, name.soyad, list.durum(row)});
    }
    return rows;
}

QList<QStringList> historyRows(const ReportList &list, int first, int last)
{
    QList<QStringList> rows;
    for (int v = first; v < last; ++v) {
        const int row = list.sourceRow(v);
        rows.append({list.mesajId(row).toString(), list.gsmNo(row).toString()});
    }
    return rows;
}

} // namespace ReportPaging

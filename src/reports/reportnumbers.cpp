/*
 * Picks phone numbers out of a report list, for sending again and for removal from the phone book.
 * collect walks every row and keeps those whose code falls in the requested status set. It sorts
 * them by their full number text and folds them to one entry per last-ten-character key, noting
 * whether any row of that key had code 2, 4 or 6. toResend and toRemove each call collect with
 * their own status set and shape its result.
 */
#include "reports/reportnumbers.h"

#include "core/text/sharedprocs.h"

#include <QHash>

#include <algorithm>

namespace ReportNumbers {

QList<Collected> collect(const ReportList &list, ReportStatusSet statuses)
{
    // Rows are gathered over totalCount, not the filtered count, so the tick boxes never narrow
    // the result; a row without a code is skipped.
    QList<int> rows;
    for (int r = 0; r < list.totalCount(); ++r) {
        const std::optional<qint16> code = list.code(r);
        if (code && (statuses & ReportStatusSet(statusOf(*code))))
            rows.append(r);
    }
    // A stable sort keeps rows with equal number text in list order, so the first row of a number
    // fixes that number's place in out.
    std::stable_sort(rows.begin(), rows.end(), [&list](int a, int b) { return list.gsmNo(a) < list.gsmNo(b); });
    // Each number once, however its forms sort ("5321234567", "905321234567",
    // "+905321234567" all end in the same ten characters).
    QList<Collected> out;
    QHash<QString, qsizetype> seen;
    for (int r : std::as_const(rows)) {
        const QString number = list.gsmNo(r).right(10).toString();
        const qint16 code = *list.code(r);
        const bool known = code == 2 || code == 4 || code == 6;
        const auto it = seen.constFind(number);
        if (it == seen.cend()) {
            seen.insert(number, out.size());
            out.append({number, known});
        } else if (known) {
            // A later row of the same number can only raise knownRejection, never clear it: rows
            // "905321234567" with an unknown code and "5321234567" with code 4 end as one entry
            // marked known.
            out[*it].knownRejection = true;
        }
    }
    return out;
}

std::optional<QStringList> toResend(const ReportList &list)
{
    if (!list.hasVisibleRows())
        return std::nullopt;
    const QList<Collected> failed =
        collect(list, ReportStatusSet(ReportStatus::Rejected) | ReportStatusSet(ReportStatus::TimedOut));
    if (failed.isEmpty())
        return std::nullopt;
    QStringList numbers;
    for (const Collected &c : failed) {
        // A number is kept only if NormalizeGsmNo gives a non-empty result, yet the unnormalised
        // ten characters are what is handed on.
        if (!NormalizeGsmNo(c.number).isEmpty())
            numbers.append(c.number);
    }
    return numbers;
}

std::optional<Removal> toRemove(const ReportList &list)
{
    const QList<Collected> rejected = collect(list, ReportStatusSet(ReportStatus::Rejected));
    if (rejected.isEmpty())
        return std::nullopt;
    Removal removal;
    for (const Collected &c : rejected) {
        // passedOver counts distinct numbers, not rows.
        if (c.knownRejection)
            removal.numbers.append(c.number);
        else
            ++removal.passedOver;
    }
    return removal;
}

} // namespace ReportNumbers

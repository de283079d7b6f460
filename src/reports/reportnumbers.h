#pragma once

#include "reports/reportlist.h"

#include <QList>
#include <QStringList>

#include <optional>

// The numbers of a report that "Yeniden Gönder" hands to the record-sending
// page and that "Reddedilenleri Sil" removes from the phone book.
namespace ReportNumbers {

// A number of the report, once: the last ten characters of its text.
struct Collected {
    QString number;
    bool knownRejection = false; // some row of it carries the code 2, 4 or 6
};
// The numbers of the rows whose status is in `statuses`, over the whole list
// (whatever the filter), ordered by the rows' whole number text, each once.
QList<Collected> collect(const ReportList &list, ReportStatusSet statuses);

// The numbers to send again: those rejected or timed out that are phone
// numbers. nullopt when no row shows or nothing failed.
std::optional<QStringList> toResend(const ReportList &list);

// The rejected numbers to remove. Only the codes the gateway names for a
// rejected number remove a contact; a number counted as rejected only for a
// code nobody knows is passed over. nullopt when nothing was rejected.
struct Removal {
    QStringList numbers;
    int passedOver = 0;
};
std::optional<Removal> toRemove(const ReportList &list);

} // namespace ReportNumbers

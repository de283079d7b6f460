#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// First name and surname of the contacts behind report numbers. A report gives
// a number as the gateway wrote it, perhaps with "90" in front; the phone book
// is matched on its last ten characters, exactly, and when two contacts share a
// number the one stored first (lowest id) names it. A Null name reads as "".
namespace ContactNames {

struct Name {
    QString ad;
    QString soyad;
};

// The key a report number is looked up by: its last ten characters.
inline QString lookupKey(QStringView number) { return number.right(10).toString(); }

// Names by lookup key for every number that has a contact; numbers without one
// are absent. nullopt with the driver's text when the query failed.
std::optional<QHash<QString, Name>> lookup(const QSqlDatabase &db, const QStringList &numbers,
                                           QString *error = nullptr);

} // namespace ContactNames

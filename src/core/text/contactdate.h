#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringView>

#include <optional>

// A contact date (DGun, EvYil, a custom field of type "Tarih") is stored as eight
// digits, ddmmyyyy. Every road that writes one stores that form, and every reader
// takes the day from the value, so values an earlier import left in another plain
// form ("17.12.2026", "7/3/2026", "2026-12-17", a spreadsheet's "17.12.2026
// 00:00:00") read as the same day. A value that is not plainly a date is kept as
// it came and never cut into pieces.
namespace ContactDate {

// The day a value names: ddmmyyyy; d.m.yyyy, d/m/yyyy or d-m-yyyy (one or two
// digits for the day and the month, the same separator twice); yyyy-mm-dd; each
// optionally followed by a blank or a T and a time, and blanks around. nullopt for
// anything else, an impossible day (31.02.2026) included.
std::optional<QDate> read(QStringView value);
// The same over UTF-8 text (as SQLite hands a function its value).
std::optional<QDate> read(QByteArrayView utf8);

// The stored form of a day: ddmmyyyy.
QString stored(const QDate &day);

// What a road that writes a contact date stores: the ddmmyyyy form of a value that
// reads as a date, else the value as it came. `notDate` (when given) is set when a
// value with something in it is no date.
QString storedForm(const QString &value, bool *notDate = nullptr);

// How a value is shown to users and in messages: dd.mm.yyyy for a date, else as stored.
QString shown(const QString &value);

// The ddmm key of a value's day (the day and month a yearly greeting looks for),
// empty when it is no date.
QString dayMonthKey(QStringView value);

} // namespace ContactDate

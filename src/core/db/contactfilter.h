#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// One condition on a contact column, as the criteria panel and the phone book's
// name filter build them. Values are matched literally: "*", "%", "_" and "'"
// that a user types are plain characters, and letters compare after Turkish
// case folding (tr_fold on both sides).
struct ContactCondition {
    enum class Op {
        Prefix,   // the column begins with the value
        Equals,   // the column is the value
        // Contact dates, read by value (ContactDate) whatever form they were stored in:
        SameDay,  // the column is the day of the ddmmyyyy value (a value that is no date: Equals)
        DayMonth, // the column's day and month are those of the ddmmyyyy value (its first four characters)
    };
    QString column;
    Op op = Op::Prefix;
    QString value;

    friend bool operator==(const ContactCondition &, const ContactCondition &) = default;
};

namespace ContactFilter {

// The TelDef columns a condition may name (GsmNo, Ad, Soyad, Sehir, DGun, EvYil,
// cf01 ... cf10); anything else is refused rather than put into SQL.
const QStringList &columns();
bool isKnownColumn(const QString &column);

// The conditions in the recordset-filter notation users and tests read, joined
// by " and ": GsmNo like '532*' and Soyad like 'Ka*'. For display only.
QString text(const QList<ContactCondition> &conditions);

// A bound SQL condition for the conditions, joined by " AND " ("" when there
// are none), its values appended to *binds. `qualifier` ("TelDef") is put
// before each column. Nothing when a column is not a known one.
std::optional<QString> sqlWhere(const QList<ContactCondition> &conditions, QVariantList *binds,
                                const QString &qualifier = {});

// The same test in C++, for lists kept in memory; `valueOf` gives a column's value.
bool matches(const QList<ContactCondition> &conditions, const std::function<QVariant(const QString &)> &valueOf);

} // namespace ContactFilter

/*
 * Turns a list of ContactCondition into three forms: display text, a bound SQL WHERE clause built
 * on the tr_fold, tr_prefix, contact_date and contact_daymonth functions that
 * Db::registerTurkishFunctions installs, and an in-memory test. sqlWhere and matches choose a
 * comparison from the same cases in the same order: a whole date, then day and month, then folded
 * equality, then a folded prefix. Column names are checked against a fixed list before any of them
 * is written into SQL. Values only ever travel as bound parameters.
 */
#include "core/db/contactfilter.h"

#include "core/db/sqlutil.h"
#include "core/text/contactdate.h"
#include "core/text/turkishtext.h"

namespace ContactFilter {

namespace {
// For DayMonth only the ddmm part counts: "05031984" gives "0503". Every other operator keeps the
// whole value.
QString prefixValue(const ContactCondition &c)
{
    return c.op == ContactCondition::Op::DayMonth ? c.value.left(4) : c.value;
}

// A same-day condition on a value that is no whole date compares the texts, and
// a day-and-month one without four digits to look for the beginnings.
bool comparesDays(const ContactCondition &c)
{
    return c.op == ContactCondition::Op::SameDay && ContactDate::read(c.value).has_value();
}

// The first four characters must be ASCII digits: "05031984" passes, while "0a03" or "05" fail and
// are then matched as a text prefix.
bool comparesDayMonth(const ContactCondition &c)
{
    if (c.op != ContactCondition::Op::DayMonth || c.value.size() < 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (c.value.at(i) < u'0' || c.value.at(i) > u'9')
            return false;
    }
    return true;
}
} // namespace

const QStringList &columns()
{
    // Built once, on the first call: the six fixed columns, then cf01 to cf10, sixteen names in
    // all.
    static const QStringList all = [] {
        QStringList c{QStringLiteral("GsmNo"), QStringLiteral("Ad"),   QStringLiteral("Soyad"),
                      QStringLiteral("Sehir"), QStringLiteral("DGun"), QStringLiteral("EvYil")};
        for (int k = 1; k <= 10; ++k)
            c << QStringLiteral("cf%1").arg(k, 2, 10, QLatin1Char('0'));
        return c;
    }();
    return all;
}

bool isKnownColumn(const QString &column)
{
    return columns().contains(column);
}

// Equals and SameDay show as "=", every other operator as "like" with a trailing "*". A DayMonth
// value shows only its first four characters.
QString text(const QList<ContactCondition> &conditions)
{
    QStringList parts;
    for (const ContactCondition &c : conditions) {
        if (c.op == ContactCondition::Op::Equals || c.op == ContactCondition::Op::SameDay)
            parts << c.column + QLatin1String(" = '") + c.value + QLatin1Char('\'');
        else
            parts << c.column + QLatin1String(" like '") + prefixValue(c) + QLatin1String("*'");
    }
    return parts.join(QLatin1String(" and "));
}

std::optional<QString> sqlWhere(const QList<ContactCondition> &conditions, QVariantList *binds,
                                const QString &qualifier)
{
    QStringList parts;
    for (const ContactCondition &c : conditions) {
        // One unknown column rejects the whole list; values bound for the conditions before it
        // stay appended to *binds.
        if (!isKnownColumn(c.column))
            return std::nullopt;
        QString col = Sql::quoteIdentifier(c.column);
        // The qualifier and the column are quoted one by one and joined by a dot.
        if (!qualifier.isEmpty())
            col = Sql::quoteIdentifier(qualifier) + QLatin1Char('.') + col;
        if (comparesDays(c)) {
            parts << QStringLiteral("contact_date(%1) = ?").arg(col);
            binds->append(ContactDate::storedForm(c.value));
        } else if (comparesDayMonth(c)) {
            parts << QStringLiteral("contact_daymonth(%1) = ?").arg(col);
            binds->append(prefixValue(c));
        } else if (c.op == ContactCondition::Op::Equals || c.op == ContactCondition::Op::SameDay) {
            parts << QStringLiteral("tr_fold(%1) = ?").arg(col);
            binds->append(TurkishText::fold(c.value));
        } else {
            // tr_fold(col) LIKE 'value%', without folding every row whole.
            parts << QStringLiteral("tr_prefix(%1, ?)").arg(col);
            binds->append(TurkishText::fold(prefixValue(c)));
        }
    }
    // An empty list joins to "", which means no condition.
    return parts.join(QLatin1String(" AND "));
}

bool matches(const QList<ContactCondition> &conditions, const std::function<QVariant(const QString &)> &valueOf)
{
    for (const ContactCondition &c : conditions) {
        const QVariant v = valueOf(c.column);
        // A NULL column fails every kind of condition, as a comparison with NULL never passes a
        // WHERE.
        if (v.isNull())
            return false;
        if (comparesDays(c)) {
            if (ContactDate::read(v.toString()) != ContactDate::read(c.value))
                return false;
            continue;
        }
        if (comparesDayMonth(c)) {
            if (ContactDate::dayMonthKey(v.toString()) != prefixValue(c))
                return false;
            continue;
        }
        // Both sides are folded with TurkishText, as tr_fold folds them in SQL.
        const QString have = TurkishText::fold(v.toString());
        if (c.op == ContactCondition::Op::Equals || c.op == ContactCondition::Op::SameDay) {
            if (have != TurkishText::fold(c.value))
                return false;
        } else if (!have.startsWith(TurkishText::fold(prefixValue(c)))) {
            return false;
        }
    }
    return true;
}

} // namespace ContactFilter

/*
 * Resolves report numbers to phone book names. Each number is cut to its ten-character key, and
 * duplicate keys are dropped in first-seen order. The keys are then queried in slices of at most
 * 500 bound parameters.
 */
#include "reports/contactnames.h"

#include "core/db/sqlutil.h"
#include "core/text/sharedprocs.h"

#include <QSet>

namespace ContactNames {

std::optional<QHash<QString, Name>> lookup(const QSqlDatabase &db, const QStringList &numbers, QString *error)
{
    QHash<QString, Name> names;
    QVariantList keys;
    QSet<QString> seen;
    for (const QString &n : numbers) {
        const QString key = lookupKey(n);
        if (!seen.contains(key)) {
            seen.insert(key);
            keys.append(key);
        }
    }
    // In slices: SQLite takes a bounded number of parameters per statement.
    constexpr qsizetype Slice = 500;
    for (qsizetype from = 0; from < keys.size(); from += Slice) {
        const QVariantList slice = keys.mid(from, Slice);
        const QStringList marks(slice.size(), QStringLiteral("?"));
        const QString sql = QStringLiteral("SELECT GsmNo, Ad, Soyad FROM TelDef WHERE GsmNo IN (%1) ORDER BY id")
                                .arg(marks.join(QLatin1Char(',')));
        auto q = Sql::select(db, sql, slice, error);
        // A failed slice discards the names gathered from earlier slices and returns nullopt.
        if (!q)
            return std::nullopt;
        while (q->next()) {
            const QString key = q->value(0).toString();
            // Rows arrive by ascending id, so keeping only the first row per key gives the
            // lowest-id contact. For example, a key held by ids 3 and 9 is named by id 3.
            if (!names.contains(key))
                names.insert(key, {NullToEmpty(q->value(1)), NullToEmpty(q->value(2))});
        }
    }
    return names;
}

} // namespace ContactNames

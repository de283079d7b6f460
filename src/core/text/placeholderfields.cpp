#include "core/text/placeholderfields.h"

#include "core/db/sqlutil.h"

#include <QHash>
#include <QSqlRecord>

namespace PlaceholderFields {

QStringList menuCaptions(const QSqlDatabase &db, QString *error)
{
    auto rows = Sql::rows(db, QStringLiteral("SELECT name, caption FROM CustomFields"), {}, error);
    if (!rows)
        return {};
    QHash<QString, QString> captions;
    for (const auto &r : *rows)
        captions.insert(r.at(0).toString(), r.at(1).toString());
    const QSqlRecord columns = db.record(QStringLiteral("TelDef"));
    QStringList out;
    // Position 1 (GsmNo) to the column count minus 3 (cf10): not the id, the
    // picture path or the rejected-number flag.
    for (int i = 1; i <= columns.count() - 3; ++i) {
        const QString name = columns.fieldName(i);
        out << captions.value(name, name);
    }
    return out;
}

} // namespace PlaceholderFields

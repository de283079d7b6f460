#pragma once

#include "core/db/sqlutil.h"
#include "standins/scratchdatabase.h"

#include <QStringList>

// Each test's fresh data folder and data.mdb.
using TestDatabase = ScratchDatabase;

// The one row `sql` selects, each column as text; {"<no single row>"} when it
// selects none or several, so that it never equals a stored row.
inline QStringList singleRowTexts(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {})
{
    const auto rows = Sql::rows(db, sql, binds);
    if (!rows || rows->size() != 1)
        return {QStringLiteral("<no single row>")};
    QStringList out;
    for (const QVariant &v : rows->first())
        out << v.toString();
    return out;
}

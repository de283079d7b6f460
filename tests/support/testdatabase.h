#pragma once

#include "core/db/sqlutil.h"
#include "standins/scratchdatabase.h"

#include <QSqlDatabase>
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

// The first value `sql` reads from the file at `path`, opened read-only on a
// connection of its own, as text; "<unreadable>" when it cannot be read.
inline QString scalarIn(const QString &path, const QString &sql, const QVariantList &binds = {})
{
    const QString name = QStringLiteral("probe");
    QString out = QStringLiteral("<unreadable>");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            const auto v = Sql::scalar(db, sql, binds);
            if (v)
                out = v->toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

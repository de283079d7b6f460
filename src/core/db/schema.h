#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The layout of data.mdb: every table with its columns in their binding order.
namespace Schema {

struct Column {
    QString name;
    QString type; // SQLite declaration
};

struct Table {
    QString name;
    QList<Column> columns;
};

const QList<Table> &tables();
// Columns added to a table after its first version, at its end, in the order they
// came: upgrade() adds them to a file that lacks them.
struct LaterColumn {
    QString table;
    QString column;
};
const QList<LaterColumn> &laterColumns();
// The statements a file of this or an earlier version may hold for `t`: as made
// now, and without each tail of its later columns.
QStringList acceptedStatements(const Table &t);
// The tables that every data file has had from the start. A file that lacks one
// of them, or one of their columns, is not a data file of ours; tables that
// later versions added are made by createMissingTables.
const QStringList &originalTables();
// Creates every table of tables() that the database does not hold yet.
bool createMissingTables(QSqlDatabase &db, QString *error = nullptr);
// Creates every table, index and pre-filled row in one transaction.
bool create(QSqlDatabase &db, QString *error = nullptr);
// Brings a file made by an older version up to what this one relies on; runs
// at every open, cheap when there is nothing to do.
bool upgrade(QSqlDatabase &db, QString *error = nullptr);
// The statements that make every table and every index of ours, as a file made
// by this version holds them.
QStringList tableStatements();
QStringList indexStatements();
// True when the database holds no table yet (a file just made).
bool isEmpty(const QSqlDatabase &db);

} // namespace Schema

#pragma once

#include <QSqlDatabase>
#include <QString>

// data.mdb and its connections.
//
// Textoria keeps one process-wide connection (DbConnection). Pages close it
// after their changes; the next data procedure reopens it through OpenDatabase.
// Lists and Pellora use connections of their own to the same file, opened with
// openConnection() so that each gets WAL, the busy timeout and the Turkish
// collation and folding function.
namespace Db {

// data.mdb in the data folder.
QString databasePath();
// Overrides the file for this process (tests); empty restores the default.
void setDatabasePath(const QString &path);

// The process-wide connection, possibly closed.
QSqlDatabase DbConnection();
// Opens DbConnection when it is closed; does nothing when it is open.
// A new file is created with every table and its pre-filled rows.
bool OpenDatabase(QString *error = nullptr);
// Closes DbConnection (pages after a change, the main window on restart).
void CloseDatabase();
// Closes and forgets DbConnection and the list connection for good (end of a
// test or of the program).
void removeDbConnection();

// The connection the bound lists read through (their "data controls"): its own,
// so a page closing DbConnection after a change leaves the lists readable.
// Opened on first use; invalid when the file cannot be opened.
QSqlDatabase listConnection(QString *error = nullptr);
// Closes the lists' connection (before data.mdb is replaced: an open one would
// go on reading the file it opened); the next list read opens it again.
void closeListConnection();

// Opens (or reopens) a named connection to `path` with the same set-up.
bool openConnection(const QString &name, const QString &path, QString *error = nullptr);
// Registers the TR collation and tr_fold() on an open SQLite connection.
bool registerTurkishFunctions(const QSqlDatabase &db);

} // namespace Db

#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>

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

enum class Creation {
    AtFirstOpen, // the program's start may make the file when the folder has none
    Never,       // Pellora: the file is Textoria's to make
};
// Sets the file for this process (empty: the data folder's). Only the first open
// after this may create it; every later open, and every reuse of an open
// connection through OpenDatabase or listConnection, fails when the file at the
// path is missing or is another file than the one first opened (moved, deleted
// or replaced while the program runs): nothing is written anywhere else.
void setDatabasePath(const QString &path, Creation creation = Creation::AtFirstOpen);
// Called once when data.mdb is found missing or replaced, with the reason (and
// again after it was found in place meanwhile).
void setLostFileHandler(std::function<void(const QString &reason)> handler);
// The restore put another file in place on purpose: it is the one to use now.
void adoptReplacedFile();
// While a restore puts another file in place of data.mdb (its steps run off the
// GUI thread, whose event loop turns meanwhile), this process opens no
// connection to it: one opened by a timer or a repaint would be left on the
// file put aside, and what it wrote lost. Such an open fails with busyText.
void setBeingReplaced(bool replacing);
bool beingReplaced();
// What an open refused for that reason (and a change kept out by another
// program's lock) says.
inline const QString busyText = QStringLiteral("Veritabanı şu anda meşgul; lütfen tekrar deneyiniz.");
// What the program shows when data.mdb is missing or replaced: the data-access
// failure text and the reason.
QString lostFileMessage(const QString &reason);

// The process-wide connection, possibly closed.
QSqlDatabase DbConnection();
// Opens DbConnection when it is closed; does nothing when it is open.
// A new file (only at the start) is created with every table and its pre-filled rows.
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

// The name under which SQLite opens the existing file at `path` as it is,
// never making one that is missing (with the QSQLITE_OPEN_URI option).
QString existingFileUri(const QString &path);

// Opens (or reopens) a named connection to `path` with the same set-up.
bool openConnection(const QString &name, const QString &path, QString *error = nullptr);
// Registers the TR collation, tr_fold(), tr_prefix(), and contact_date() and
// contact_daymonth() (a contact date read by value: ContactDate) on an open SQLite connection.
bool registerTurkishFunctions(const QSqlDatabase &db);

} // namespace Db

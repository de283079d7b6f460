#pragma once

#include <QString>

class QSqlError;
class QSqlQuery;

// What a box says of a step on data.mdb that failed: our own sentence, chosen
// by SQLite's result code, then the library's own words in brackets:
//   "Diskte yer kalmadı. (database or disk is full)"
// Every box that shows a database error takes its text from here.
namespace DbError {

// For an error of an SQLite connection (the result code is its native code).
QString text(const QSqlError &error);
// For the last error of a query: SQLite's through text(), another driver's as it gave it.
QString text(const QSqlQuery &query);
// For a result code (extended codes count by their primary code) and the library's words.
QString text(int resultCode, const QString &libraryText);

// A text of SQLite's that came without its code (another process's, a log): the
// sentence of the reason it names, the text in brackets; a text that already
// begins with one of our sentences, or names no known reason, comes back as it is.
QString fromLibraryText(const QString &libraryText);

} // namespace DbError

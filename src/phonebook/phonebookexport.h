#pragma once

#include "core/sheets/spreadsheetexport.h"

#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// What the phone book's three spreadsheet exports write: the same 20 columns
// (GsmNo ... EvYil, cf01 ... cf10) under a heading line of the ten column names
// and the ten custom captions.
namespace PhonebookExport {

// The heading line: the ten column names, then the captions of cf01 ... cf10.
std::optional<QStringList> headings(const QSqlDatabase &db, QString *error = nullptr);
// The rows of an export: every contact, whatever a list shows (no `group`), or
// the members of one group by first name. Read where the export runs, through
// a read-only connection of their own to data.mdb at `databasePath` (the
// export's stop ends its statement).
SpreadsheetExport::OpenRows rows(const QString &databasePath, std::optional<qint64> group);
// How many rows that export writes.
std::optional<qint64> rowCount(const QSqlDatabase &db, std::optional<qint64> group, QString *error = nullptr);
// Every group (id, name, members) in the order of their ids.
std::optional<QList<QVariantList>> groupsWithCounts(const QSqlDatabase &db, QString *error = nullptr);

// The file of one group inside `folder`: the name with characters that file
// names cannot hold replaced, leading dots and blanks dropped, ".xlsx"
// added, a name already `used` in this run numbered, the whole cut to what the
// file system takes. Always inside `folder`; empty when it cannot be.
QString groupFilePath(const QString &folder, const QString &groupName, QSet<QString> *used);

} // namespace PhonebookExport

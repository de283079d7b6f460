#pragma once

#include "core/db/recordset.h"

#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// What the phone book's three spreadsheet exports write: the same 20 columns
// (GsmNo ... EvYil, cf01 ... cf10) under a heading line of the ten column names
// and the ten custom captions.
namespace PhonebookExport {

// The heading line: the ten column names, then the captions of cf01 ... cf10.
std::optional<QStringList> headings(const QSqlDatabase &db, QString *error = nullptr);
// Every contact, whatever a list shows.
std::optional<RecordSet> allContacts(const QSqlDatabase &db, QString *error = nullptr);
// The members of one group, by first name.
std::optional<RecordSet> groupMembers(const QSqlDatabase &db, qint64 groupId, QString *error = nullptr);

// The file of one group inside `folder`: the name with characters that file
// names cannot hold replaced, leading dots and blanks dropped, ".xlsx"
// added, a name already `used` in this run numbered. Always inside `folder`;
// empty when it cannot be.
QString groupFilePath(const QString &folder, const QString &groupName, QSet<QString> *used);

} // namespace PhonebookExport

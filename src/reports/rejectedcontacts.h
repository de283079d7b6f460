#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// Removing from the phone book the contacts whose numbers the gateway rejected.
namespace RejectedContacts {

// Deletes, in one transaction, every contact stored under one of `numbers`
// (exact text) with all of its group memberships. Returns the number of
// contacts deleted, or nullopt with the driver's text when anything failed, in
// which case nothing at all was deleted.
std::optional<int> remove(const QSqlDatabase &db, const QStringList &numbers, QString *error = nullptr);

} // namespace RejectedContacts

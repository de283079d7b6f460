#pragma once

#include "core/db/contactset.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// Groups (Grup) and memberships (KisiGrup). Group and contact ids are 64-bit
// everywhere. A membership pair is unique (schema), so adding a contact twice
// leaves one row.
class GroupStore
{
public:
    explicit GroupStore(QSqlDatabase db) : m_db(std::move(db)) {}

    // The new group's id.
    std::optional<qint64> create(const QString &name, QString *error = nullptr) const;
    bool rename(qint64 id, const QString &name, QString *error = nullptr) const;
    // Whether a group of this name exists, letters compared after Turkish case
    // folding ("ŞUBE" is "şube"); `exceptId` leaves one group out.
    std::optional<bool> nameTaken(const QString &name, qint64 exceptId = -1, QString *error = nullptr) const;
    // The group's memberships, then the group.
    bool remove(qint64 id, QString *error = nullptr) const;
    // Every group and every membership (rows pointing at no group included).
    bool removeAll(QString *error = nullptr) const;

    // Adds the contacts of the set that are not members yet, in one statement
    // and one transaction: all of them or, on a failure, none; none to a group
    // that is no more.
    bool addMembers(qint64 group, const ContactSet &contacts, QString *error = nullptr) const;
    // Ends the memberships of the set's contacts (by id) in the group, in one
    // statement and one transaction.
    bool removeMembers(qint64 group, const ContactSet &contacts, QString *error = nullptr) const;
    bool removeAllMembers(qint64 group, QString *error = nullptr) const;

private:
    QSqlDatabase m_db;
};

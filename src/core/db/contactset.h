#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

// The contacts a whole-set command acts on (members taken out of a group or
// added to one), as one statement can take them: either the statement of a
// list's ids (a selection of the whole list: its own conditions, nothing read
// into memory) or the ids of the rows chosen. Built on the GUI thread, used on
// the thread that writes.
struct ContactSet {
    // "SELECT <id> AS contact_id FROM ... WHERE ..." with its values; empty
    // when the set is given by `ids`.
    QString idSql;
    QVariantList binds;
    QList<qint64> ids;
    // How many rows were chosen (the question's singular or plural).
    qsizetype count = 0;

    bool isEmpty() const { return count == 0; }

    // The set as a statement of one column of contact ids for `db`, inside the
    // caller's transaction: the list's statement as it is, or the ids put into
    // a temporary table of that connection, one prepared insert each (the
    // table is emptied first, so a set staged twice holds no stale ids).
    bool stage(const QSqlDatabase &db, QString *sql, QVariantList *binds, QString *error) const;
};

#pragma once

// What the tests of the groups page share: big groups made at once, a group
// chosen as a user ticks it, and the file held by another connection.
#include "controls/tavxpbutton.h"
#include "core/db/sqlutil.h"
#include "sms/frmgrupsms.h"
#include "support/contactseed.h"

#include <QSqlDatabase>
#include <QTreeWidget>

// `n` new contacts 5300000000 + `base` + i ("Kişi" i) and the group `name` of
// them all, in one transaction; base 0: after the last contact's id.
inline qint64 groupOfNew(QSqlDatabase db, const QString &name, int n, qint64 base = -1)
{
    if (!db.transaction())
        return -1;
    const qint64 first = Sql::scalar(db, QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM TelDef"))->toLongLong();
    const qint64 group = ContactSeed::group(db, name);
    const bool ok =
        Sql::exec(db, QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i + 1 < ?) "
                                     "INSERT INTO TelDef (GsmNo, Ad) SELECT 5300000000 + ? + i, 'Kişi' || i FROM k"),
                  {n, base < 0 ? first : base})
        && Sql::exec(db, QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) SELECT id, ? FROM TelDef WHERE id >= ?"),
                     {group, first});
    if (!ok || !db.commit()) {
        db.rollback();
        return -1;
    }
    return group;
}

// Ticks the groups listed as `name` and presses "Ekle->".
inline void choose(const frmGrupSMS *page, const QString &name)
{
    const QTreeWidget *tree = page->form().TreeView1;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0).startsWith(name + QLatin1String(" (")))
            tree->topLevelItem(i)->setCheckState(0, Qt::Checked);
    }
    emit page->form().TavXpButton1->Click();
}

// Takes the file for this process's connection alone: any other connection
// to it waits (a backup or an import elsewhere holding it), until release().
struct FileHeld {
    QSqlDatabase db;
    bool held = false;
    bool take()
    {
        held = Sql::exec(db, QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")) && db.transaction()
               && Sql::exec(db, QStringLiteral("INSERT INTO Grup (Grup) VALUES ('kilit')"))
               && Sql::exec(db, QStringLiteral("DELETE FROM Grup WHERE Grup = 'kilit'")) && db.commit();
        if (!held) {
            // Another connection still reads (a page going): nothing taken, try again later.
            db.rollback();
            Sql::exec(db, QStringLiteral("PRAGMA locking_mode = NORMAL"));
        }
        return held;
    }
    void release()
    {
        if (!held)
            return;
        Sql::exec(db, QStringLiteral("PRAGMA locking_mode = NORMAL"));
        Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Grup")); // the next read lets it go
        held = false;
    }
};

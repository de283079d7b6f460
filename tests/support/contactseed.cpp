/*
 * Seeds the TelDef, Grup and KisiGrup tables for tests through the Sql helpers. contact inserts
 * one row from a column-to-value map and returns its new id, or -1 when the insert fails; many and
 * named add contacts in bulk, group and member make a group and a membership, and count reads a
 * table's row count.
 */
#include "support/contactseed.h"

#include "core/db/sqlutil.h"

#include <QStringList>

namespace ContactSeed {

qint64 contact(QSqlDatabase db, const QVariantMap &values)
{
    QStringList cols, marks;
    QVariantList binds;
    // Columns, placeholders and binds are appended in the same map order, so each value lines up
    // with its column.
    for (auto it = values.begin(); it != values.end(); ++it) {
        cols << Sql::quoteIdentifier(it.key());
        marks << QStringLiteral("?");
        binds << it.value();
    }
    if (!Sql::exec(db, QStringLiteral("INSERT INTO TelDef (%1) VALUES (%2)").arg(cols.join(','), marks.join(',')), binds))
        return -1;
    return Sql::lastInsertId(db);
}

void many(QSqlDatabase db, int n)
{
    static const QStringList names{"Ali", "Ayşe", "Çağrı", "İsmail", "Işıl", "Mehmet", "Şule", "Zeynep", "Oğuz", "Ümit"};
    // All n inserts go in one transaction, begun before the loop and committed after it.
    Sql::Transaction tx(db);
    tx.begin();
    for (int i = 0; i < n; ++i) {
        // Numbers run from 5320000000 by one; names cycle every ten rows, so row 12 gets
        // "Çağrı12".
        QVariantList v{QString::number(5320000000LL + i), names.at(i % names.size()) + QString::number(i),
                       QStringLiteral("Soyad%1").arg(i), QStringLiteral("Adres %1").arg(i), QStringLiteral("Ankara"),
                       QStringLiteral("3120000000"), QStringLiteral("3120000001"), QStringLiteral("a%1@b.c").arg(i),
                       QStringLiteral("15031980"), QStringLiteral("01022005")};
        for (int k = 1; k <= 10; ++k)
            v << QStringLiteral("değer%1-%2").arg(k).arg(i);
        // Ten fixed fields, ten cf values, then an empty resim and RejectedNumber "0": 22 values
        // for the 22 placeholders.
        v << QString() << QStringLiteral("0");
        Sql::exec(db, QStringLiteral("INSERT INTO TelDef (GsmNo,Ad,Soyad,Adres,Sehir,Telefon,Fax,EMail,DGun,EvYil,"
                                     "cf01,cf02,cf03,cf04,cf05,cf06,cf07,cf08,cf09,cf10,resim,RejectedNumber) "
                                     "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                  v);
    }
    tx.commit();
}

qint64 group(QSqlDatabase db, const QString &name)
{
    Sql::exec(db, QStringLiteral("INSERT INTO Grup (Grup) VALUES (?)"), {name});
    return Sql::lastInsertId(db);
}

bool member(QSqlDatabase db, qint64 contactId, qint64 groupId)
{
    return Sql::exec(db, QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) VALUES (?, ?)"), {contactId, groupId});
}

void named(QSqlDatabase db, int n)
{
    static const QStringList names{"Ahmet", "Ayşe", "Burak", "Cem", "Çağla", "Deniz", "Ebru", "Emre", "Fatma", "Gökhan"};
    // Row i gets number "53" followed by 21234500 + 37·i (i = 1 gives "5321234537"), and a name
    // like "Ahmet 2" for i = 10.
    for (int i = 0; i < n; ++i)
        Sql::exec(db, QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, Soyad) VALUES (?, ?, ?)"),
                  {QStringLiteral("53%1").arg(21234500 + i * 37), names.at(i % 10) + QLatin1Char(' ') + QString::number(i / 10 + 1),
                   QStringLiteral("Kaya")});
}

int count(QSqlDatabase db, const QString &table)
{
    const auto n = Sql::scalar(db, QStringLiteral("SELECT count(*) FROM ") + Sql::quoteIdentifier(table));
    // -1 when the query yields no value.
    return n ? n->toInt() : -1;
}

} // namespace ContactSeed

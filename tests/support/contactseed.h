#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

// Test contacts and groups written straight into TelDef, Grup and KisiGrup.
namespace ContactSeed {
// One contact with the given columns (the others empty); its id.
qint64 contact(QSqlDatabase db, const QVariantMap &values);
// `n` contacts 5320000000+i with every column filled, first names from a short list.
void many(QSqlDatabase db, int n);
qint64 group(QSqlDatabase db, const QString &name);
bool member(QSqlDatabase db, qint64 contactId, qint64 groupId);
// `n` contacts to look at: "Ahmet 1", "Ayşe 1", ... "Gökhan 1", "Ahmet 2", ..., all
// of them Kaya, on the numbers 5321234500, 5321234537, ...
void named(QSqlDatabase db, int n);
int count(QSqlDatabase db, const QString &table);
} // namespace ContactSeed

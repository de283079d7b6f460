#pragma once

#include "core/db/sqlutil.h"
#include "standins/standincontext.h"
#include "support/testdatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

// Debian's Python modules (openpyxl, xlwt) belong to this interpreter.
inline QString runDebianPython(const QString &script, const QStringList &args)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo::exists(python))
        return QStringLiteral("no %1").arg(python);
    QProcess p;
    p.start(python, QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return QString::fromUtf8(p.readAllStandardError()) + QStringLiteral(" (python failed)");
    return {};
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline int countRows(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {})
{
    const auto v = Sql::scalar(db, sql, binds);
    return v ? v->toInt() : -1;
}

// A contact's stored columns (GsmNo .. RejectedNumber), by its number; the lowest id first.
inline QStringList storedContact(const QSqlDatabase &db, const QString &number)
{
    const auto rows = Sql::rows(db,
                                QStringLiteral("SELECT GsmNo,Ad,Soyad,Adres,Sehir,Telefon,Fax,EMail,DGun,EvYil,cf01,cf02,"
                                               "cf03,cf04,cf05,cf06,cf07,cf08,cf09,cf10,resim,RejectedNumber FROM TelDef "
                                               "WHERE GsmNo = ? ORDER BY id"),
                                {number});
    QStringList out;
    if (!rows || rows->isEmpty())
        return out;
    for (const QVariant &v : rows->first())
        out << v.toString();
    return out;
}

// What the import windows are shown over: a fresh data.mdb and a page context.
struct ImportWindowRig : StandInContext {
    TestDatabase tdb;
};

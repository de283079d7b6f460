#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

// Writes small Access files (Jet 3 or Jet 4) that libmdb reads: a header page
// with its masked block, the page of usage maps, MSysObjects on page 2, and a
// definition page and data pages per table. No index, no long values.
// Enough for tests of the old-file import; nothing in the program writes .mdb.
namespace MdbWriter {

enum class Jet { V3, V4 };
enum class Type { Text, Long, Date };

struct Column {
    QString name;
    Type type = Type::Text;
};

struct Table {
    QString name;
    QList<Column> columns;
    // Values by position: QString for Text, integer for Long, QDate/QDateTime
    // for Date; an invalid QVariant is Null. Missing trailing values are Null.
    QList<QVariantList> rows;
};

struct Options {
    Jet jet = Jet::V4;
    // The code page the header names (Jet 3 text is written in Windows-1254 whatever it says).
    quint16 codePage = 1254;
};

// The file's bytes; empty with *error set when a row does not fit a page.
QByteArray build(const QList<Table> &tables, const Options &options, QString *error = nullptr);
bool write(const QString &path, const QList<Table> &tables, const Options &options, QString *error = nullptr);

// The older version's three tables with the given rows (TelDef: id, GsmNo, Ad,
// Soyad, Adres, Sehir, Telefon, Fax, EMail, DGun as text, EvYil as text).
QList<Table> oldVersionTables(const QList<QVariantList> &contacts, const QList<QVariantList> &groups,
                              const QList<QVariantList> &memberships, Type birthdayType = Type::Text);

} // namespace MdbWriter

#pragma once

#include "core/db/outsidedb.h"

#include <QString>

// Outside databases for tests, all with the same sample: a table "Kisiler" (with a
// column name holding a blank, text, integer, bigint and real columns, Nulls, an
// apostrophe and the LIKE characters in values), a view "Gencler" over it, and a
// system table of the engine's own.
//
// PostgreSQL comes from the throwaway cluster that scripts/pg-test-cluster starts
// (TEXTORIA_PG_SOCKET, TEXTORIA_PG_PORT, TEXTORIA_PG_USER, TEXTORIA_PG_PASSWORD);
// without it the PostgreSQL cases fail.
namespace OutsideSources {

struct Source
{
    OutsideConnection connection;
    QString password;
    QString error; // why the source could not be made; empty on success
    bool ok() const { return error.isEmpty(); }
};

// The rows of the sample: (Ad, Cep No, Yas) in id order; see outsidesources.cpp.
int sampleRowCount();

// A SQLite file at `path` with the sample.
Source sqlite(const QString &path);
// The SQLite ODBC driver (registered with unixODBC) over a SQLite file at `path`.
Source odbc(const QString &path);
// A new database of its own in the test cluster, with the sample.
Source postgres();

// Tables with awkward but legal names, added to a source made above:
//  - "Rehber": id, the two numberColumns() holding different numbers (names
//    that differ in case only), "Ad", and a column named "[##Ad##]" whose values
//    hold placeholder text;
//  - "Adlar": "Ad" holds turkishNames() in id order;
//  - PostgreSQL only: "a"."b.c" and "a.b"."c", both shown as "a.b.c", one row each.
bool addAwkwardTables(const Source &source, QString *error = nullptr);
QStringList turkishNames();
// PostgreSQL keeps "GSM" and "gsm" apart; SQLite's names ignore ASCII case, so
// there they are "İLETİŞİM" and "iletişim". Rows (1, 2): first column
// 5551110001, 5551110003; second 5552220002, 5552220004.
QStringList numberColumns(const Source &source);
// A name that is neither of them but folds to both.
QString foldsToBoth(const Source &source);

// Runs statements on a source with a writable connection of the test's own
// (fixtures and checks only; the program never writes there).
bool exec(const Source &source, const QStringList &statements, QString *error = nullptr);
// The first column of the first row of `sql` on the source.
QVariant scalar(const Source &source, const QString &sql);

} // namespace OutsideSources

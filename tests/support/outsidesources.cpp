/*
 * Builds outside data sources for tests: a SQLite file, the same file reached through an ODBC
 * driver, or a new PostgreSQL database on a test cluster, each seeded with a sample table and
 * view. Every helper opens a connection of its own under a unique name, runs its statements or
 * query, closes it and removes it, so calls share no connection. A Source carries the settings and
 * the error of the statement that stopped. addAwkwardTables adds tables whose names differ only in
 * case or in Turkish letters, and on PostgreSQL dotted schema and table names.
 */
#include "support/outsidesources.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace OutsideSources {

namespace {

// Only the id and real column types differ between dialects. The view keeps rows with Yas below
// 18: of 30, 17, 45, NULL, 18, 20 and 60 only 'ayşe' (17) qualifies, because NULL < 18 is not
// true.
QStringList sampleStatements(bool postgres)
{
    const QString id = postgres ? QStringLiteral("id SERIAL PRIMARY KEY")
                                : QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT");
    const QString real = postgres ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL");
    return {
        QStringLiteral("CREATE TABLE \"Kisiler\" (%1, \"Ad\" TEXT, \"Cep No\" TEXT, \"Yas\" INTEGER, "
                       "\"Buyuk\" BIGINT, \"Tutar\" %2)")
            .arg(id, real),
        QStringLiteral("INSERT INTO \"Kisiler\" (\"Ad\", \"Cep No\", \"Yas\", \"Buyuk\", \"Tutar\") VALUES "
                       "('Ahmet', '5321234567', 30, 5321234567, 5321234567), "
                       "('ayşe', '+90 (532) 765 43 21', 17, 905327654321, 12.5), "
                       "('O''Brien', '05441112233', 45, 123, 5440000000), "
                       "(NULL, '123', NULL, NULL, NULL), "
                       "('100%_done', '5551234567', 18, 5551234567, 0.25), "
                       "('100xdone', 'abc', 20, 5012345678, 1e-7), "
                       "('Ali', NULL, 60, NULL, 3)"),
        QStringLiteral("CREATE VIEW \"Gencler\" AS SELECT * FROM \"Kisiler\" WHERE \"Yas\" < 18"),
    };
}

// A failed open is not reported here; callers see it through isOpen() or a failing query. For
// PostgreSQL the host is the socket folder that postgres() sets.
QSqlDatabase writable(const Source &source, const QString &name)
{
    QSqlDatabase db;
    const OutsideConnection &c = source.connection;
    if (c.kind == OutsideConnection::Kind::PostgreSQL) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(c.host);
        db.setPort(c.port);
        db.setDatabaseName(c.database);
        db.setUserName(c.user);
        db.setPassword(source.password);
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(c.file);
    }
    db.open();
    return db;
}

// A fresh name on each call, so one helper's connection never replaces another's in Qt's registry.
QString uniqueName()
{
    return QStringLiteral("fixture-") + QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

// Must equal the rows inserted by sampleStatements: seven tuples, seven rows.
int sampleRowCount()
{
    return 7;
}

// Stops at the first failure; *error then holds that statement and the driver's message, or the
// open error, in which case no statement runs.
bool exec(const Source &source, const QStringList &statements, QString *error)
{
    const QString name = uniqueName();
    bool ok = true;
    {
        QSqlDatabase db = writable(source, name);
        if (!db.isOpen()) {
            ok = false;
            if (error)
                *error = db.lastError().text();
        }
        for (const QString &sql : statements) {
            if (!ok)
                break;
            QSqlQuery q(db);
            if (!q.exec(sql)) {
                ok = false;
                if (error)
                    *error = sql + QLatin1String(": ") + q.lastError().text();
            }
        }
        // The handle goes out of scope at the block's end, before removeDatabase, so Qt does not
        // see the connection still in use.
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The first column of the first row; an invalid QVariant when the open or the query fails or no
// row comes back.
QVariant scalar(const Source &source, const QString &sql)
{
    const QString name = uniqueName();
    QVariant out;
    {
        QSqlDatabase db = writable(source, name);
        QSqlQuery q(db);
        if (q.exec(sql) && q.next())
            out = q.value(0);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

Source sqlite(const QString &path)
{
    Source s;
    s.connection.kind = OutsideConnection::Kind::SQLite;
    s.connection.file = path;
    exec(s, sampleStatements(false), &s.error);
    return s;
}

// The ODBC driver check runs only after seeding succeeded, so a seeding error is kept.
Source odbc(const QString &path)
{
    Source s = sqlite(path);
    s.connection.kind = OutsideConnection::Kind::Odbc;
    s.connection.driver = QStringLiteral("SQLite3");
    if (s.ok() && !OutsideDb::odbcDrivers().contains(s.connection.driver))
        s.error = QStringLiteral("the SQLite3 ODBC driver is not registered (scripts/install-deps installs it)");
    return s;
}

// Connects to the "postgres" database to create a uniquely named one, then switches to it and
// seeds it; without the socket variable nothing is tried.
Source postgres()
{
    Source s;
    const QString socket = qEnvironmentVariable("TEXTORIA_PG_SOCKET");
    if (socket.isEmpty()) {
        s.error = QStringLiteral("no PostgreSQL test cluster: run under scripts/pg-test-cluster");
        return s;
    }
    s.connection.kind = OutsideConnection::Kind::PostgreSQL;
    s.connection.host = socket;
    s.connection.port = qEnvironmentVariableIntValue("TEXTORIA_PG_PORT");
    s.connection.user = qEnvironmentVariable("TEXTORIA_PG_USER");
    s.password = qEnvironmentVariable("TEXTORIA_PG_PASSWORD");
    s.connection.database = QStringLiteral("postgres");
    // Id128 gives bare hex digits, so the name needs no quoting in CREATE DATABASE.
    const QString database = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128);
    if (!exec(s, {QStringLiteral("CREATE DATABASE %1").arg(database)}, &s.error))
        return s;
    s.connection.database = database;
    exec(s, sampleStatements(true), &s.error);
    return s;
}

// Names that differ only in case or in dotted and dotless I, such as İsmail, ismail and ISMAIL.
QStringList turkishNames()
{
    return {QStringLiteral("Şule"),  QStringLiteral("İsmail"), QStringLiteral("Işıl"),  QStringLiteral("ılgın"),
            QStringLiteral("ismail"), QStringLiteral("Sule"),   QStringLiteral("ISMAIL"), QStringLiteral("Ilgaz"),
            QStringLiteral("şule"),  QStringLiteral("İnci"),   QStringLiteral("Çiğdem"), QStringLiteral("IŞIL")};
}

// Two column names in one table that differ only in case: ASCII on PostgreSQL, Turkish letters on
// SQLite.
QStringList numberColumns(const Source &source)
{
    if (source.connection.kind == OutsideConnection::Kind::PostgreSQL)
        return {QStringLiteral("GSM"), QStringLiteral("gsm")};
    return {QStringLiteral("İLETİŞİM"), QStringLiteral("iletişim")};
}

// A third spelling that differs from each of numberColumns' names only in case or in the dot on I:
// "Gsm" against "GSM" and "gsm".
QString foldsToBoth(const Source &source)
{
    return source.connection.kind == OutsideConnection::Kind::PostgreSQL ? QStringLiteral("Gsm")
                                                                        : QStringLiteral("ILETIŞIM");
}

// The "[##Ad##]" column and its "[##gsm##]" value put placeholder-like text in both a name and a
// value.
bool addAwkwardTables(const Source &source, QString *error)
{
    const bool postgres = source.connection.kind == OutsideConnection::Kind::PostgreSQL;
    const QStringList numbers = numberColumns(source);
    QStringList statements{
        QStringLiteral("CREATE TABLE \"Rehber\" (id INTEGER PRIMARY KEY, \"%1\" TEXT, \"%2\" TEXT, \"Ad\" TEXT, "
                       "\"[##Ad##]\" TEXT)")
            .arg(numbers.at(0), numbers.at(1)),
        QStringLiteral("INSERT INTO \"Rehber\" VALUES (1, '5551110001', '5552220002', 'Şule', 'x [##gsm##]'), "
                       "(2, '5551110003', '5552220004', 'İsmail', 'y')"),
        QStringLiteral("CREATE TABLE \"Adlar\" (id INTEGER PRIMARY KEY, \"Ad\" TEXT)"),
    };
    const QStringList names = turkishNames();
    QStringList values;
    for (int i = 0; i < names.size(); ++i)
        values << QStringLiteral("(%1, '%2')").arg(i + 1).arg(names.at(i));
    // One more row with a NULL name: with the twelve names its id is 13.
    values << QStringLiteral("(%1, NULL)").arg(names.size() + 1);
    statements << QStringLiteral("INSERT INTO \"Adlar\" VALUES ") + values.join(QStringLiteral(", "));
    if (postgres) {
        // Table "b.c" in schema "a" and table "c" in schema "a.b" both read a.b.c when schema and
        // table are joined with a dot.
        statements << QStringLiteral("CREATE SCHEMA \"a\"") << QStringLiteral("CREATE SCHEMA \"a.b\"")
                   << QStringLiteral("CREATE TABLE \"a\".\"b.c\" (gsm TEXT, \"Ad\" TEXT)")
                   << QStringLiteral("CREATE TABLE \"a.b\".\"c\" (gsm TEXT, \"Ad\" TEXT)")
                   << QStringLiteral("INSERT INTO \"a\".\"b.c\" VALUES ('5553330001', 'Birinci')")
                   << QStringLiteral("INSERT INTO \"a.b\".\"c\" VALUES ('5554440002', 'İkinci')");
    }
    return exec(source, statements, error);
}

} // namespace OutsideSources

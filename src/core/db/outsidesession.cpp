// An open outside connection: opening it read-only, its table list, quoting.
#include "core/db/outsidedb.h"

#include "core/db/outsidedbtext.h"
#include "core/db/sqlutil.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using OutsideDbText::braced;

namespace {

// Each session takes the next number from this counter to make its connection name "outside-N", so
// several sessions can be registered with QSqlDatabase at once. A relaxed fetch-and-add is enough
// because only uniqueness matters, not ordering.
QAtomicInteger<quint32> sessionCounter;

// These are PostgreSQL's two catalog schemas; postgresTables marks every table and view in them as
// SYSTEM.
bool isSystemSchema(const QString &schema)
{
    return schema == QLatin1String("pg_catalog") || schema == QLatin1String("information_schema");
}

} // namespace

// ---------------------------------------------------------------------------
// OutsideSession

OutsideSession::OutsideSession(OutsideConnection connection, QString password)
    : m_connection(std::move(connection)), m_password(std::move(password)),
      m_name(QStringLiteral("outside-%1").arg(sessionCounter.fetchAndAddRelaxed(1)))
{
}

// The session closes and unregisters its named connection; the destructor is where a connection
// left registered by a failed open() is removed.
OutsideSession::~OutsideSession()
{
    {
        // The handle lives in its own block so it is gone before removeDatabase runs, because Qt
        // warns when a connection is removed while a QSqlDatabase still refers to it. Passing
        // false fetches the connection without opening it.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

// Passing false means fetching never opens the connection as a side effect; an unregistered name
// gives an invalid QSqlDatabase.
QSqlDatabase OutsideSession::database() const
{
    return QSqlDatabase::database(m_name, false);
}

// Checking the name first lets a session that never reached addDatabase report closed without
// looking up a connection that does not exist.
bool OutsideSession::isOpen() const
{
    return QSqlDatabase::contains(m_name) && database().isOpen();
}

// open() registers a connection under m_name with settings for the kind of source, then opens it.
// On any refusal it writes the reason to `error` when one is given and returns false.
bool OutsideSession::open(QString *error)
{
    // All refusals go through this helper, so `error` may be null.
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const OutsideConnection &c = m_connection;
    QSqlDatabase db;
    switch (c.kind) {
    case OutsideConnection::Kind::SQLite: {
        // Read-only: the file is never created nor changed.
        if (c.file.isEmpty() || !QFileInfo(c.file).isFile())
            return fail(QStringLiteral("Veritabanı dosyası bulunamadı: %1").arg(c.file));
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(c.file);
        // The 3000 ms busy timeout lets a read wait up to three seconds for another process's lock
        // instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=3000"));
        break;
    }
    case OutsideConnection::Kind::PostgreSQL: {
        if (c.database.isEmpty())
            return fail(QStringLiteral("Veritabanı adı boş."));
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(c.host);
        // A port of zero or less leaves the driver's default port in place.
        if (c.port > 0)
            db.setPort(c.port);
        db.setDatabaseName(c.database);
        db.setUserName(c.user);
        db.setPassword(m_password);
        // Every transaction read-only: a statement that writes is refused by the server.
        db.setConnectOptions(
            QStringLiteral("connect_timeout=10;options='-c default_transaction_read_only=on'"));
        break;
    }
    case OutsideConnection::Kind::Odbc: {
        QString target;
        if (!c.dsn.isEmpty()) {
            // Only a DSN that unixODBC itself lists is accepted.
            if (!OutsideDb::odbcDataSources().contains(c.dsn))
                return fail(QStringLiteral("ODBC veri kaynağı tanımlı değil: %1").arg(c.dsn));
            // Qt puts the name after "DSN=" as it stands and reads ".dsn" as a file DSN.
            static const QRegularExpression unsafe(QStringLiteral("[;{}=]|\\.dsn"),
                                                   QRegularExpression::CaseInsensitiveOption);
            // For example, "a;UID=x" would add a key and "Sales.DSN" would be read as a file DSN;
            // the match ignores case.
            if (c.dsn.contains(unsafe))
                return fail(QStringLiteral("Bu ODBC veri kaynağı adı kullanılamıyor: %1").arg(c.dsn));
            target = c.dsn;
        } else {
            // Only a driver that unixODBC has registered by name; never a library path.
            if (c.driver.isEmpty() || !OutsideDb::odbcDrivers().contains(c.driver))
                return fail(QStringLiteral("ODBC sürücüsü tanımlı değil: %1").arg(c.driver));
            // The driver manager takes the driver's name in braces; drivers take other
            // values bare and braces only where a separator needs them.
            QString driver = c.driver;
            // A '}' in the name is doubled so it cannot close the braces early: "My}Drv" becomes
            // "DRIVER={My}}Drv}".
            target = QStringLiteral("DRIVER={") + driver.replace(QLatin1Char('}'), QLatin1String("}}"))
                + QLatin1Char('}');
            if (!c.file.isEmpty())
                target += QStringLiteral(";Database=") + braced(c.file);
            // The check runs on the whole string, so a file path such as "/data/x.dsn.db" is
            // refused as well.
            if (target.contains(QLatin1String(".dsn"), Qt::CaseInsensitive))
                return fail(QStringLiteral("Bu dosya adı ODBC ile açılamıyor: %1").arg(c.file));
        }
        db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
        db.setDatabaseName(target);
        // Qt appends ";UID=" and ";PWD=" with the values as they stand: braces keep
        // a ';' in them from ending the value.
        if (!c.user.isEmpty())
            db.setUserName(braced(c.user));
        if (!m_password.isEmpty())
            db.setPassword(braced(m_password));
        db.setConnectOptions(QStringLiteral("SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY;SQL_ATTR_LOGIN_TIMEOUT=10"));
        break;
    }
    }
    // The handle is invalid when the driver plugin could not be loaded.
    if (!db.isValid())
        return fail(QStringLiteral("Veritabanı sürücüsü yüklenemiyor."));
    if (!db.open())
        return fail(db.lastError().text());
    // A numeric column's value as the server writes it (25.00 stays "25.00"), not
    // a double that would lose the scale.
    if (c.kind == OutsideConnection::Kind::PostgreSQL)
        db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    // Two examples of the probe: a driver that gives "\"a\"" or "`a`" sets m_quote to that
    // character, while one that gives "[a]" (ends differ) or "a" (no quoting) leaves m_canQuote
    // false.
    if (c.kind == OutsideConnection::Kind::Odbc) {
        // The driver's own quote character, as its escape of a plain name shows it.
        const QString probe = db.driver()->escapeIdentifier(QStringLiteral("a"), QSqlDriver::TableName);
        if (probe.size() == 3 && probe.at(1) == QLatin1Char('a') && probe.at(0) == probe.at(2)) {
            m_quote = probe.at(0);
            m_canQuote = true;
        } else {
            m_canQuote = false;
        }
    }
    return true;
}

// An empty name is never quoted. With a quote character, every quote inside the name is doubled
// and the result is wrapped: a"b becomes "a""b" when the quote is '"'.
std::optional<QString> OutsideSession::quoteName(const QString &name) const
{
    if (name.isEmpty())
        return std::nullopt;
    if (!m_canQuote) {
        // A driver without quoting: plain names only.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        // Without quoting, only a plain identifier passes: "orders_2" is returned as it is, while
        // "2orders" or "order lines" give nullopt.
        if (!plain.match(name).hasMatch())
            return std::nullopt;
        return name;
    }
    QString n = name;
    n.replace(m_quote, QString(2, m_quote));
    return m_quote + n + m_quote;
}

// The result is "schema"."name" when there is a schema, and just the quoted name otherwise. If
// either part cannot be quoted, the whole table gives nullopt.
std::optional<QString> OutsideSession::quoteTable(const OutsideTable &table) const
{
    const auto name = quoteName(table.name);
    if (!name)
        return std::nullopt;
    if (table.schema.isEmpty())
        return name;
    const auto schema = quoteName(table.schema);
    if (!schema)
        return std::nullopt;
    return *schema + QLatin1Char('.') + *name;
}

// The session must be open; the list is then read from the catalog of its kind of source.
std::optional<QList<OutsideTable>> OutsideSession::tables(QString *error)
{
    if (!isOpen()) {
        if (error)
            *error = QStringLiteral("Bağlantı açık değil.");
        return std::nullopt;
    }
    switch (m_connection.kind) {
    case OutsideConnection::Kind::SQLite: return sqliteTables(error);
    case OutsideConnection::Kind::PostgreSQL: return postgresTables(error);
    case OutsideConnection::Kind::Odbc: return odbcTables(error);
    }
    // This return is reached only for a kind outside the three handled above.
    return std::nullopt;
}

// Rows come in rowid order from sqlite_master. Any name beginning "sqlite_" in any case, such as
// sqlite_sequence, gets "SYSTEM " before its type.
std::optional<QList<OutsideTable>> OutsideSession::sqliteTables(QString *error)
{
    const auto rows = Sql::rows(database(),
                                QStringLiteral("SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view') "
                                               "ORDER BY rowid"),
                                {}, error);
    if (!rows)
        return std::nullopt;
    QList<OutsideTable> out;
    for (const Sql::Row &r : *rows) {
        const QString name = r.value(0).toString();
        const bool view = r.value(1).toString() == QLatin1String("view");
        QString type = view ? QStringLiteral("VIEW") : QStringLiteral("TABLE");
        if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            type = QStringLiteral("SYSTEM ") + type;
        out.append({QString(), name, type});
    }
    // The catalog itself is a system table that it does not list.
    out.append({QString(), QStringLiteral("sqlite_master"), QStringLiteral("SYSTEM TABLE")});
    return out;
}

// Rows are ordered so user schemas come before the two catalogs, base tables before every other
// type, then by schema and name.
std::optional<QList<OutsideTable>> OutsideSession::postgresTables(QString *error)
{
    const auto rows = Sql::rows(
        database(),
        QStringLiteral("SELECT table_schema, table_name, table_type FROM information_schema.tables "
                       "ORDER BY CASE WHEN table_schema IN ('pg_catalog', 'information_schema') THEN 1 ELSE 0 END, "
                       "CASE WHEN table_type = 'BASE TABLE' THEN 0 ELSE 1 END, table_schema, table_name"),
        {}, error);
    if (!rows)
        return std::nullopt;
    QList<OutsideTable> out;
    for (const Sql::Row &r : *rows) {
        OutsideTable t{r.value(0).toString(), r.value(1).toString(), r.value(2).toString()};
        const bool view = t.type == QLatin1String("VIEW");
        // A VIEW in a system schema becomes SYSTEM VIEW and every other type there becomes SYSTEM
        // TABLE. Elsewhere only BASE TABLE is renamed to TABLE, and other types such as VIEW keep
        // the server's word.
        if (isSystemSchema(t.schema))
            t.type = view ? QStringLiteral("SYSTEM VIEW") : QStringLiteral("SYSTEM TABLE");
        else if (t.type == QLatin1String("BASE TABLE"))
            t.type = QStringLiteral("TABLE");
        out.append(t);
    }
    return out;
}

// ODBC tables are listed through the driver's table lists rather than SQL: tables, then views,
// then system tables, each with an empty schema. This path reports no error text.
std::optional<QList<OutsideTable>> OutsideSession::odbcTables(QString *)
{
    const QSqlDatabase db = database();
    QList<OutsideTable> out;
    const std::pair<QSql::TableType, const char *> kinds[] = {
        {QSql::Tables, "TABLE"}, {QSql::Views, "VIEW"}, {QSql::SystemTables, "SYSTEM TABLE"}};
    for (const auto &[kind, word] : kinds) {
        const QStringList names = db.tables(kind);
        for (const QString &name : names)
            out.append({QString(), name, QLatin1String(word)});
    }
    return out;
}

// This lookup needs an exact match on both schema and name. The error names the table by its
// quoted key().
std::optional<OutsideTable> OutsideSession::findTable(const QString &schema, const QString &name, QString *error)
{
    const auto list = tables(error);
    if (!list)
        return std::nullopt;
    for (const OutsideTable &t : *list) {
        if (t.schema == schema && t.name == name)
            return t;
    }
    if (error)
        *error = QStringLiteral("Tablo bulunamadı: %1").arg(OutsideTable{schema, name, {}}.key());
    return std::nullopt;
}

// A saved name may be a quoted key or shown text (see OutsideDb::tablesMeant), and exactly one
// table must match it. When several match, the error lists each one's key so the user can tell
// them apart.
std::optional<OutsideTable> OutsideSession::findTable(const QString &saved, QString *error)
{
    const auto list = tables(error);
    if (!list)
        return std::nullopt;
    const QList<int> found = OutsideDb::tablesMeant(*list, saved);
    if (found.size() == 1)
        return list->at(found.first());
    if (error) {
        if (found.isEmpty()) {
            *error = QStringLiteral("Tablo bulunamadı: %1").arg(saved);
        } else {
            QStringList keys;
            for (int i : found)
                keys << list->at(i).key();
            *error = QStringLiteral("\"%1\" adı birden fazla tabloya uyuyor: %2").arg(saved, keys.join(QStringLiteral(", ")));
        }
    }
    return std::nullopt;
}

#pragma once

#include "core/db/outsiderows.h"
#include "core/db/recordset.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// Outside databases: the connection our connection dialog builds, and the few
// reads that the sending page and the import wizard make of one.
//
//   OutsideConnection ──toText()──> dbConnections.CnnStr   (never a password)
//          │  + the password, held in memory or by SecretStore
//          ▼
//   OutsideSession: one open connection for one action, read-only
//          ├─ tables(): (name, type) pairs in the catalog's order
//          └─ read(table, conditions): SELECT * with the driver's quoting of
//             names the catalog listed and bound values; nothing else is sent
//
// Three kinds: a SQLite file, a PostgreSQL server (host or socket folder) and an
// ODBC data source or driver registered with unixODBC. A library path is never
// accepted as a driver.
struct OutsideConnection
{
    enum class Kind { SQLite, PostgreSQL, Odbc };

    Kind kind = Kind::SQLite;
    QString file;     // SQLite: the database file; ODBC with a driver: its Database attribute
    QString host;     // PostgreSQL: a host name or a socket folder
    int port = 0;     // PostgreSQL: 0 takes the server's default
    QString database; // PostgreSQL
    QString dsn;      // ODBC: a data source name ...
    QString driver;   // ... or a driver name as unixODBC lists it
    QString user;     // PostgreSQL and ODBC

    // The description kept in CnnStr: "Provider=...;Key=value;..." with values that
    // hold separators in braces. Holds no password, whatever the connection needs.
    QString toText() const;
    // The description back; nullopt for an empty, unknown or damaged text and for
    // any key outside the known set (a password among them).
    static std::optional<OutsideConnection> fromText(const QString &text, QString *error = nullptr);

    // Whether opening it may need a password that the description does not carry.
    bool mayNeedPassword() const;
    bool operator==(const OutsideConnection &other) const = default;
};

// One entry of a connection's table list.
struct OutsideTable
{
    QString schema; // PostgreSQL only; empty elsewhere
    QString name;
    QString type;   // "TABLE", "VIEW", "SYSTEM TABLE", "SYSTEM VIEW", or the catalog's own word

    // What the table list shows: the name, with its schema in front when that is
    // not PostgreSQL's "public". Two tables may show alike ("a"."b.c" and
    // "a.b"."c"), so a table is never found by it.
    QString display() const;
    // The schema and the name in one text, each in double quotes (inner quotes
    // doubled), joined by a point: what the table lists keep as item data and
    // what saved connections keep in TName.
    QString key() const;
    // display() where it can be read only one way (no point or double quote in
    // the schema or the name), else key(): for lists that show saved tables
    // without the connection's own list beside them.
    QString plainText() const;
    // (schema, name) from a key() text; nullopt for anything else.
    static std::optional<std::pair<QString, QString>> parseKey(const QString &text);
};

// One condition of the filter builder: a column of the table read, an operator,
// the value as typed and its type.
struct OutsideCondition
{
    enum class Type { Text, Number };

    QString column;
    QString op; // one of operators()
    QString value;
    Type type = Type::Text;

    // The condition list's line: `Ad like 'A*'` for text, `Yas >= 18` for numbers.
    QString line() const;

    static const QStringList &operators(); // "<", ">", "=", "<=", ">=", "like", in this order
    // A typed number as it is bound: a whole number or a decimal (point or comma);
    // nullopt for anything else, blanks around it allowed.
    static std::optional<QVariant> numberValue(const QString &typed);
    // A "like" value as a pattern with '\' as its escape: '*' and '%' match any
    // characters, everything else (the '_' included) only itself.
    static QString likePattern(const QString &typed);
};

namespace OutsideDb {

// A value as text for a message and for the grids that show outside rows: the
// plain form, floating-point numbers in their shortest exact decimals without an
// exponent or trailing zeros (a number kept as a double reads 5321234567), NaN
// and the infinities as "NaN", "Infinity", "-Infinity"; Null and invalid values
// as the empty text.
QString valueText(const QVariant &value);

// What a table list shows for each of `tables`: display(), or key() where two
// displays of the list are alike.
QStringList shownNames(const QList<OutsideTable> &tables);
// The positions in `tables` of those a saved text (TName) may mean: the one its
// key() names, and those whose display() it is (texts saved before keys were
// kept). More than one: the user is asked which.
QList<int> tablesMeant(const QList<OutsideTable> &tables, const QString &saved);

// unixODBC's registered drivers and data sources (system and user), by name.
QStringList odbcDrivers();
QStringList odbcDataSources();

} // namespace OutsideDb

// One open connection to an outside database, for the span of one action. The
// connection is read-only where the driver allows it and is closed and
// forgotten when the session ends.
class OutsideSession
{
public:
    OutsideSession(OutsideConnection connection, QString password);
    ~OutsideSession();
    OutsideSession(const OutsideSession &) = delete;
    OutsideSession &operator=(const OutsideSession &) = delete;

    // False with the driver's reason.
    bool open(QString *error = nullptr);
    bool isOpen() const;

    // Every table, view and system table the catalog lists, in its order.
    std::optional<QList<OutsideTable>> tables(QString *error = nullptr);
    // The table of the connection's own list with this schema and name.
    std::optional<OutsideTable> findTable(const QString &schema, const QString &name, QString *error = nullptr);
    // The one table of the connection's own list that `saved` means
    // (OutsideDb::tablesMeant); an error naming them when it means several.
    std::optional<OutsideTable> findTable(const QString &saved, QString *error = nullptr);

    // The name quoted by this connection's rules; nullopt when it cannot be quoted safely.
    std::optional<QString> quoteName(const QString &name) const;
    std::optional<QString> quoteTable(const OutsideTable &table) const;

    // The statement and its values for `table` narrowed by `conditions` (joined by
    // AND); each condition's column must be one of `columns`.
    //
    // Text conditions with "like" and "=" on the columns of `textColumns` match as
    // the phone book's search does: both sides through TurkishText::fold (I, ı, İ
    // and i one letter, case ignored). The sources compare otherwise (SQLite's
    // LIKE folds ASCII only, PostgreSQL's ILIKE and lower() follow the database's
    // locale, ODBC drivers their own rules), so those conditions are not sent: the
    // statement reads the rows the other conditions leave and `folded` is applied
    // to them after the read. The page holds the whole table in memory anyway, so
    // this reads no more than opening the table did. Columns of numbers and dates,
    // and text compared by <, >, <= and >=, go to the source as before.
    struct Statement
    {
        QString sql;
        QVariantList binds;
        QList<OutsideCondition> folded;
    };
    std::optional<Statement> selectStatement(const OutsideTable &table, const QList<OutsideCondition> &conditions,
                                             const QStringList &columns, const QStringList &textColumns,
                                             QString *error = nullptr) const;
    // The columns of `table` that hold text, as the driver describes them.
    std::optional<QStringList> textColumns(const OutsideTable &table, QString *error = nullptr);

    // The whole table (or its rows that pass `conditions`) in memory; `going`
    // hears the rows read and may end the reading. Nullopt when the read
    // fails, breaks off or is ended: a part of a table is never given.
    std::optional<RecordSet> read(const OutsideTable &table, const QList<OutsideCondition> &conditions = {},
                                  const QStringList &columns = {}, QString *error = nullptr,
                                  const RecordSet::Going &going = {});

    // The same rows into the compact store the sending page keeps. The folded
    // conditions are tested as the rows come, so the rows they refuse are
    // never held; nullopt when the read fails, breaks off or `going` ends it.
    std::optional<OutsideRows> readRows(const OutsideTable &table, const QList<OutsideCondition> &conditions = {},
                                        const QStringList &columns = {}, QString *error = nullptr,
                                        const RecordSet::Going &going = {});

    QSqlDatabase database() const;

private:
    // selectStatement() with the table's text columns asked for when there are conditions.
    std::optional<Statement> statementFor(const OutsideTable &table, const QList<OutsideCondition> &conditions,
                                          const QStringList &columns, QString *error);
    // The one row loop under read() and readRows(): `start` is given the
    // columns, `keep` each row that passes the folded conditions; false (and
    // the reason) when the read fails, breaks off or `going` ends it.
    bool eachRow(const OutsideTable &table, const QList<OutsideCondition> &conditions, const QStringList &columns,
                 QString *error, const RecordSet::Going &going, const std::function<void(const QStringList &names)> &start,
                 const std::function<void(const QSqlQuery &row)> &keep);
    std::optional<QList<OutsideTable>> sqliteTables(QString *error);
    std::optional<QList<OutsideTable>> postgresTables(QString *error);
    std::optional<QList<OutsideTable>> odbcTables(QString *error);

    OutsideConnection m_connection;
    QString m_password;
    QString m_name; // the QSqlDatabase connection name
    QChar m_quote = QLatin1Char('"');
    bool m_canQuote = true;
};

/*
 * Describes a connection to an outside database (a SQLite file, a PostgreSQL server or an ODBC
 * source) as one "Key=value;..." text that toText and fromText turn back and forth, opens it
 * read-only under its own named Qt connection, lists its tables and reads rows filtered by typed
 * conditions. A session's open must succeed before tables, findTable, textColumns or read give
 * results, and for ODBC open also fixes the quote character that quoteName and quoteTable use.
 * read asks textColumns which columns hold text, then selectStatement turns conditions into a
 * WHERE clause with bound values. Text "=" and "like" conditions on text columns are kept out of
 * the SQL and matched afterwards on folded text by FoldedTest. The OutsideDb helpers format
 * values, tell apart table names that display alike and resolve a saved name back to one table.
 */
#include "core/db/outsidedb.h"

#include "core/db/sqlutil.h"
#include "core/text/turkishtext.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Key for the data-source kind: toText always writes it first, and fromText requires it, matching
// the key case-insensitively.
const QString Provider = QStringLiteral("Provider");

// The spelling of each kind, the same words fromText accepts case-insensitively; empty only for a
// value outside the enum.
QString kindName(OutsideConnection::Kind kind)
{
    switch (kind) {
    case OutsideConnection::Kind::SQLite: return QStringLiteral("SQLite");
    case OutsideConnection::Kind::PostgreSQL: return QStringLiteral("PostgreSQL");
    case OutsideConnection::Kind::Odbc: return QStringLiteral("ODBC");
    }
    return {};
}

// A value in the description: bare when it holds no separator, else in braces
// with every closing brace doubled (the ODBC connection-string rule).
QString braced(const QString &value)
{
    // Whitespace at either end counts because splitPairs trims bare values, so " x" would read
    // back as "x" unless braced; "a;b" becomes "{a;b}" and "x}y" becomes "{x}}y}".
    static const QRegularExpression special(QStringLiteral("[;{}=]|^\\s|\\s$"));
    if (!value.contains(special))
        return value;
    QString v = value;
    v.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

// "Key=value;Key={va;lue}" into pairs, in order; nullopt when damaged.
std::optional<QList<std::pair<QString, QString>>> splitPairs(const QString &text)
{
    QList<std::pair<QString, QString>> out;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        // Separators and whitespace between pairs are skipped, so ";;" or leading blanks produce
        // no empty pair.
        if (text.at(i) == QLatin1Char(';') || text.at(i).isSpace()) {
            ++i;
            continue;
        }
        // A pair with no '=' makes the whole text damaged.
        const int eq = int(text.indexOf(QLatin1Char('='), i));
        if (eq < 0)
            return std::nullopt;
        const QString key = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        QString value;
        // Braced value: "}}" stands for one '}' and a single '}' closes it, so "File={a;b}}c}"
        // gives "a;b}c"; after the close only whitespace may come before the ';' or the end.
        if (i < n && text.at(i) == QLatin1Char('{')) {
            ++i;
            bool closed = false;
            while (i < n) {
                if (text.at(i) == QLatin1Char('}')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('}')) {
                        value.append(QLatin1Char('}'));
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value.append(text.at(i++));
            }
            if (!closed)
                return std::nullopt;
            while (i < n && text.at(i).isSpace())
                ++i;
            if (i < n && text.at(i) != QLatin1Char(';'))
                return std::nullopt;
        } else {
            // A bare value runs to the next ';' and is trimmed; a brace in it means braces were
            // misused, so the text is refused.
            const int semi = int(text.indexOf(QLatin1Char(';'), i));
            const int end = semi < 0 ? n : semi;
            value = text.mid(i, end - i).trimmed();
            if (value.contains(QLatin1Char('{')) || value.contains(QLatin1Char('}')))
                return std::nullopt;
            i = end;
        }
        // "=x" has an empty key and is refused; repeated keys are all kept in order.
        if (key.isEmpty())
            return std::nullopt;
        out.append({key, value});
    }
    return out;
}

// Shared by every session so each gets a distinct Qt connection name; the atomic increment keeps
// names distinct even when sessions are made concurrently.
QAtomicInteger<quint32> sessionCounter;

// unixODBC's lists through its own enumeration calls.
QStringList odbcList(bool drivers)
{
    QStringList out;
    SQLHENV env = SQL_NULL_HENV;
    // Without an environment handle the list is empty.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return out;
    // ODBC 3 behaviour is set on the environment before the enumeration calls use it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[512];
    SQLCHAR attributes[2048];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    // The first call asks for SQL_FETCH_FIRST and later ones for SQL_FETCH_NEXT, until the end of
    // the list or any failure stops the loop.
    for (;;) {
        const SQLRETURN r = drivers
            ? SQLDrivers(env, direction, name, sizeof name, &nameLength, attributes, sizeof attributes,
                         &attributesLength)
            : SQLDataSources(env, direction, name, sizeof name, &nameLength, attributes, sizeof attributes,
                             &attributesLength);
        if (!SQL_SUCCEEDED(r))
            break;
        const QString n = QString::fromUtf8(reinterpret_cast<const char *>(name));
        // Empty names and names already listed are skipped.
        if (!n.isEmpty() && !out.contains(n))
            out.append(n);
        direction = SQL_FETCH_NEXT;
    }
    // The environment handle is freed on every path after it was allocated.
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return out;
}

// PostgreSQL's two catalog schemas; postgresTables marks their tables and views as SYSTEM.
bool isSystemSchema(const QString &schema)
{
    return schema == QLatin1String("pg_catalog") || schema == QLatin1String("information_schema");
}

} // namespace

// ---------------------------------------------------------------------------
// OutsideConnection

QString OutsideConnection::toText() const
{
    // Provider always comes first and empty fields are left out, so a PostgreSQL connection to
    // host "db", port 5432, database "x;y" gives
    // "Provider=PostgreSQL;Host=db;Port=5432;Database={x;y}". A password is not a field and is
    // never written.
    QStringList parts{Provider + QLatin1Char('=') + kindName(kind)};
    auto add = [&parts](const char *key, const QString &value) {
        if (!value.isEmpty())
            parts << QLatin1String(key) + QLatin1Char('=') + braced(value);
    };
    switch (kind) {
    case Kind::SQLite:
        add("File", file);
        break;
    case Kind::PostgreSQL:
        add("Host", host);
        // A port of zero or less means the driver's default and is omitted.
        if (port > 0)
            add("Port", QString::number(port));
        add("Database", database);
        add("User", user);
        break;
    case Kind::Odbc:
        add("DSN", dsn);
        add("Driver", driver);
        add("File", file);
        add("User", user);
        break;
    }
    return parts.join(QLatin1Char(';'));
}

// Keys compare case-insensitively and a repeated key's last value wins. Fields the kind does not
// use, such as Host on SQLite, are accepted and kept, though toText writes only the kind's own
// fields.
std::optional<OutsideConnection> OutsideConnection::fromText(const QString &text, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<OutsideConnection> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const auto pairs = splitPairs(text);
    // An empty or damaged text fails before any field is read.
    if (!pairs || pairs->isEmpty())
        return fail(QStringLiteral("Bağlantı tanımı okunamıyor."));
    OutsideConnection c;
    bool haveProvider = false;
    for (const auto &[key, value] : *pairs) {
        const QString k = key.toLower();
        if (k == QLatin1String("provider")) {
            if (value.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
                c.kind = Kind::SQLite;
            else if (value.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0)
                c.kind = Kind::PostgreSQL;
            else if (value.compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0)
                c.kind = Kind::Odbc;
            else
                return fail(QStringLiteral("Bilinmeyen veri kaynağı türü: %1").arg(value));
            haveProvider = true;
        } else if (k == QLatin1String("file")) {
            c.file = value;
        } else if (k == QLatin1String("host")) {
            c.host = value;
        } else if (k == QLatin1String("port")) {
            bool ok = false;
            c.port = value.toInt(&ok);
            // The port must read as a whole number from 1 to 65535, so "0", "70000" and "80a" all
            // fail.
            if (!ok || c.port <= 0 || c.port > 65535)
                return fail(QStringLiteral("Geçersiz port numarası: %1").arg(value));
        } else if (k == QLatin1String("database")) {
            c.database = value;
        } else if (k == QLatin1String("dsn")) {
            c.dsn = value;
        } else if (k == QLatin1String("driver")) {
            c.driver = value;
        } else if (k == QLatin1String("user")) {
            c.user = value;
        } else {
            // A password (or anything else) never travels in the description.
            return fail(QStringLiteral("Bağlantı tanımında bilinmeyen alan: %1").arg(key));
        }
    }
    // Fields without a Provider key are refused; the kind is never guessed.
    if (!haveProvider)
        return fail(QStringLiteral("Bağlantı tanımında veri kaynağı türü yok."));
    return c;
}

// SQLite never asks for a password; the other kinds ask only when a user name is given, so an ODBC
// DSN without User opens without one.
bool OutsideConnection::mayNeedPassword() const
{
    return kind != Kind::SQLite && !user.isEmpty();
}

// ---------------------------------------------------------------------------
// OutsideTable, OutsideCondition

QString OutsideTable::display() const
{
    // PostgreSQL's default schema "public" is hidden, so "public"."t" and a table "t" with no
    // schema display alike; shownNames tells such names apart.
    if (schema.isEmpty() || schema == QLatin1String("public"))
        return name;
    return schema + QLatin1Char('.') + name;
}

// The quoted form, used where the display form would be ambiguous; with no schema only the name is
// quoted.
QString OutsideTable::key() const
{
    return schema.isEmpty() ? Sql::quoteIdentifier(name)
                            : Sql::quoteIdentifier(schema) + QLatin1Char('.') + Sql::quoteIdentifier(name);
}

QString OutsideTable::plainText() const
{
    // A dot or a quote in either part would let the display form be read as a schema-qualified or
    // quoted name, so the key is used instead: a table named "a.b" is shown by its key, not as
    // "a.b".
    static const QRegularExpression special(QStringLiteral("[.\"]"));
    return schema.contains(special) || name.contains(special) ? key() : display();
}

// Accepts one or two double-quoted parts joined by '.', with "" inside a part standing for a
// quote; "\"s\".\"t\"\"x\"" gives ("s", "t\"x"). Unquoted text, whitespace, empty parts or an
// empty text give nullopt.
std::optional<std::pair<QString, QString>> OutsideTable::parseKey(const QString &text)
{
    QStringList parts;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (text.at(i) != QLatin1Char('"'))
            return std::nullopt;
        QString part;
        ++i;
        bool closed = false;
        while (i < n) {
            if (text.at(i) == QLatin1Char('"')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    part += QLatin1Char('"');
                    i += 2;
                    continue;
                }
                ++i;
                closed = true;
                break;
            }
            part += text.at(i++);
        }
        if (!closed || part.isEmpty())
            return std::nullopt;
        parts << part;
        if (i == n)
            break;
        // After a part only a '.' may follow, and never after a second part, so three parts are
        // refused.
        if (text.at(i) != QLatin1Char('.') || parts.size() == 2)
            return std::nullopt;
        ++i;
        // A trailing dot is refused.
        if (i == n)
            return std::nullopt;
    }
    if (parts.size() == 1)
        return std::pair{QString(), parts.at(0)};
    if (parts.size() == 2)
        return std::pair{parts.at(0), parts.at(1)};
    return std::nullopt;
}

// The only operators selectStatement accepts; the operator text goes into the SQL as it stands.
const QStringList &OutsideCondition::operators()
{
    static const QStringList ops{QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("="),
                                 QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("like")};
    return ops;
}

QString OutsideCondition::line() const
{
    // Text values are shown in single quotes and numbers bare, e.g. "name like 'A*'" or "age >
    // 30".
    if (type == Type::Text)
        return column + QLatin1Char(' ') + op + QLatin1String(" '") + value + QLatin1Char('\'');
    return column + QLatin1Char(' ') + op + QLatin1Char(' ') + value;
}

// Whole numbers in qlonglong range become qlonglong; "99999999999999999999" overflows, misses that
// branch and becomes the double 1e20. A comma works as the decimal point, so "3,5" gives 3.5; ".5"
// and "5." are accepted, exponents and thousands separators are not.
std::optional<QVariant> OutsideCondition::numberValue(const QString &typed)
{
    QString t = typed.trimmed();
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression decimal(QStringLiteral("^[+-]?([0-9]+([.,][0-9]*)?|[.,][0-9]+)$"));
    if (whole.match(t).hasMatch()) {
        bool ok = false;
        const qlonglong v = t.toLongLong(&ok);
        if (ok)
            return QVariant(v);
    }
    if (!decimal.match(t).hasMatch())
        return std::nullopt;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = QLocale::c().toDouble(t, &ok);
    // Text that will not read, or reads as a non-finite value, gives nullopt.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return QVariant(d);
}

// '*' and '%' both mean any run of characters; '_' and '\' get a backslash so they match
// themselves under the ESCAPE '\' clause selectStatement writes. Example: "a_b*" becomes "a\_b%".
QString OutsideCondition::likePattern(const QString &typed)
{
    QString p;
    p.reserve(typed.size() + 4);
    for (QChar c : typed) {
        switch (c.unicode()) {
        case '*':
        case '%':
            p.append(QLatin1Char('%'));
            break;
        case '_':
        case '\\':
            p.append(QLatin1Char('\\')).append(c);
            break;
        default:
            p.append(c);
        }
    }
    return p;
}

// ---------------------------------------------------------------------------
// OutsideDb

namespace {
// The shortest decimals that read back as the same number, in plain positional
// form: 1e10 is "10000000000", 1e-7 "0.0000001", 12.50 "12.5", a whole number
// has no point. Not-a-number and the infinities as PostgreSQL spells them.
template<typename Number>
QString numberText(Number n)
{
    if (std::isnan(n))
        return QStringLiteral("NaN");
    if (std::isinf(n))
        return n < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    if (n == 0)
        return QStringLiteral("0"); // -0 too
    // The widest fixed form: a sign, 309 whole digits (DBL_MAX), the point and
    // the 1074 fraction digits of the smallest subnormal.
    char buffer[1400];
    // With fixed format and no precision, to_chars writes the shortest digits that read back as
    // the same value.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, n, std::chars_format::fixed);
    // Should to_chars report an error, Qt's shortest fixed formatting is used instead.
    if (error != std::errc())
        return QString::number(double(n), 'f', QLocale::FloatingPointShortest);
    // to_chars writes only ASCII, so reading it as Latin-1 is exact.
    return QString::fromLatin1(buffer, int(end - buffer));
}
} // namespace

namespace OutsideDb {

// Null or invalid values give an empty string.
QString valueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
        // Doubles go through numberText, so 1e10 gives "10000000000" rather than exponent form.
        return numberText(value.toDouble());
    case QMetaType::Float:
        // A float is formatted as a float, so 0.1f gives "0.1" rather than the digits of its
        // double widening.
        return numberText(value.toFloat());
    case QMetaType::QByteArray:
        // Byte arrays are read as UTF-8 text.
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

// Every table whose display name is shared by another is shown by its key, all others by display
// name. Example: a table "a.b" in schema "public" and a table "b" in schema "a" both display
// "a.b", so both are shown by key.
QStringList shownNames(const QList<OutsideTable> &tables)
{
    QHash<QString, int> count;
    for (const OutsideTable &t : tables)
        ++count[t.display()];
    QStringList out;
    for (const OutsideTable &t : tables)
        out << (count.value(t.display()) > 1 ? t.key() : t.display());
    return out;
}

// The saved text matches a table either as an exact key (schema and name) or as its display text;
// every matching index is returned so the caller can detect ambiguity, e.g. "a.b" matching both
// tables of the example above.
QList<int> tablesMeant(const QList<OutsideTable> &tables, const QString &saved)
{
    const auto key = OutsideTable::parseKey(saved);
    QList<int> out;
    for (int i = 0; i < tables.size(); ++i) {
        const OutsideTable &t = tables.at(i);
        if ((key && t.schema == key->first && t.name == key->second) || t.display() == saved)
            out.append(i);
    }
    return out;
}

QStringList odbcDrivers()
{
    return odbcList(true);
}

QStringList odbcDataSources()
{
    return odbcList(false);
}

} // namespace OutsideDb

// ---------------------------------------------------------------------------
// OutsideSession

OutsideSession::OutsideSession(OutsideConnection connection, QString password)
    : m_connection(std::move(connection)), m_password(std::move(password)),
      m_name(QStringLiteral("outside-%1").arg(sessionCounter.fetchAndAddRelaxed(1)))
{
}

// The QSqlDatabase copy is scoped so it is gone before removeDatabase, which Qt warns about while
// copies of the connection still exist.
OutsideSession::~OutsideSession()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase OutsideSession::database() const
{
    // false: fetching the connection does not open it; before open has added it the result is
    // invalid.
    return QSqlDatabase::database(m_name, false);
}

bool OutsideSession::isOpen() const
{
    // false until open has registered the connection and the driver reports it open.
    return QSqlDatabase::contains(m_name) && database().isOpen();
}

bool OutsideSession::open(QString *error)
{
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
        // Opened read-only, waiting up to 3000 ms for another process's lock before giving up.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=3000"));
        break;
    }
    case OutsideConnection::Kind::PostgreSQL: {
        if (c.database.isEmpty())
            return fail(QStringLiteral("Veritabanı adı boş."));
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(c.host);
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
            // Only a data source that the driver manager lists by that exact name; the list is
            // enumerated on every open.
            if (!OutsideDb::odbcDataSources().contains(c.dsn))
                return fail(QStringLiteral("ODBC veri kaynağı tanımlı değil: %1").arg(c.dsn));
            // Qt puts the name after "DSN=" as it stands and reads ".dsn" as a file DSN.
            static const QRegularExpression unsafe(QStringLiteral("[;{}=]|\\.dsn"),
                                                   QRegularExpression::CaseInsensitiveOption);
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
            // The driver's name is always braced with '}' doubled, so "My}Drv" gives
            // "DRIVER={My}}Drv}"; the file is braced only when it needs it.
            target = QStringLiteral("DRIVER={") + driver.replace(QLatin1Char('}'), QLatin1String("}}"))
                + QLatin1Char('}');
            if (!c.file.isEmpty())
                target += QStringLiteral(";Database=") + braced(c.file);
            // ".dsn" anywhere in the built string, driver name or file, is refused, as with
            // data-source names above.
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
        // Read-only access mode and a 10-second login timeout.
        db.setConnectOptions(QStringLiteral("SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY;SQL_ATTR_LOGIN_TIMEOUT=10"));
        break;
    }
    }
    // Invalid when Qt cannot load the driver plugin for the kind.
    if (!db.isValid())
        return fail(QStringLiteral("Veritabanı sürücüsü yüklenemiyor."));
    // The driver's own error text goes to the caller; the connection stays registered under m_name
    // until the destructor removes it.
    if (!db.open())
        return fail(db.lastError().text());
    if (c.kind == OutsideConnection::Kind::Odbc) {
        // The driver's own quote character, as its escape of a plain name shows it.
        const QString probe = db.driver()->escapeIdentifier(QStringLiteral("a"), QSqlDriver::TableName);
        // Only an escape of the form XaX is accepted: "\"a\"" or "`a`" gives '"' or '`', while
        // "[a]" has different ends and turns quoting off.
        if (probe.size() == 3 && probe.at(1) == QLatin1Char('a') && probe.at(0) == probe.at(2)) {
            m_quote = probe.at(0);
            m_canQuote = true;
        } else {
            m_canQuote = false;
        }
    }
    return true;
}

// Empty names are refused. With a quote character any name works: inside quotes the character is
// doubled, so with '"' the name a"b becomes "a""b".
std::optional<QString> OutsideSession::quoteName(const QString &name) const
{
    if (name.isEmpty())
        return std::nullopt;
    if (!m_canQuote) {
        // A driver without quoting: plain names only.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        // Without quoting only plain ASCII identifiers pass, so "first name" is refused rather
        // than sent unquoted.
        if (!plain.match(name).hasMatch())
            return std::nullopt;
        return name;
    }
    QString n = name;
    n.replace(m_quote, QString(2, m_quote));
    return m_quote + n + m_quote;
}

// Both the name and a non-empty schema must quote; a table without schema, as SQLite and ODBC list
// them, gives the name alone.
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

std::optional<QList<OutsideTable>> OutsideSession::tables(QString *error)
{
    // A session that is not open fails with an error before any catalog query.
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
    return std::nullopt;
}

std::optional<QList<OutsideTable>> OutsideSession::sqliteTables(QString *error)
{
    // Tables and views in catalog order, with their names as stored.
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
        // Any name beginning "sqlite_", in any case, is marked as a system table or view.
        if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            type = QStringLiteral("SYSTEM ") + type;
        out.append({QString(), name, type});
    }
    // The catalog itself is a system table that it does not list.
    out.append({QString(), QStringLiteral("sqlite_master"), QStringLiteral("SYSTEM TABLE")});
    return out;
}

std::optional<QList<OutsideTable>> OutsideSession::postgresTables(QString *error)
{
    // System schemas last, base tables before other types, then by schema and name.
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
        // Catalog-schema entries become "SYSTEM TABLE" or "SYSTEM VIEW", "BASE TABLE" becomes
        // "TABLE", and other types are kept as reported.
        if (isSystemSchema(t.schema))
            t.type = view ? QStringLiteral("SYSTEM VIEW") : QStringLiteral("SYSTEM TABLE");
        else if (t.type == QLatin1String("BASE TABLE"))
            t.type = QStringLiteral("TABLE");
        out.append(t);
    }
    return out;
}

// Never fails and leaves the error untouched: Qt's lists of tables, views and system tables, in
// that order, all without schema.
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

// Needs an exact schema and name match; the error names the table by its key form.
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

// Exactly one match is required: none reports the saved text as not found, several list the key of
// each match so the user can tell them apart.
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

// Builds "SELECT * FROM <table>" with one "column op ?" per condition joined by AND and values
// bound, never written into the SQL. Example: "age > 30" (number) and "name like A*" on a text
// column give "... WHERE age > ?" with binds [30], and the name condition goes to folded.
std::optional<OutsideSession::Statement> OutsideSession::selectStatement(const OutsideTable &table,
                                                                          const QList<OutsideCondition> &conditions,
                                                                          const QStringList &columns,
                                                                          const QStringList &textColumns,
                                                                          QString *error) const
{
    auto fail = [error](const QString &why) -> std::optional<Statement> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const auto from = quoteTable(table);
    if (!from)
        return fail(QStringLiteral("Tablo adı kullanılamıyor: %1").arg(table.display()));
    Statement s;
    s.sql = QStringLiteral("SELECT * FROM ") + *from;
    QStringList where;
    for (const OutsideCondition &c : conditions) {
        // The column must be one of the offered columns before it is quoted, and the operator one
        // of the fixed set.
        if (!columns.contains(c.column))
            return fail(QStringLiteral("Tabloda böyle bir alan yok: %1").arg(c.column));
        if (!OutsideCondition::operators().contains(c.op))
            return fail(QStringLiteral("Geçersiz operatör: %1").arg(c.op));
        const auto column = quoteName(c.column);
        if (!column)
            return fail(QStringLiteral("Alan adı kullanılamıyor: %1").arg(c.column));
        QVariant value;
        if (c.type == OutsideCondition::Type::Number) {
            const auto number = OutsideCondition::numberValue(c.value);
            if (!number)
                return fail(QStringLiteral("Geçersiz sayı: %1").arg(c.value));
            value = *number;
        } else {
            value = c.value;
        }
        // Only text conditions using "=" or "like" on a column the source describes as text are
        // matched after fetching; "<" or ">" on text still go to the source.
        if (c.type == OutsideCondition::Type::Text && textColumns.contains(c.column)
            && (c.op == QLatin1String("like") || c.op == QLatin1String("="))) {
            s.folded << c; // matched here, as the phone book's search matches
            continue;
        }
        if (c.op == QLatin1String("like")) {
            // A number typed as a number: the source compares its own text of it.
            const QString like = m_connection.kind == OutsideConnection::Kind::PostgreSQL ? QStringLiteral("ILIKE")
                                                                                         : QStringLiteral("LIKE");
            where << QStringLiteral("%1 %2 ? ESCAPE '\\'").arg(*column, like);
            // A number condition's parsed value is made into a pattern from its text: typed "007"
            // reads as 7, so the pattern is "7".
            value = OutsideCondition::likePattern(value.toString());
        } else {
            where << QStringLiteral("%1 %2 ?").arg(*column, c.op);
        }
        s.binds << value;
    }
    // With no conditions there is no WHERE and every row comes back.
    if (!where.isEmpty())
        s.sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    return s;
}

std::optional<QStringList> OutsideSession::textColumns(const OutsideTable &table, QString *error)
{
    const auto from = quoteTable(table);
    if (!from) {
        if (error)
            *error = QStringLiteral("Tablo adı kullanılamıyor: %1").arg(table.display());
        return std::nullopt;
    }
    // No row: only the description of the columns comes back.
    QSqlQuery q(database());
    q.setForwardOnly(true);
    // A quoted-table failure or a failing query gives nullopt with the reason.
    if (!q.exec(QStringLiteral("SELECT * FROM ") + *from + QStringLiteral(" WHERE 1 = 0"))) {
        if (error)
            *error = q.lastError().text();
        return std::nullopt;
    }
    const QSqlRecord record = q.record();
    QStringList out;
    for (int i = 0; i < record.count(); ++i) {
        // Only fields the driver reports as QString count as text; a driver may report a declared
        // numeric column this way, which FoldedTest's number comparison allows for.
        if (record.field(i).metaType().id() == QMetaType::QString)
            out << record.fieldName(i);
    }
    return out;
}

namespace {
// A folded condition ready for many rows: the folded value, or the "like"
// pattern as an anchored expression over folded text.
struct FoldedTest
{
    // Index of the condition's column in the fetched rows.
    int column = -1;
    bool like = false;
    QString folded;
    QRegularExpression pattern;

    std::optional<QVariant> number; // "=": the typed value as a number, when it reads as one

    bool passes(const QVariant &value) const
    {
        if (!value.isValid() || value.isNull())
            return false; // as SQL: Null passes no comparison
        // Both sides must be equal as doubles and, when neither is a double, also as whole
        // numbers, so 9007199254740993 does not equal 9007199254740992 although their doubles are
        // the same; a typed value that is not a number never equals a number.
        if (!like && isNumber(value)) {
            // A number in a column the driver calls text (SQLite's BIGINT, NUMERIC):
            // "=" compares numbers, as the source would.
            return number && value.toDouble() == number->toDouble()
                && (value.typeId() == QMetaType::Double || number->typeId() == QMetaType::Double
                    || value.toLongLong() == number->toLongLong());
        }
        // Other values are compared as folded text, whole for "=" and against the anchored pattern
        // for "like".
        const QString text = TurkishText::fold(OutsideDb::valueText(value));
        return like ? pattern.match(text).hasMatch() : text == folded;
    }

    // Only these types count as numbers; strings, dates and the rest go to the text comparison.
    static bool isNumber(const QVariant &value)
    {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
        }
    }
};

FoldedTest foldedTest(const OutsideCondition &c, int column)
{
    FoldedTest t;
    t.column = column;
    t.like = c.op == QLatin1String("like");
    // The typed value is folded as the cell text is, so both sides compare in the same form.
    const QString value = TurkishText::fold(c.value);
    if (!t.like) {
        t.folded = value;
        // "=" also keeps the typed value read as a number, for cells that hold numbers.
        t.number = OutsideCondition::numberValue(c.value);
        return t;
    }
    // '*' and '%' any characters (none too), everything else itself: likePattern's rules.
    QString re;
    for (QChar ch : value) {
        if (ch == QLatin1Char('*') || ch == QLatin1Char('%'))
            re += QLatin1String(".*");
        else
            re += QRegularExpression::escape(QString(ch));
    }
    // Anchored, so the whole text must match: "a*" matches "ab" but not "cab"; '.' also matches
    // line breaks so '*' spans lines.
    t.pattern = QRegularExpression(QRegularExpression::anchoredPattern(re),
                                   QRegularExpression::DotMatchesEverythingOption);
    return t;
}
} // namespace

std::optional<RecordSet> OutsideSession::read(const OutsideTable &table, const QList<OutsideCondition> &conditions,
                                              const QStringList &columns, QString *error)
{
    QStringList text;
    // Without conditions no column description is fetched and the rows come back unfiltered.
    if (!conditions.isEmpty()) {
        const auto described = textColumns(table, error);
        if (!described)
            return std::nullopt;
        text = *described;
    }
    const auto statement = selectStatement(table, conditions, columns, text, error);
    if (!statement)
        return std::nullopt;
    auto rows = Sql::recordSet(database(), statement->sql, statement->binds, error);
    // The rows are returned as they are when they failed to load or nothing is left to match here.
    if (!rows || statement->folded.isEmpty())
        return rows;
    QList<FoldedTest> tests;
    const QStringList names = rows->fieldNames();
    for (const OutsideCondition &c : statement->folded) {
        // The exact name the list offered; the table read may differ from `columns`.
        const int column = int(names.indexOf(c.column));
        // A condition whose column is not among the fetched fields fails the whole read.
        if (column < 0) {
            if (error)
                *error = QStringLiteral("Tabloda böyle bir alan yok: %1").arg(c.column);
            return std::nullopt;
        }
        tests.append(foldedTest(c, column));
    }
    // A new set with the same fields receives only the rows that pass every folded test.
    QList<RecordSet::Field> fields;
    for (int f = 0; f < rows->fieldCount(); ++f)
        fields.append(rows->field(f));
    RecordSet kept(fields);
    for (int r = 0; r < rows->recordCount(); ++r) {
        const RecordSet::Row &row = rows->row(r);
        const bool passes = std::all_of(tests.cbegin(), tests.cend(),
                                        [&row](const FoldedTest &t) { return t.passes(row.value(t.column)); });
        if (passes)
            kept.appendRow(row);
    }
    return kept;
}

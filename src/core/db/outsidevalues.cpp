// Outside tables and conditions as the lists show them, values as text, and
// unixODBC's lists.
#include "core/db/outsidedb.h"

#include "core/db/sqlutil.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <sql.h>
#include <sqlext.h>

#include <charconv>
#include <cmath>

namespace {

// unixODBC's lists through its own enumeration calls.
QStringList odbcList(bool drivers)
{
    // An ODBC 3 environment is set up, then the call is walked from the first entry on with
    // SQL_FETCH_NEXT until it stops succeeding (no more entries or an error). Empty names and
    // repeats are dropped, and the handle is freed on every path past allocation.
    QStringList out;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return out;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[512];
    SQLCHAR attributes[2048];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        const SQLRETURN r = drivers
            ? SQLDrivers(env, direction, name, sizeof name, &nameLength, attributes, sizeof attributes,
                         &attributesLength)
            : SQLDataSources(env, direction, name, sizeof name, &nameLength, attributes, sizeof attributes,
                             &attributesLength);
        if (!SQL_SUCCEEDED(r))
            break;
        const QString n = QString::fromUtf8(reinterpret_cast<const char *>(name));
        if (!n.isEmpty() && !out.contains(n))
            out.append(n);
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// OutsideTable, OutsideCondition

QString OutsideTable::display() const
{
    // A "public" schema is left out: public.orders shows as "orders", sales.orders as
    // "sales.orders".
    if (schema.isEmpty() || schema == QLatin1String("public"))
        return name;
    return schema + QLatin1Char('.') + name;
}

QString OutsideTable::key() const
{
    return schema.isEmpty() ? Sql::quoteIdentifier(name)
                            : Sql::quoteIdentifier(schema) + QLatin1Char('.') + Sql::quoteIdentifier(name);
}

// Display text is ambiguous when a part holds '.' or '"': schema "a" with name "b.c" and schema
// "a.b" with name "c" both read "a.b.c", so such tables fall back to key().
QString OutsideTable::plainText() const
{
    static const QRegularExpression special(QStringLiteral("[.\"]"));
    return schema.contains(special) || name.contains(special) ? key() : display();
}

// This reads one or two double-quoted parts joined by a single '.', with "" inside a part standing
// for one quote. So "\"s\".\"t\"" gives (s, t), "\"t\"" gives ("", t), and "\"a\"\"b\"" gives ("",
// a"b). Empty text, unquoted text, an empty part, a missing closing quote, a trailing dot, a third
// part, or anything other than '.' between parts give nullopt.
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
        // Two parts already read means a third would follow, which is refused.
        if (text.at(i) != QLatin1Char('.') || parts.size() == 2)
            return std::nullopt;
        ++i;
        if (i == n)
            return std::nullopt;
    }
    if (parts.size() == 1)
        return std::pair{QString(), parts.at(0)};
    if (parts.size() == 2)
        return std::pair{parts.at(0), parts.at(1)};
    return std::nullopt;
}

const QStringList &OutsideCondition::operators()
{
    static const QStringList ops{QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("="),
                                 QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("like")};
    return ops;
}

// A text value is wrapped in single quotes as it stands, and any other value is left bare. For
// example, name, like, A% gives: name like 'A%'.
QString OutsideCondition::line() const
{
    if (type == Type::Text)
        return column + QLatin1Char(' ') + op + QLatin1String(" '") + value + QLatin1Char('\'');
    return column + QLatin1Char(' ') + op + QLatin1Char(' ') + value;
}

// A whole number that fits in qlonglong stays an integer: "42" gives 42. One too large, such as 20
// nines, falls through to the decimal path as a double. A comma counts as the decimal point, so
// "3,5", ".5" and "5." are all accepted. Empty text, exponents and non-finite results give
// nullopt.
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
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return QVariant(d);
}

// '*' and '%' both become the LIKE wildcard '%'. '_' and '\' are escaped with a backslash so they
// match themselves, so "a_b*" becomes "a\_b%". Every other character, '?' included, passes through
// unchanged.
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
    // Without a precision, to_chars in fixed form gives the shortest digits that read back to the
    // same value of the type. So a float 0.1f is "0.1", not the double's longer expansion.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, n, std::chars_format::fixed);
    if (error != std::errc())
        return QString::number(double(n), 'f', QLocale::FloatingPointShortest);
    return QString::fromLatin1(buffer, int(end - buffer));
}
} // namespace

namespace OutsideDb {

// An invalid or null value gives empty text. Doubles and floats go through numberText, bytes are
// read as UTF-8, and everything else uses QVariant's own toString.
QString valueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
        return numberText(value.toDouble());
    case QMetaType::Float:
        return numberText(value.toFloat());
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

// Each table gets its display text unless another table in the list shares it; then it gets its
// key. For example, a schema-less "orders" and public.orders both display "orders", so both are
// shown as keys.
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

// A saved string matches a table either as a parsed key with an exact schema and name, or as its
// display text. Several indices can come back, for example "orders" matching both a schema-less
// table and public.orders.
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

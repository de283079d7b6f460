// Reading an outside table: the statement with its bound conditions, and the
// conditions compared through the Turkish fold after the read.
#include "core/db/outsidedb.h"

#include "core/db/dberror.h"
#include "core/db/sqlutil.h"
#include "core/text/turkishtext.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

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
            value = OutsideCondition::likePattern(value.toString());
        } else {
            where << QStringLiteral("%1 %2 ?").arg(*column, c.op);
        }
        s.binds << value;
    }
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
    if (!q.exec(QStringLiteral("SELECT * FROM ") + *from + QStringLiteral(" WHERE 1 = 0"))) {
        if (error)
            *error = q.lastError().text();
        return std::nullopt;
    }
    const QSqlRecord record = q.record();
    QStringList out;
    for (int i = 0; i < record.count(); ++i) {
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
    int column = -1;
    bool like = false;
    QString folded;
    QRegularExpression pattern;

    std::optional<QVariant> number; // "=": the typed value as a number, when it reads as one

    bool passes(const QVariant &value) const
    {
        if (!value.isValid() || value.isNull())
            return false; // as SQL: Null passes no comparison
        if (!like && isNumber(value)) {
            // A number in a column the driver calls text (SQLite's BIGINT, NUMERIC):
            // "=" compares numbers, as the source would.
            return number && value.toDouble() == number->toDouble()
                && (value.typeId() == QMetaType::Double || number->typeId() == QMetaType::Double
                    || value.toLongLong() == number->toLongLong());
        }
        const QString text = TurkishText::fold(OutsideDb::valueText(value));
        return like ? pattern.match(text).hasMatch() : text == folded;
    }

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
    const QString value = TurkishText::fold(c.value);
    if (!t.like) {
        t.folded = value;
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
    t.pattern = QRegularExpression(QRegularExpression::anchoredPattern(re),
                                   QRegularExpression::DotMatchesEverythingOption);
    return t;
}
} // namespace

namespace {
// The folded conditions as tests over the columns the read gives; nullopt (and
// the reason) when one names a column the table does not have.
std::optional<QList<FoldedTest>> foldedTests(const QList<OutsideCondition> &folded, const QStringList &names,
                                             QString *error)
{
    QList<FoldedTest> tests;
    for (const OutsideCondition &c : folded) {
        // The exact name the list offered; the table read may differ from `columns`.
        const int column = int(names.indexOf(c.column));
        if (column < 0) {
            if (error)
                *error = QStringLiteral("Tabloda böyle bir alan yok: %1").arg(c.column);
            return std::nullopt;
        }
        tests.append(foldedTest(c, column));
    }
    return tests;
}
} // namespace

std::optional<OutsideSession::Statement> OutsideSession::statementFor(const OutsideTable &table,
                                                                      const QList<OutsideCondition> &conditions,
                                                                      const QStringList &columns, QString *error)
{
    QStringList text;
    if (!conditions.isEmpty()) {
        const auto described = textColumns(table, error);
        if (!described)
            return std::nullopt;
        text = *described;
    }
    return selectStatement(table, conditions, columns, text, error);
}

bool OutsideSession::eachRow(const OutsideTable &table, const QList<OutsideCondition> &conditions,
                             const QStringList &columns, QString *error, const RecordSet::Going &going,
                             const std::function<void(const QStringList &names)> &start,
                             const std::function<void(const QSqlQuery &row)> &keep)
{
    const auto statement = statementFor(table, conditions, columns, error);
    if (!statement)
        return false;
    auto q = Sql::select(database(), statement->sql, statement->binds, error);
    if (!q)
        return false;
    const QSqlRecord record = q->record();
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    // The folded conditions are tested as each row comes: a row they refuse is never kept.
    const auto tests = foldedTests(statement->folded, names, error);
    if (!tests)
        return false;
    start(names);
    qsizetype read = 0;
    while (q->next()) {
        ++read;
        const bool passes = std::all_of(tests->cbegin(), tests->cend(),
                                        [&q](const FoldedTest &t) { return t.passes(q->value(t.column)); });
        if (passes)
            keep(*q);
        if (going && !going(read))
            return false; // stopped: what came so far is no table
    }
    if (q->lastError().isValid()) {
        // A read that broke off midway is no table either; said as a refused statement is.
        if (error)
            *error = DbError::text(*q);
        return false;
    }
    return true;
}

std::optional<RecordSet> OutsideSession::read(const OutsideTable &table, const QList<OutsideCondition> &conditions,
                                              const QStringList &columns, QString *error,
                                              const RecordSet::Going &going)
{
    RecordSet kept;
    int fields = 0;
    const bool whole = eachRow(
        table, conditions, columns, error, going,
        [&](const QStringList &names) {
            QList<RecordSet::Field> list;
            for (const QString &n : names)
                list.append({n, 0});
            kept = RecordSet(list);
            fields = int(names.size());
        },
        [&](const QSqlQuery &q) {
            RecordSet::Row row;
            row.reserve(fields);
            for (int f = 0; f < fields; ++f)
                row.append(q.value(f));
            kept.appendRow(row);
        });
    if (!whole)
        return std::nullopt;
    return kept;
}

std::optional<OutsideRows> OutsideSession::readRows(const OutsideTable &table,
                                                    const QList<OutsideCondition> &conditions,
                                                    const QStringList &columns, QString *error,
                                                    const RecordSet::Going &going)
{
    OutsideRows rows;
    const bool whole = eachRow(
        table, conditions, columns, error, going, [&rows](const QStringList &names) { rows = OutsideRows(names); },
        [&rows](const QSqlQuery &q) { rows.appendRow(q); });
    if (!whole)
        return std::nullopt;
    rows.squeeze();
    return rows;
}

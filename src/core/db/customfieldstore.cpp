/*
 * Reads and writes the CustomFields table, which describes the TelDef columns cf01 to cf10. load
 * always returns ten entries in column order, each placed by its lower-cased row name. save and
 * saveAndEmpty update rows by name inside one transaction, and saveAndEmpty can also clear whole
 * TelDef columns. findByCaption and field each read one row through first() with a single bound
 * value.
 */
#include "core/db/customfieldstore.h"

#include "core/db/sqlutil.h"

QString CustomFieldStore::columnName(int k)
{
    // Pads k to two digits: k = 3 gives "cf03" and k = 10 gives "cf10". k is not range-checked.
    return QStringLiteral("cf%1").arg(k, 2, 10, QLatin1Char('0'));
}

QStringList CustomFieldStore::types()
{
    return {QStringLiteral("Text"), QStringLiteral("Tarih"), QStringLiteral("Sayı")};
}

std::optional<QList<CustomField>> CustomFieldStore::load(bool *empty, QString *error) const
{
    const auto rows = Sql::rows(m_db, QStringLiteral("SELECT name, caption, type FROM CustomFields ORDER BY rowid"),
                                {}, error);
    if (!rows)
        return std::nullopt;
    // Set from the raw row count, so rows whose names match no column still make the table count
    // as not empty.
    if (empty)
        *empty = rows->isEmpty();
    QList<CustomField> fields;
    QList<bool> found(FieldCount, false);
    for (int k = 1; k <= FieldCount; ++k)
        fields.append({columnName(k), QString(), QString()});
    for (const Sql::Row &r : *rows) {
        // Lower-casing lets "CF02" fill cf02. A row whose name is none of the ten is skipped.
        const QString name = r.value(0).toString().toLower();
        for (int i = 0; i < FieldCount; ++i) {
            // The first row of a name wins, as a lookup by name finds it.
            if (fields[i].name == name && !found[i]) {
                fields[i].caption = r.value(1).toString();
                fields[i].type = r.value(2).toString();
                found[i] = true;
                break;
            }
        }
    }
    return fields;
}

bool CustomFieldStore::save(const QList<CustomField> &fields, QString *error) const
{
    return saveAndEmpty(fields, {}, error);
}

bool CustomFieldStore::saveAndEmpty(const QList<CustomField> &fields, const QStringList &emptiedColumns,
                                    QString *error) const
{
    QStringList known;
    for (int k = 1; k <= FieldCount; ++k)
        known << columnName(k);
    // Every column is checked before the transaction starts, so no UPDATE runs when any name is
    // refused. Only these ten names are ever put into the SQL text.
    for (const QString &column : emptiedColumns) {
        if (!known.contains(column)) {
            if (error)
                *error = QStringLiteral("bilinmeyen alan: ") + column;
            return false;
        }
    }
    Sql::Transaction tx(m_db);
    if (!tx.begin(error))
        return false;
    for (const QString &column : emptiedColumns) {
        if (!Sql::exec(m_db, QStringLiteral("UPDATE TelDef SET %1 = ''").arg(Sql::quoteIdentifier(column)), {}, error))
            return false;
    }
    for (const CustomField &f : fields) {
        // An UPDATE of a name that has no row changes nothing and does not end the loop. Rows are
        // never inserted here.
        if (!Sql::exec(m_db, QStringLiteral("UPDATE CustomFields SET caption = ?, type = ? WHERE name = ?"),
                       {f.caption, f.type, f.name}, error))
            return false;
    }
    return tx.commit(error);
}

std::optional<CustomField> CustomFieldStore::first(const QString &where, const QString &value, QString *error) const
{
    // Only the two fixed clauses from findByCaption and field are pasted in as `where`; the value
    // is always bound.
    const auto rows = Sql::rows(
        m_db, QStringLiteral("SELECT name, caption, type FROM CustomFields WHERE %1 ORDER BY rowid LIMIT 1").arg(where),
        {value}, error);
    if (!rows)
        return std::nullopt;
    // No matching row gives an empty CustomField, which is distinct from nullopt, the sign of a
    // failed read.
    if (rows->isEmpty())
        return CustomField{};
    const Sql::Row &r = rows->first();
    return CustomField{r.value(0).toString(), r.value(1).toString(), r.value(2).toString()};
}

std::optional<CustomField> CustomFieldStore::findByCaption(const QString &caption, QString *error) const
{
    return first(QStringLiteral("caption = ?"), caption, error);
}

std::optional<CustomField> CustomFieldStore::field(const QString &name, QString *error) const
{
    // Both sides are lower-cased, so "CF01" and "cf01" find the same row.
    return first(QStringLiteral("lower(name) = lower(?)"), name, error);
}

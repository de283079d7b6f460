#pragma once

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Field placeholders in message texts: "[##" name "##]", replaced per recipient by
// that recipient's value. One expansion for the whole system: the sending pages,
// the outside-database page and Pellora's automatic messages all come here.
//
//   typed text ──expand()──> personalised text
//                  │
//                  └─ FieldLookup::value(name)
//                        ├─ ContactRowLookup: one TelDef row + the run's ContactFieldSchema
//                        │     (columns first, then custom-field captions, read once per run)
//                        └─ ContactDirectory: finds the row for a number in data.mdb
namespace Placeholders {

inline constexpr QLatin1StringView OpenMarker("[##");
inline constexpr QLatin1StringView CloseMarker("##]");

// True when the text holds "[##" and "##]" anywhere, in either order.
bool HasFieldPlaceholders(QStringView text);

// Where a placeholder name finds its value for one recipient.
class FieldLookup
{
public:
    virtual ~FieldLookup() = default;
    // The value as it goes into the text; empty when the name finds nothing.
    virtual QString value(QStringView name) const = 0;
};

// Replaces every placeholder from left to right by lookup->value(name), with
// `separator` in front of every value that is not empty; a placeholder that finds
// nothing vanishes without a separator. Each "[##" closes at the first "##]" after
// it; a "[##" without one keeps only the text before it. A null lookup makes every
// placeholder vanish. Text without "[##" comes back unchanged.
QString expand(QStringView text, const FieldLookup *lookup, QStringView separator = {});
// The names of the placeholders expand() would look up, in order.
QStringList names(QStringView text);

// A custom field as CustomFields describes it.
struct CustomField
{
    QString name;    // the TelDef column, cf01 .. cf10
    QString caption; // what users write in placeholders
    QString type;    // "Text", "Tarih" or "Sayı"
};

// The names a run's placeholders can use, resolved once per name: the row's
// columns (the exact name, else the one column that folds alike: NameLookup)
// before the custom-field captions (through tr_fold). Dates are shown dotted for exactly "DGun" and "EvYil" and for captions
// of type "Tarih", when the schema is one of contacts.
class ContactFieldSchema
{
public:
    struct Resolution
    {
        int column = -1;     // -1: the name finds nothing
        bool dotted = false; // shown through TarihAyraci
        QStringList ambiguous; // columns that fold alike to the name, none exactly it
    };

    ContactFieldSchema() = default;
    // Contact rows: `columns` in row order (TelDef's), with the custom fields.
    ContactFieldSchema(const QStringList &columns, const QList<CustomField> &customFields);
    // Rows of an outside table: its columns only, values unformatted.
    static ContactFieldSchema forOutsideColumns(const QStringList &columns);
    // TelDef's columns and the CustomFields rows of a database.
    static std::optional<ContactFieldSchema> read(const QSqlDatabase &db, QString *error = nullptr);

    const QStringList &columns() const { return m_columns; }
    Resolution resolve(QStringView name) const;
    // The message for the first placeholder of `text` whose name fits several
    // columns (NameLookup); empty when every name finds one column or none.
    QString ambiguity(QStringView text) const;

private:
    QStringList m_columns;
    QHash<QString, Resolution> m_captionByFold;
    bool m_contactDates = false;
    // Names seen in this run: a run uses a handful, compared in place without
    // building a string per placeholder; past that many, a hash.
    mutable QList<std::pair<QString, Resolution>> m_recent;
    mutable QHash<QString, Resolution> m_resolved;
};

// One row (a contact, or a row of an outside table) as a lookup. A null row finds nothing.
class ContactRowLookup : public FieldLookup
{
public:
    ContactRowLookup(const ContactFieldSchema &schema, const QVariantList *row) : m_schema(schema), m_row(row) {}
    QString value(QStringView name) const override;

private:
    const ContactFieldSchema &m_schema;
    const QVariantList *m_row;
};

// The contact fields of data.mdb for a run: columns and custom-field captions read once.
class ContactDirectory
{
public:
    explicit ContactDirectory(QSqlDatabase db) : m_db(std::move(db)) {}

    // Reads the columns and custom fields for the run; false with the reason.
    bool load(QString *error = nullptr);
    const ContactFieldSchema &schema() const { return m_schema; }
    bool loaded() const { return m_loaded; }

private:
    QSqlDatabase m_db;
    ContactFieldSchema m_schema;
    bool m_loaded = false;
};

} // namespace Placeholders

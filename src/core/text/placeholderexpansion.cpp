/*
 * Expands "[##name##]" placeholders in one left-to-right scan in expand, which asks a FieldLookup
 * for each name; names() reuses that scan with a lookup that only records. ContactFieldSchema maps
 * a name to a row column or a custom-field caption and caches each answer. ContactRowLookup
 * applies a schema to one row, and ContactDirectory reads the schema from a database once per run.
 * A schema must outlive each ContactRowLookup that refers to it.
 */
#include "core/text/placeholderexpansion.h"

#include "core/db/sqlutil.h"
#include "core/text/namelookup.h"
#include "core/text/sharedprocs.h"
#include "core/text/turkishtext.h"

#include <QSqlRecord>

namespace Placeholders {

bool HasFieldPlaceholders(QStringView text)
{
    return text.contains(OpenMarker) && text.contains(CloseMarker);
}

QString expand(QStringView text, const FieldLookup *lookup, QStringView separator)
{
    qsizetype open = text.indexOf(OpenMarker);
    if (open < 0)
        return text.toString();
    QString out;
    out.reserve(text.size() + 64);
    qsizetype pos = 0;
    while (open >= 0) {
        out.append(text.mid(pos, open - pos));
        const qsizetype close = text.indexOf(CloseMarker, open + OpenMarker.size());
        if (close < 0)
            return out; // an unclosed "[##": only the text before it stays
        if (lookup) {
            // The name is the text strictly between the markers, unchanged: "[## Ad ##]" asks for
            // " Ad " with its blanks.
            const QString v = lookup->value(text.mid(open + OpenMarker.size(), close - open - OpenMarker.size()));
            if (!v.isEmpty()) {
                // With separator " ", "Sayın[##Ad##]," gives "Sayın Ali," for the value "Ali", and
                // "Sayın," when the value is empty.
                out.append(separator);
                out.append(v);
            }
        }
        pos = close + CloseMarker.size();
        open = text.indexOf(OpenMarker, pos);
    }
    out.append(text.mid(pos));
    return out;
}

QStringList names(QStringView text)
{
    // expand() finds them: one scan of the markers for the whole system.
    class Recorder : public FieldLookup
    {
    public:
        QString value(QStringView name) const override
        {
            // Every occurrence is recorded, so a name used twice is listed twice; the empty return
            // means expand appends nothing.
            seen << name.toString();
            return {};
        }
        mutable QStringList seen;
    } recorder;
    expand(text, &recorder);
    return recorder.seen;
}

ContactFieldSchema::ContactFieldSchema(const QStringList &columns, const QList<CustomField> &customFields)
    : m_columns(columns), m_contactDates(true)
{
    for (const CustomField &f : customFields) {
        const QString key = TurkishText::fold(f.caption);
        const int column = int(columns.indexOf(f.name));
        // A custom field whose name is not a TelDef column is dropped, and among captions that
        // fold alike the first in the list wins.
        if (column < 0 || m_captionByFold.contains(key))
            continue;
        m_captionByFold.insert(key, {column, f.type == QLatin1String("Tarih")});
    }
}

ContactFieldSchema ContactFieldSchema::forOutsideColumns(const QStringList &columns)
{
    ContactFieldSchema s(columns, {});
    // Outside tables get no captions and no dotted dates, even for columns named DGun or EvYil.
    s.m_contactDates = false;
    return s;
}

std::optional<ContactFieldSchema> ContactFieldSchema::read(const QSqlDatabase &db, QString *error)
{
    const QSqlRecord record = db.record(QStringLiteral("TelDef"));
    if (record.isEmpty()) {
        if (error)
            *error = QStringLiteral("TelDef tablosu okunamadı");
        return std::nullopt;
    }
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    const auto rows = Sql::rows(db, QStringLiteral("SELECT name, caption, type FROM CustomFields ORDER BY name"), {},
                                error);
    if (!rows)
        return std::nullopt;
    QList<CustomField> fields;
    for (const Sql::Row &r : *rows)
        fields.append({NullToEmpty(r.value(0)), NullToEmpty(r.value(1)), NullToEmpty(r.value(2))});
    return ContactFieldSchema(columns, fields);
}

ContactFieldSchema::Resolution ContactFieldSchema::resolve(QStringView name) const
{
    // The first 16 distinct names live in m_recent and are compared in order; later names go to
    // m_resolved. Both caches also keep names that found nothing.
    for (const auto &seen : std::as_const(m_recent)) {
        if (seen.first == name)
            return seen.second;
    }
    const auto seen = m_resolved.constFind(name.toString());
    if (seen != m_resolved.constEnd())
        return seen.value();
    Resolution r;
    const NameLookup::Match column = NameLookup::find(m_columns, name);
    if (column.index >= 0) {
        // Only the exact names show a date dotted: "dgun" gives the stored digits.
        r.column = column.index;
        r.dotted = m_contactDates && (name == QLatin1String("DGun") || name == QLatin1String("EvYil"));
    } else if (column.ambiguous()) {
        r.ambiguous = column.candidates;
    } else if (const auto caption = m_captionByFold.constFind(TurkishText::fold(name.toString()));
               caption != m_captionByFold.constEnd()) {
        r = caption.value();
    }
    if (m_recent.size() < 16)
        m_recent.append({name.toString(), r});
    else
        m_resolved.insert(name.toString(), r);
    return r;
}

QString ContactFieldSchema::ambiguity(QStringView text) const
{
    for (const QString &name : names(text)) {
        const Resolution r = resolve(name);
        // Names are checked in text order, so only the first ambiguous one is reported.
        if (!r.ambiguous.isEmpty())
            return NameLookup::ambiguityText(name, r.ambiguous);
    }
    return {};
}

QString ContactRowLookup::value(QStringView name) const
{
    if (!m_row)
        return {};
    const ContactFieldSchema::Resolution r = m_schema.resolve(name);
    // A row shorter than the schema's columns yields empty text instead of a read past its end.
    if (r.column < 0 || r.column >= m_row->size())
        return {};
    const QString v = NullToEmpty(m_row->at(r.column));
    return r.dotted ? TarihAyraci(v) : v;
}

bool ContactDirectory::load(QString *error)
{
    auto schema = ContactFieldSchema::read(m_db, error);
    // On failure the earlier schema stays as it was, and loaded() turns false.
    m_loaded = schema.has_value();
    if (schema)
        m_schema = std::move(*schema);
    return m_loaded;
}

} // namespace Placeholders

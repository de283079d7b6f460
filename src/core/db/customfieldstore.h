#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// One of the ten custom contact fields: the TelDef column it describes
// (cf01 ... cf10), the caption users know it by, and its type.
struct CustomField {
    QString name;
    QString caption;
    QString type; // "Text", "Tarih" or "Sayı"

    bool isDate() const { return type == QLatin1String("Tarih"); }
};

// The CustomFields table. Rows are addressed by their name, never by the order
// the table returns them in: a file whose rows were stored in another order
// must still put each caption on its own column.
class CustomFieldStore
{
public:
    static constexpr int FieldCount = 10;

    explicit CustomFieldStore(QSqlDatabase db) : m_db(std::move(db)) {}

    // "cf01" ... "cf10" for k = 1 ... 10.
    static QString columnName(int k);
    // The three types the dialogs offer, in their order.
    static QStringList types();

    // The ten fields in column order (cf01 first). A column without a row keeps
    // an empty caption and type. Fails when the table cannot be read; *empty is
    // set when it holds no row at all.
    std::optional<QList<CustomField>> load(bool *empty = nullptr, QString *error = nullptr) const;
    // Writes caption and type of every given field by its name, all or nothing.
    bool save(const QList<CustomField> &fields, QString *error = nullptr) const;
    // The same, and in the same transaction empties the given TelDef columns
    // (names from columnName(), nothing else is accepted) for every contact.
    bool saveAndEmpty(const QList<CustomField> &fields, const QStringList &emptiedColumns,
                      QString *error = nullptr) const;
    // The first row (in stored order) with exactly this caption; an invalid
    // result (empty name) when none has it.
    std::optional<CustomField> findByCaption(const QString &caption, QString *error = nullptr) const;
    // The row of one column.
    std::optional<CustomField> field(const QString &name, QString *error = nullptr) const;

private:
    // The first row, in stored order, meeting `where` (one bound value).
    std::optional<CustomField> first(const QString &where, const QString &value, QString *error) const;

    QSqlDatabase m_db;
};

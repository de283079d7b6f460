/*
 * Counts TelDef values that contact_date cannot read, words the notice, and reads back what was
 * kept for a day. The journal state is the tab-joined label, field and count that stateText()
 * writes and said() splits again; said() skips rows of any other shape. stripText() folds a day's
 * records into a single line.
 */
#include "core/db/undatedvalues.h"

#include "core/db/sqlutil.h"

#include <algorithm>

namespace UndatedValues {

std::optional<int> count(const QSqlDatabase &db, const QString &column, QString *error)
{
    // SQLite's trim takes spaces alone: the values left are counted when they hold
    // more than blanks of any kind, as an import counts them.
    const auto values = Sql::rows(db,
                                  QStringLiteral("SELECT %1 FROM TelDef WHERE trim(coalesce(%1, '')) <> '' "
                                                 "AND contact_date(%1) IS NULL")
                                      .arg(Sql::quoteIdentifier(column)),
                                  {}, error);
    if (!values)
        return std::nullopt;
    // The second filter uses QString::trimmed, which strips every kind of whitespace: a value of a
    // tab and a newline passes SQL's trim but is not counted here.
    return int(std::count_if(values->cbegin(), values->cend(),
                             [](const Sql::Row &r) { return !r.value(0).toString().trimmed().isEmpty(); }));
}

QString noticeText(const QString &label, const QString &field, int count)
{
    return QStringLiteral("%1 mesajı: \"%2\" alanında %3 kişinin değeri tarih olarak okunamadı, bu kişilere mesaj "
                          "gönderilmedi (diğerlerine gönderildi). Textoria'da Rehber sayfasından bu değerleri "
                          "gg.aa.yyyy biçiminde düzeltiniz.")
        .arg(label, field)
        .arg(count);
}

QString stateText(const Met &met)
{
    return QStringList{met.label, met.field, QString::number(met.count)}.join(u'\t');
}

QList<Met> said(const QSqlDatabase &db, const QDate &day)
{
    const auto rows = Sql::rows(db,
                                QStringLiteral("SELECT state FROM PelloraJournal WHERE kind = ? AND day = ? ORDER BY rowid"),
                                {Kind, day.toString(Qt::ISODate)});
    QList<Met> out;
    // An unreadable journal gives an empty list rather than an error.
    if (!rows)
        return out;
    for (const Sql::Row &r : *rows) {
        const QStringList parts = r.value(0).toString().split(u'\t');
        // Only three-part states are taken; a count that is not a number becomes 0 through toInt.
        if (parts.size() == 3)
            out.append({parts.at(0), parts.at(1), parts.at(2).toInt()});
    }
    return out;
}

QString stripText(const QList<Met> &met)
{
    QStringList fields;
    for (const Met &m : met)
        fields << QStringLiteral("\"%1\" %2 kişi").arg(m.field).arg(m.count);
    // With no records the line is empty, not a bare heading.
    if (fields.isEmpty())
        return {};
    return QStringLiteral("Pellora: bugünkü otomatik mesajlarda tarih olarak okunamayan değerler (bu kişilere "
                          "gönderilmedi): %1")
        .arg(fields.join(QStringLiteral(", ")));
}

} // namespace UndatedValues

#include "core/db/undatedvalues.h"

#include "core/db/sqlutil.h"

namespace UndatedValues {

std::optional<int> count(const QSqlDatabase &db, const QString &column, QString *error)
{
    const auto n = Sql::scalar(db,
                               QStringLiteral("SELECT count(*) FROM TelDef WHERE trim(coalesce(%1, '')) <> '' "
                                              "AND contact_date(%1) IS NULL")
                                   .arg(Sql::quoteIdentifier(column)),
                               {}, error);
    if (!n)
        return std::nullopt;
    return n->toInt();
}

QString noticeText(const QString &label, const QString &field, int count)
{
    return QStringLiteral("%1 mesajı: \"%2\" alanında %3 kişinin değeri tarih olarak okunamadı, bu kişilere mesaj "
                          "gönderilmedi (diğerlerine gönderildi). Textoria'da Rehber sayfasından bu değerleri "
                          "gg.aa.yyyy biçiminde düzeltiniz.")
        .arg(label, field)
        .arg(count);
}

QStringList said(const QSqlDatabase &db, const QDate &day)
{
    const auto rows = Sql::rows(db,
                                QStringLiteral("SELECT state FROM PelloraJournal WHERE kind = ? AND day = ? ORDER BY rowid"),
                                {Kind, day.toString(Qt::ISODate)});
    QStringList out;
    if (rows) {
        for (const Sql::Row &r : *rows)
            out << r.value(0).toString();
    }
    return out;
}

} // namespace UndatedValues

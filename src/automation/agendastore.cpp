/*
 * Reads, adds and deletes Ajanda rows through the shared Sql helpers, and holds the appointment
 * dialog's checks, which need no database. day() selects one half-open day range by comparing
 * msgdate against bounds made by DateTimeText, so the bounds and the stored values must share that
 * text form; add() writes the same form with status '0'. check() tests number, message and moment
 * in a fixed order and returns the first failure, with the field to focus.
 */
#include "automation/agendastore.h"

#include "core/db/sqlutil.h"
#include "core/text/sharedprocs.h"

#include <QTime>

std::optional<QList<AgendaEntry>> AgendaStore::day(const QDate &day, QString *error) const
{
    // Both bounds fall at midnight: a day D gives [D 00:00:00, D+1 00:00:00).
    const QString from = DateTimeText(QDateTime(day, QTime(0, 0)));
    const QString to = DateTimeText(QDateTime(day.addDays(1), QTime(0, 0)));
    auto rows = Sql::rows(m_db,
                          QStringLiteral("SELECT id, msgdate, gsmno, msg, status FROM Ajanda "
                                         "WHERE msgdate >= ? AND msgdate < ? ORDER BY id"),
                          {from, to}, error);
    // A failed query gives nullopt rather than an empty list, so a caller can tell an error from a
    // day without entries.
    if (!rows)
        return std::nullopt;
    QList<AgendaEntry> out;
    out.reserve(rows->size());
    for (const Sql::Row &r : *rows)
        out.append({r.at(0).toLongLong(), parseDateTimeText(r.at(1).toString()), r.at(2).toString(),
                    r.at(3).toString(), r.at(4).toString()});
    return out;
}

std::optional<qint64> AgendaStore::add(const QDateTime &moment, const QString &gsmno, const QString &msg,
                                       QString *error) const
{
    if (!Sql::exec(m_db, QStringLiteral("INSERT INTO Ajanda (msgdate, gsmno, msg, status) VALUES (?, ?, ?, '0')"),
                   {DateTimeText(moment), gsmno, msg}, error))
        return std::nullopt;
    return Sql::lastInsertId(m_db);
}

bool AgendaStore::remove(qint64 id, QString *error) const
{
    return Sql::exec(m_db, QStringLiteral("DELETE FROM Ajanda WHERE id = ?"), {id}, error);
}

namespace Appointment {

QDateTime presentSecond(const QDateTime &now)
{
    const QTime t = now.time();
    // Milliseconds are dropped: 10:15:30.750 becomes 10:15:30, so a moment picked as 10:15:30 is
    // not past.
    return QDateTime(now.date(), QTime(t.hour(), t.minute(), t.second()));
}

bool isPast(const QDateTime &moment, const QDateTime &now)
{
    return moment < presentSecond(now);
}

Verdict check(const QString &gsmno, const QString &msg, const QDateTime &moment, const QDateTime &now)
{
    if (gsmno.isEmpty())
        return {QStringLiteral("GsmNo Alanı Boş Geçilemez"), Focus::Number};
    // An empty result from CheckGsmNo is taken as a malformed number.
    if (CheckGsmNo(gsmno).isEmpty())
        return {QStringLiteral("Girdiğiniz Değer Düzgün Bir Cep Telefonu Numarası Değil"), Focus::Number};
    if (msg.isEmpty())
        return {QStringLiteral("Mesaj Alanı Boş Geçilemez"), Focus::Message};
    // Checked last, so a missing or bad number or message is reported before a past moment.
    if (isPast(moment, now))
        return {QStringLiteral("Geçmiş Tarihli Randevu Giremezsiniz"), Focus::None};
    return {};
}

} // namespace Appointment

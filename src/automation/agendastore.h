#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// One Ajanda row: a reminder to one number at one moment.
struct AgendaEntry {
    qint64 id = 0;
    QDateTime moment; // msgdate
    QString gsmno;
    QString msg;
    QString status; // '0' pending, '1' sent by Pellora
};

// The Ajanda table as the agenda tab keeps it. The page adds and deletes rows;
// only Pellora's agenda job changes a status.
class AgendaStore
{
public:
    explicit AgendaStore(QSqlDatabase db) : m_db(std::move(db)) {}

    // The entries of one day, [day 00:00:00, next day 00:00:00), in id order:
    // an entry set for midnight belongs to the day it starts.
    std::optional<QList<AgendaEntry>> day(const QDate &day, QString *error = nullptr) const;
    // A new pending entry; msgdate in the ISO form the agenda job compares.
    // Returns the new row's id, or nullopt when it was not stored.
    std::optional<qint64> add(const QDateTime &moment, const QString &gsmno, const QString &msg,
                              QString *error = nullptr) const;
    bool remove(qint64 id, QString *error = nullptr) const;

private:
    QSqlDatabase m_db;
};

// The appointment dialog's checks, in their order, and "now" as they see it.
namespace Appointment {

enum class Focus { None, Number, Message };

struct Verdict {
    QString message; // empty: accepted
    Focus focus = Focus::None;
    bool ok() const { return message.isEmpty(); }
};

// The clock's moment cut to whole seconds: the pickers hold no fractions, so a
// moment typed equal to the present second counts as now, not as past.
QDateTime presentSecond(const QDateTime &now);
// Whether `moment` lies before the present second.
bool isPast(const QDateTime &moment, const QDateTime &now);
Verdict check(const QString &gsmno, const QString &msg, const QDateTime &moment, const QDateTime &now);

} // namespace Appointment

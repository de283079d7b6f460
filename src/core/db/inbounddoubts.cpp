/*
 * Keeps each inbound doubt once in PelloraJournal and reads a day's back for the strip: keep()
 * looks up the account-and-case ref before inserting, said() lists that day's notices in the order
 * they were inserted, and stripText() and shortText() shape the text shown.
 */
#include "core/db/inbounddoubts.h"

#include "core/db/sqlutil.h"
#include "core/text/sharedprocs.h"

namespace InboundDoubts {

std::optional<bool> keep(const QSqlDatabase &db, const QString &account, const QString &key, const QString &text,
                         const QDateTime &now, QString *error)
{
    const QString ref = account + QLatin1Char('\n') + key;
    const auto found = Sql::scalar(db, QStringLiteral("SELECT 1 FROM PelloraJournal WHERE kind = ? AND ref = ? LIMIT 1"),
                                   {Kind, ref}, error);
    if (!found)
        return std::nullopt;
    // A row came back, so this case was kept before: false, nothing is inserted and it is not said
    // again; an invalid value (no row) goes on to the insert.
    if (found->isValid())
        return false;
    // day holds now's date in ISO form, the value said() filters on.
    if (!Sql::exec(db, QStringLiteral("INSERT INTO PelloraJournal (kind, ref, day, state, moment) VALUES (?, ?, ?, ?, ?)"),
                   {Kind, ref, now.date().toString(Qt::ISODate), text, DateTimeText(now)}, error))
        return std::nullopt;
    return true;
}

QStringList said(const QSqlDatabase &db, const QDate &day)
{
    const auto rows = Sql::rows(db,
                                QStringLiteral("SELECT state FROM PelloraJournal WHERE kind = ? AND day = ? ORDER BY rowid"),
                                {Kind, day.toString(Qt::ISODate)});
    QStringList out;
    // A journal that cannot be read gives nullopt here, which becomes an empty list.
    for (const Sql::Row &r : rows.value_or(QList<Sql::Row>()))
        out << r.value(0).toString();
    return out;
}

QString stripText(const QStringList &said)
{
    if (said.isEmpty())
        return {};
    return QStringLiteral("Pellora: bugün gelen mesajlardan %1 durumda aynı mesajın tekrarı mı yeni bir mesaj mı "
                          "olduğu ayırt edilemedi; gelen kutusunu kontrol edin.")
        .arg(said.size());
}

QString shortText(const QString &text)
{
    QString line = text;
    // "\r\n" is replaced first, so a Windows line break becomes one space, not two.
    line.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Over 40 units, 39 are kept plus an ellipsis; when unit 38 opens a surrogate pair only 38 are
    // kept, e.g. 45 units with an emoji at 38–39 give 38 and the ellipsis.
    if (line.size() <= 40)
        return line;
    // Cut between characters: a character outside the basic plane (an emoji) is two halves.
    return line.left(line.at(38).isHighSurrogate() ? 38 : 39) + QChar(0x2026);
}

} // namespace InboundDoubts

/*
 * Reads and writes the greeting settings row in OtoMsg and the per-field templates in OtoMsgCustF.
 * loadOrCreate() and save() run inside a Sql::Transaction, so read-then-insert and
 * update-then-insert each act as one step; add() does the same for its case-folded duplicate test.
 * Flags go out as '0' or '1' text and come back through isOn(). dateFieldCaptions() reads the
 * custom field definitions through CustomFieldStore to list the date-typed ones.
 */
#include "automation/automessagestore.h"
#include "core/db/dberror.h"

#include "core/db/customfieldstore.h"
#include "core/db/sqlutil.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The page read the switches as numbers: "1" and " 1" are on, anything else off.
bool isOn(const QVariant &v)
{
    // Text that is not a number converts to 0, so an empty or NULL column reads as off, while '2'
    // reads as on.
    return v.toString().trimmed().toInt() != 0;
}
} // namespace

std::optional<AutoMessageSettings> AutoMessageStore::loadOrCreate(bool *inserted, QString *error) const
{
    // Cleared first, so every early return reports that nothing was inserted.
    if (inserted)
        *inserted = false;
    Sql::Transaction tx(m_db);
    if (!tx.begin(error))
        return std::nullopt;
    auto rows = Sql::rows(m_db, QStringLiteral("SELECT dgun, dgunmsg, evyil, evyilmsg, cust FROM OtoMsg LIMIT 1"), {},
                          error);
    if (!rows)
        return std::nullopt;
    AutoMessageSettings s;
    // The empty table gets its default row inside the same transaction; s keeps its default
    // members, which match the inserted values.
    if (rows->isEmpty()) {
        if (!Sql::exec(m_db, QStringLiteral("INSERT INTO OtoMsg (dgun, dgunmsg, evyil, evyilmsg, cust) "
                                            "VALUES ('0', '', '0', '', '0')"),
                       {}, error))
            return std::nullopt;
        if (inserted)
            *inserted = true;
    } else {
        const Sql::Row &r = rows->first();
        s.dgun = isOn(r.at(0));
        s.dgunmsg = r.at(1).toString();
        s.evyil = isOn(r.at(2));
        s.evyilmsg = r.at(3).toString();
        s.cust = isOn(r.at(4));
    }
    // A failed commit returns nothing even when the row was read.
    if (!tx.commit(error))
        return std::nullopt;
    return s;
}

bool AutoMessageStore::save(const AutoMessageSettings &s, QString *error) const
{
    // Built once, so the same list feeds the UPDATE and the fallback INSERT.
    const QVariantList values{flag(s.dgun), s.dgunmsg, flag(s.evyil), s.evyilmsg, flag(s.cust)};
    Sql::Transaction tx(m_db);
    if (!tx.begin(error))
        return false;
    // No WHERE: the table has one row, and every row gets the screen's values.
    QSqlQuery q(m_db);
    const bool ran = q.prepare(QStringLiteral("UPDATE OtoMsg SET dgun = ?, dgunmsg = ?, evyil = ?, evyilmsg = ?, cust = ?"));
    if (ran) {
        for (const QVariant &v : values)
            q.addBindValue(v.toString().isNull() ? QVariant(QString(QLatin1String(""))) : v);
    }
    if (!ran || !q.exec()) {
        if (error)
            *error = DbError::text(q);
        return false;
    }
    // Zero rows updated means the row was gone; it is put back with the same values inside the
    // same transaction.
    if (q.numRowsAffected() == 0
        && !Sql::exec(m_db, QStringLiteral("INSERT INTO OtoMsg (dgun, dgunmsg, evyil, evyilmsg, cust) VALUES (?, ?, ?, ?, ?)"),
                      values, error))
        return false;
    return tx.commit(error);
}

std::optional<QList<CustomDateGreeting>> AutoMessageStore::greetings(QString *error) const
{
    auto rows = Sql::rows(m_db, QStringLiteral("SELECT id, CustFName, Msg FROM OtoMsgCustF ORDER BY id"), {}, error);
    if (!rows)
        return std::nullopt;
    QList<CustomDateGreeting> out;
    for (const Sql::Row &r : *rows)
        out.append({r.at(0).toLongLong(), r.at(1).toString(), r.at(2).toString()});
    return out;
}

std::optional<CustomDateGreeting> AutoMessageStore::greeting(const QString &caption, QString *error) const
{
    if (error)
        error->clear();
    // Exact match, unlike add(): a caption differing only in case or Turkish letters is not found
    // here.
    auto rows = Sql::rows(m_db, QStringLiteral("SELECT id, CustFName, Msg FROM OtoMsgCustF WHERE CustFName = ? ORDER BY id LIMIT 1"),
                          {caption}, error);
    // A missing row and a failed query both give nullopt; only a failure fills *error, which was
    // cleared above.
    if (!rows || rows->isEmpty())
        return std::nullopt;
    const Sql::Row &r = rows->first();
    return CustomDateGreeting{r.at(0).toLongLong(), r.at(1).toString(), r.at(2).toString()};
}

AutoMessageStore::AddResult AutoMessageStore::add(const QString &caption, QString *stored, QString *error) const
{
    // Set up front so Added reports the caption as passed; Exists replaces it with the stored
    // spelling.
    if (stored)
        *stored = caption;
    // The test and the insert under one write lock: Pellora or a second window
    // cannot slip the same caption in between.
    Sql::Transaction tx(m_db);
    if (!tx.begin(error))
        return AddResult::Failed;
    auto existing = Sql::scalar(m_db, QStringLiteral("SELECT CustFName FROM OtoMsgCustF WHERE tr_fold(CustFName) = tr_fold(?) "
                                                     "ORDER BY id LIMIT 1"),
                                {caption}, error);
    if (!existing)
        return AddResult::Failed;
    // An invalid value is taken as no matching row; a valid one carries the caption as the table
    // holds it.
    if (existing->isValid()) {
        if (stored)
            *stored = existing->toString();
        return AddResult::Exists;
    }
    // The new template starts empty; a failed insert or a failed commit both count as Failed.
    if (!Sql::exec(m_db, QStringLiteral("INSERT INTO OtoMsgCustF (CustFName, Msg) VALUES (?, '')"), {caption}, error)
        || !tx.commit(error))
        return AddResult::Failed;
    return AddResult::Added;
}

int AutoMessageStore::updateMessage(const QString &caption, const QString &msg, QString *error) const
{
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("UPDATE OtoMsgCustF SET Msg = ? WHERE CustFName = ?"))) {
        if (error)
            *error = DbError::text(q);
        return -1;
    }
    // Same rule as save(): a null message is written as an empty string.
    q.addBindValue(msg.isNull() ? QString(QLatin1String("")) : msg);
    q.addBindValue(caption);
    if (!q.exec()) {
        if (error)
            *error = DbError::text(q);
        return -1;
    }
    // Counts every row with this exact caption, so duplicates could give more than 1.
    return q.numRowsAffected();
}

bool AutoMessageStore::remove(const QString &caption, QString *error) const
{
    return Sql::exec(m_db, QStringLiteral("DELETE FROM OtoMsgCustF WHERE CustFName = ?"), {caption}, error);
}

std::optional<QStringList> AutoMessageStore::dateFieldCaptions(QString *error) const
{
    // A failure reading the field definitions fails the whole list.
    const auto fields = CustomFieldStore(m_db).load(nullptr, error);
    if (!fields)
        return std::nullopt;
    QStringList out;
    for (const CustomField &f : *fields) {
        // Date fields without a caption are left out, since greetings are stored by caption.
        if (f.isDate() && !f.caption.isEmpty())
            out << f.caption;
    }
    return out;
}

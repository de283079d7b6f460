/*
 * Reads and writes the reply row of int_Settings and the keyword rules of int_parametre over one
 * connection. Reads return std::optional and leave the error text in the caller's string when one
 * is given. saveMode's update-or-insert and add's check-then-insert each run inside a transaction.
 * Two static helpers filter and upper-case keyword text by ASCII rules.
 */
#include "automation/replyrulesstore.h"
#include "core/db/dberror.h"

#include "core/db/inboundsettings.h"
#include "core/db/sqlutil.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Runs one prepared statement and returns the number of rows it changed, or -1 when preparing or
// running it fails. A null QString is bound as an empty string, so that column is written as ''
// and not as NULL.
int affected(QSqlDatabase db, const QString &sql, const QVariantList &binds, QString *error)
{
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        if (error)
            *error = DbError::text(q);
        return -1;
    }
    for (const QVariant &v : binds)
        q.addBindValue(v.typeId() == QMetaType::QString && v.toString().isNull() ? QVariant(QString(QLatin1String(""))) : v);
    if (!q.exec()) {
        if (error)
            *error = DbError::text(q);
        return -1;
    }
    return q.numRowsAffected();
}
} // namespace

std::optional<ReplyRulesStore::Mode> ReplyRulesStore::mode(QString *error) const
{
    if (!InboundSettings::ensureRow(m_db, error))
        return std::nullopt;
    auto rows = Sql::rows(m_db, QStringLiteral("SELECT dgType, Type1Msg FROM int_Settings LIMIT 1"), {}, error);
    if (!rows || rows->isEmpty())
        return std::nullopt;
    // Exactly "0", "1" or "2", as Pellora reads dgType; anything else is no mode.
    static const QStringList known{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
    Mode m;
    // indexOf gives the mode's number only for an exact match: "2" gives 2, while " 1" or "3"
    // gives -1.
    m.type = int(known.indexOf(rows->first().at(0).toString()));
    m.type1Msg = rows->first().at(1).toString();
    return m;
}

bool ReplyRulesStore::saveMode(int type, const QString &type1Msg, QString *error) const
{
    Sql::Transaction tx(m_db);
    if (!tx.begin(error))
        return false;
    // Updates every row. When no row changed, the table was empty, so a row is inserted with '0',
    // '' and '' in the first three columns and the mode in the last two. The transaction is
    // committed only when both steps succeed.
    const int n = affected(m_db, QStringLiteral("UPDATE int_Settings SET dgType = ?, Type1Msg = ?"),
                           {QString::number(type), type1Msg}, error);
    if (n < 0)
        return false;
    if (n == 0
        && !Sql::exec(m_db, QStringLiteral("INSERT INTO int_Settings VALUES ('0', '', '', ?, ?)"),
                      {QString::number(type), type1Msg}, error))
        return false;
    return tx.commit(error);
}

std::optional<QStringList> ReplyRulesStore::keywords(QString *error) const
{
    auto rows = Sql::rows(m_db, QStringLiteral("SELECT Parametre FROM int_parametre ORDER BY rowid"), {}, error);
    if (!rows)
        return std::nullopt;
    QStringList out;
    for (const Sql::Row &r : *rows)
        out << r.at(0).toString();
    return out;
}

std::optional<ReplyRule> ReplyRulesStore::rule(const QString &keyword, QString *error) const
{
    // The error is cleared first, so a nullopt with an empty error means there is no such keyword,
    // and a nullopt with error text means the read failed.
    if (error)
        error->clear();
    auto rows = Sql::rows(m_db,
                          QStringLiteral("SELECT Parametre, pt, s_field, returnmsg, kb, kb_returnmsg FROM int_parametre "
                                         "WHERE Parametre = ? ORDER BY rowid LIMIT 1"),
                          {keyword}, error);
    if (!rows || rows->isEmpty())
        return std::nullopt;
    const Sql::Row &r = rows->first();
    // pt counts as on for any text but "0". kb is trimmed and read as a number, so " 1 " is on and
    // "" or "x" is off.
    return ReplyRule{r.at(0).toString(), r.at(1).toString() != QLatin1String("0"), r.at(2).toString(),
                     r.at(3).toString(), r.at(4).toString().trimmed().toInt() != 0, r.at(5).toString()};
}

ReplyRulesStore::AddResult ReplyRulesStore::add(const QString &keyword, QString *error) const
{
    Sql::Transaction tx(m_db);
    if (!tx.begin(error))
        return AddResult::Failed;
    // tr_fold is applied to both sides, so a keyword that equals a stored one once folded counts
    // as existing. The transaction keeps the check and the insert together.
    const auto existing = Sql::scalar(
        m_db, QStringLiteral("SELECT count(*) FROM int_parametre WHERE tr_fold(Parametre) = tr_fold(?)"), {keyword}, error);
    if (!existing)
        return AddResult::Failed;
    if (existing->toInt() > 0)
        return AddResult::Exists;
    if (!Sql::exec(m_db, QStringLiteral("INSERT INTO int_parametre VALUES (?, '0', '', '', '0', '')"), {keyword}, error)
        || !tx.commit(error))
        return AddResult::Failed;
    return AddResult::Added;
}

int ReplyRulesStore::update(const QString &keyword, const ReplyRule &r, QString *error) const
{
    // Matches the keyword exactly, not through tr_fold, so 0 means no rule has that exact keyword.
    return affected(m_db,
                    QStringLiteral("UPDATE int_parametre SET pt = ?, s_field = ?, returnmsg = ?, kb = ?, kb_returnmsg = ? "
                                   "WHERE Parametre = ?"),
                    {flag(r.byValue), r.field, r.returnmsg, flag(r.replyWhenMissing), r.missingMsg, keyword}, error);
}

bool ReplyRulesStore::remove(const QString &keyword, QString *error) const
{
    return Sql::exec(m_db, QStringLiteral("DELETE FROM int_parametre WHERE Parametre = ?"), {keyword}, error);
}

QString ReplyRulesStore::keywordChars(const QString &typed)
{
    QString out;
    // Only ASCII letters and digits pass: "a-ş 1" gives "a1".
    for (QChar c : typed) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
            out += c;
    }
    return out;
}

QString ReplyRulesStore::asciiUpper(const QString &keyword)
{
    QString out = keyword;
    for (QChar &c : out) {
        // Only a to z change, so "ab9ç" gives "AB9ç".
        if (c.unicode() >= u'a' && c.unicode() <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return out;
}

#include "automation/receivedmessages.h"

#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/text/sharedprocs.h"
#include "core/text/turkishtext.h"

#include <QHash>
#include <QTime>

#include <algorithm>

bool ReceivedMessages::load(QString *error)
{
    QSqlDatabase db = Db::listConnection(error);
    if (!db.isOpen())
        return false;
    auto rows = Sql::recordSet(db, QStringLiteral("SELECT id, msgdate, gsmno, msg FROM int_msgbox ORDER BY msgdate DESC, id DESC"),
                               {}, error);
    if (!rows)
        return false;
    m_rows = std::move(*rows);
    return true;
}

void ReceivedMessages::filter(const QDate &first, const QDate &last, const QString &prefix)
{
    const QString from = DateTimeText(QDateTime(first, QTime(0, 0)));
    const QString to = DateTimeText(QDateTime(last.addDays(1), QTime(0, 0)));
    const QString folded = TurkishText::fold(prefix);
    m_rows.setFilter([from, to, folded](const RecordSet &rs, int row) {
        const QString when = rs.sourceValue(row, MsgDate).toString();
        if (when < from || when >= to)
            return false;
        return folded.isEmpty() || TurkishText::fold(rs.sourceValue(row, Msg).toString()).startsWith(folded);
    });
    m_rows.moveFirst();
}

void ReceivedMessages::clearFilter()
{
    m_rows.clearFilter();
    m_rows.moveFirst();
}

QList<ReceivedMessages::Count> ReceivedMessages::counts() const
{
    QHash<QString, int> at;
    QList<Count> out;
    for (int r = 0; r < m_rows.recordCount(); ++r) {
        const QString msg = m_rows.value(r, Msg).toString();
        auto it = at.find(msg);
        if (it == at.end()) {
            at.insert(msg, int(out.size()));
            out.append({msg, 1});
        } else {
            ++out[*it].adet;
        }
    }
    std::sort(out.begin(), out.end(), [](const Count &a, const Count &b) { return TurkishText::compare(a.msg, b.msg) < 0; });
    return out;
}

bool ReceivedMessages::remove(const QList<qint64> &ids, QString *error)
{
    if (!Db::OpenDatabase(error))
        return false;
    QSqlDatabase db = Db::DbConnection();
    Sql::Transaction tx(db);
    if (!tx.begin(error))
        return false;
    for (qint64 id : ids) {
        if (!Sql::exec(db, QStringLiteral("DELETE FROM int_msgbox WHERE id = ?"), {id}, error))
            return false;
    }
    return tx.commit(error);
}

bool ReceivedMessages::removeAll(QString *error)
{
    return Db::OpenDatabase(error) && Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM int_msgbox"), {}, error);
}

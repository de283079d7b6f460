/*
 * Reads the groups, members and contact columns behind bulk sending. Member reads walk KisiGrup in
 * id order a chunk at a time, and number reads batch lookups by exact GsmNo. RepeatFilter tells a
 * first recipient from a repeat by a chosen key, and addTicked orders the chosen groups.
 */
#include "sms/recipientlists.h"

#include "core/db/sqlutil.h"
#include "core/text/sharedprocs.h"

#include <QHash>
#include <QSet>

#include <limits>

namespace Recipients {

namespace {
// A membership row counts when its contact exists and its group does.
const QString MembersOf = QStringLiteral("FROM KisiGrup JOIN TelDef ON TelDef.id = KisiGrup.kisiid "
                                         "JOIN Grup ON Grup.id = KisiGrup.grupid WHERE KisiGrup.grupid = ?");
} // namespace

QString exactKey(const QString &number)
{
    return number;
}

QString tenDigitKey(const QString &number)
{
    const QString ten = NormalizeGsmNo(number);
    // When NormalizeGsmNo gives an empty result, the stored number is the key.
    return ten.isEmpty() ? number : ten;
}

bool RepeatFilter::take(const QVariant &number)
{
    if (number.isNull())
        return false;
    const QString text = number.toString();
    if (text.isEmpty())
        return false;
    const QString key = m_key ? m_key(text) : text;
    // Up to 17 digits: below 2^57, with the length in the bits above.
    bool digits = key.size() <= 17;
    quint64 packed = 0;
    // Stops at the first non-digit; packed is then unused.
    for (qsizetype i = 0; digits && i < key.size(); ++i) {
        const char16_t c = key.at(i).unicode();
        digits = c >= u'0' && c <= u'9';
        packed = packed * 10 + (c - u'0');
    }
    if (digits) {
        const qsizetype before = m_takenDigits.size();
        // Example: key "0532" packs to 532 with length 4 and "532" to 532 with length 3, so the
        // two stay apart. 17 digits stay below 10^17, which is under 2^57.
        m_takenDigits.insert(packed | (quint64(key.size()) << 57));
        // A grown set means the key was new.
        return m_takenDigits.size() != before;
    }
    const qsizetype before = m_taken.size();
    m_taken.insert(key);
    return m_taken.size() != before;
}

QString Group::nodeText() const
{
    return name + QStringLiteral(" (") + QString::number(members) + QLatin1Char(')');
}

QString Group::countingText() const
{
    return name + QStringLiteral(" (sayılıyor…)");
}

std::optional<QList<Group>> readGroupNames(const QSqlDatabase &db, QString *error)
{
    // id breaks ties between equal names; members start at 0 until counted.
    const auto rows = Sql::rows(db, QStringLiteral("SELECT id, Grup FROM Grup ORDER BY Grup COLLATE TR, id"), {}, error);
    if (!rows)
        return std::nullopt;
    QList<Group> out;
    out.reserve(rows->size());
    for (const Sql::Row &r : *rows)
        out.append({r.at(0).toLongLong(), r.at(1).toString(), 0});
    return out;
}

std::optional<int> memberCount(const QSqlDatabase &db, qint64 groupId, QString *error)
{
    const auto n = Sql::scalar(db, QStringLiteral("SELECT COUNT(*) ") + MembersOf, {groupId}, error);
    if (!n)
        return std::nullopt;
    return n->toInt();
}

std::optional<bool> membershipsAtMost(const QSqlDatabase &db, int limit, QString *error)
{
    // The inner LIMIT stops the scan at limit+1 rows. With a limit of 20000, a count of 20001
    // means more than the limit, without reading the rest of KisiGrup.
    const auto n = Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM KisiGrup LIMIT ?)"),
                               {qint64(limit) + 1}, error);
    if (!n)
        return std::nullopt;
    return n->toLongLong() <= limit;
}

std::optional<QVariantList> memberNumbers(const QSqlDatabase &db, qint64 groupId, QString *error)
{
    // Null numbers are appended as read, so the list keeps one entry per membership.
    const auto rows = Sql::rows(db, QStringLiteral("SELECT TelDef.GsmNo ") + MembersOf + QStringLiteral(" ORDER BY KisiGrup.id"),
                                {groupId}, error);
    if (!rows)
        return std::nullopt;
    QVariantList out;
    out.reserve(rows->size());
    for (const Sql::Row &r : *rows)
        out.append(r.at(0));
    return out;
}

bool forEachMember(const QSqlDatabase &db, qint64 groupId, const ContactColumns *contact, const MemberTake &take,
                   QString *error)
{
    // Small enough that a chunk's rows are made and freed in reused memory.
    constexpr int chunk = 1024;
    // Only the columns the caller reads, after the contact's id (null: no contact).
    QString picked;
    if (contact) {
        picked = QStringLiteral(", c.id");
        for (int i : contact->wanted)
            picked += QStringLiteral(", c.") + Sql::quoteIdentifier(contact->columns.at(i));
    }
    // Columns are KisiGrup.id, GsmNo, then with a contact c.id and the wanted columns from index
    // 3. The LEFT JOIN picks the lowest-id contact holding the same number.
    const QString sql =
        QStringLiteral("SELECT KisiGrup.id, TelDef.GsmNo") + picked
        + QStringLiteral(" FROM KisiGrup JOIN TelDef ON TelDef.id = KisiGrup.kisiid "
                         "JOIN Grup ON Grup.id = KisiGrup.grupid")
        + (contact ? QStringLiteral(" LEFT JOIN TelDef c ON c.id = (SELECT f.id FROM TelDef f "
                                    "WHERE f.GsmNo = TelDef.GsmNo ORDER BY f.id LIMIT 1)")
                   : QString())
        + QStringLiteral(" WHERE KisiGrup.grupid = ? AND KisiGrup.id > ? ORDER BY KisiGrup.id LIMIT %1").arg(chunk);
    QVariantList row;
    // Columns not wanted stay null. The wanted ones are overwritten for each found member; a
    // member without a contact gets a null pointer instead.
    if (contact)
        row.resize(contact->columns.size());
    // Keyset paging: each chunk starts after the last KisiGrup.id seen, and the first after the
    // smallest qint64. Example: 2500 members read as 1024, 1024 and 452 rows.
    qint64 after = std::numeric_limits<qint64>::min();
    for (;;) {
        const auto rows = Sql::rows(db, sql, {groupId, after}, error);
        if (!rows)
            return false;
        for (const Sql::Row &r : *rows) {
            after = r.at(0).toLongLong();
            // A number no contact holds has the contact's id null.
            const bool found = contact && !r.at(2).isNull();
            if (found) {
                for (qsizetype k = 0; k < contact->wanted.size(); ++k)
                    row[contact->wanted.at(k)] = r.at(3 + k);
            }
            if (!take(r.at(1), found ? &row : nullptr))
                return true;
        }
        // A short chunk is the last. With exactly 2048 members, a third read returns none and ends
        // here.
        if (rows->size() < chunk)
            return true;
    }
}

bool forEachNumber(const QSqlDatabase &db, const QStringList &numbers, const ContactColumns *contact,
                   const NumberTake &take, QString *error)
{
    constexpr qsizetype chunk = 500; // numbers per statement, well under SQLite's bound on parameters
    QString picked;
    if (contact) {
        for (int i : contact->wanted)
            picked += QStringLiteral(", c.") + Sql::quoteIdentifier(contact->columns.at(i));
    }
    QHash<QString, QVariantList> rows; // a chunk's contacts by number
    for (qsizetype from = 0; from < numbers.size(); from += chunk) {
        const qsizetype to = std::min(numbers.size(), from + chunk);
        rows.clear();
        if (contact) {
            QVariantList binds;
            QSet<QString> asked;
            // Repeated numbers in a chunk are bound once. The loop only runs while from < size, so
            // binds is never empty.
            for (qsizetype k = from; k < to; ++k) {
                if (!asked.contains(numbers.at(k))) {
                    asked.insert(numbers.at(k));
                    binds << numbers.at(k);
                }
            }
            QString marks = QStringLiteral("?");
            // Example: three distinct numbers give "?,?,?".
            marks += QStringLiteral(",?").repeated(binds.size() - 1);
            const auto read = Sql::rows(db,
                                        QStringLiteral("SELECT c.GsmNo") + picked
                                            + QStringLiteral(" FROM TelDef c WHERE c.id IN (SELECT min(id) FROM TelDef "
                                                             "WHERE GsmNo IN (")
                                            + marks + QStringLiteral(") GROUP BY GsmNo)"),
                                        binds, error);
            if (!read)
                return false;
            for (const Sql::Row &r : *read) {
                QVariantList row(contact->columns.size());
                for (qsizetype k = 0; k < contact->wanted.size(); ++k)
                    row[contact->wanted.at(k)] = r.at(1 + k);
                // Rows are keyed by their exact GsmNo text, so repeated numbers in the chunk share
                // one row.
                rows.insert(r.at(0).toString(), std::move(row));
            }
        }
        for (qsizetype k = from; k < to; ++k) {
            const auto found = rows.constFind(numbers.at(k));
            // Without contact, rows stays empty and every number gets a null pointer.
            if (!take(numbers.at(k), found == rows.cend() ? nullptr : &*found))
                return true;
        }
    }
    return true;
}

// Example: chosen [5,3,7] and ticked [7,2] give [5,3,7,2]. The first loop keeps 5 and 3, and the
// second appends 7 then 2.
QList<qint64> addTicked(const QList<qint64> &chosen, const QList<qint64> &tickedInOrder)
{
    QList<qint64> out;
    for (qint64 id : chosen) {
        if (!tickedInOrder.contains(id) && !out.contains(id))
            out.append(id);
    }
    for (qint64 id : tickedInOrder) {
        if (!out.contains(id))
            out.append(id);
    }
    return out;
}

} // namespace Recipients

#pragma once

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// The lists behind the bulk pages that send to the phone book (records and
// groups, SMS and MMS): groups and their member counts, the members of a group
// in membership order, the order of chosen groups, and the repeat test that
// hands each number out once.
namespace Recipients {

// Turns a number into what the repeat test compares; numbers with equal keys
// are one recipient.
using NumberKey = std::function<QString(const QString &)>;

// The number itself, exactly as stored.
QString exactKey(const QString &number);
// NormalizeGsmNo's ten digits when it accepts the number, else the number as
// stored: "+905321234567" and "5321234567" are one recipient, "532123456" is not
// part of anything.
QString tenDigitKey(const QString &number);

// Hands each recipient out once: the first of equal keys is taken, later ones
// are repeats. Null and empty numbers are never taken.
class RepeatFilter
{
public:
    explicit RepeatFilter(NumberKey key) : m_key(std::move(key)) {}
    // Room for about `count` recipients, so a long list is not rehashed as it grows.
    void reserve(qsizetype count) { m_takenDigits.reserve(count); }
    // True when `number` is taken now (and remembered).
    bool take(const QVariant &number);

private:
    NumberKey m_key;
    // A key of digits only (every phone number) is kept as a whole number with
    // its length, so "0532…" and "532…" stay apart: a million recipients are a
    // million integers, not a million strings. Any other key is kept as text.
    QSet<quint64> m_takenDigits;
    QSet<QString> m_taken;
};

struct Group
{
    qint64 id = 0;
    QString name;
    int members = 0; // membership rows whose contact exists
    // "Satış (12)"
    QString nodeText() const;
    // While its members are being counted: "Satış (sayılıyor…)".
    QString countingText() const;
};

// Every group by name (Turkish order), members not counted: a read that costs
// nothing in proportion to the phone book.
std::optional<QList<Group>> readGroupNames(const QSqlDatabase &db, QString *error = nullptr);
// Membership rows of the group whose contact exists (a contact listed twice counts twice).
std::optional<int> memberCount(const QSqlDatabase &db, qint64 groupId, QString *error = nullptr);
// Whether every group's members together are at most `limit` membership rows
// (counted no further than past `limit`); nothing when KisiGrup cannot be read.
std::optional<bool> membershipsAtMost(const QSqlDatabase &db, int limit, QString *error = nullptr);
// The members' numbers (TelDef.GsmNo, null kept) in membership order (KisiGrup.id).
std::optional<QVariantList> memberNumbers(const QSqlDatabase &db, qint64 groupId, QString *error = nullptr);
// The contact columns a member is read with: `columns` are TelDef's in row
// order, `wanted` the indexes of those the caller reads. The row handed on is
// as wide as `columns`, the others null, so the caller's column indexes hold.
struct ContactColumns
{
    QStringList columns;
    QList<int> wanted;
};
// The members of a group in membership order, read a chunk at a time (each
// chunk a short statement, ended before `take` sees its rows): the number and,
// with `contact`, the wanted columns of the first contact (by id) holding that
// number (what the placeholders read), null when there is none. The row is
// reused from member to member. `take` returns false to stop; false with
// *error when a read failed.
using MemberTake = std::function<bool(const QVariant &number, const QVariantList *contactRow)>;
bool forEachMember(const QSqlDatabase &db, qint64 groupId, const ContactColumns *contact, const MemberTake &take,
                   QString *error = nullptr);

// `numbers` in their order, each with the wanted columns of the first contact
// (by id) whose number is exactly it (null when none), read a chunk of numbers
// per statement: what a records page's texts are personalised from. `take`
// returns false to stop; false with *error when a read failed.
using NumberTake = std::function<bool(const QString &number, const QVariantList *contactRow)>;
bool forEachNumber(const QSqlDatabase &db, const QStringList &numbers, const ContactColumns *contact,
                   const NumberTake &take, QString *error = nullptr);

// The chosen groups after "Ekle->": the chosen ones that are not ticked keep
// their order, followed by the ticked ones in the available list's order. No
// group is listed twice.
QList<qint64> addTicked(const QList<qint64> &chosen, const QList<qint64> &tickedInOrder);

} // namespace Recipients

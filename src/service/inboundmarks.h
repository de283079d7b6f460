#pragma once

#include "core/db/datafileidentity.h"
#include "service/datafileverdict.h"

#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>

#include <limits>
#include <optional>

// What Pellora knew of the data file at its last store of inbound messages, kept
// beside it (pellora-inbound.marks): the file's identity and counter
// (DataFileIdentity). Before each rise of the counter (a tick that stores
// messages) the marks name the state after it and the one before, so that
// whether the rise was written or not, the file in place is still the one they
// name. At a tick's start the file is compared with them: the same file (as left,
// or as it was before a rise that did not happen), an older copy of it (a backup
// restored: what came after the copy is not in it), or another file (another PC's,
// or a copy of this one that went on elsewhere), whatever any account's counter
// says.
//
// The file is written only when what it holds changes: an idle Pellora leaves it
// alone. A folder, a pipe or a file too large to be ours in its place is said
// (`fault()`), never taken as "no marks".
//
// The marks are kept twice (the second beside the first, copyOf()), each written
// whole: whichever of the two is deleted, unreadable or replaced by something
// else, the other still tells. And the other records beside data.mdb are asked
// too (DataFileVerdict): the file in place is taken for older or another one when
// any of them says so, so that what tells an older copy survives the loss of any
// one of them.
class InboundMarks
{
public:
    static constexpr qint64 MaxFileBytes = 1 << 20;

    explicit InboundMarks(QString path);
    // Where the second copy of the marks at `path` is kept.
    static QString copyOf(const QString &path);

    // At a tick's start, before anything is stored: what the file in place is to
    // the marks. Marks that name it as it is (or as it was before a rise on its
    // way) are not written again: an idle Pellora leaves them alone.
    void look(QSqlDatabase db);
    // Why the marks cannot be read (a folder or pipe in their place, no
    // permission) and nothing told in their place; empty when they can.
    const QString &fault() const { return m_seen.fromCopy ? m_none : m_seen.fault; }
    // Why the marks cannot be read when their second copy told in their place.
    const QString &faultBesideCopy() const { return m_seen.fromCopy ? m_seen.fault : m_none; }
    // Whether the marks (or their second copy) were there and read: only then can
    // they tell an older copy.
    bool readable() const { return !m_seen.missing && fault().isEmpty(); }
    const std::optional<DataFileIdentity::Id> &file() const { return m_file; }
    // What the other records beside data.mdb said at look().
    const DataFileVerdict &others() const { return m_others; }

    // What an account's record is to take in: the file it was kept in, an older
    // copy of it, or another file. Marks of an earlier version held a number per
    // account: a record behind its number (`generation`) was restored.
    enum class Verdict { Same, Older, Other };
    Verdict verdictFor(const QString &account, qint64 generation) const;
    // What the file in place is, whatever the account (marks of an earlier version
    // tell it only account by account: they are not asked here).
    Verdict fileVerdict() const { return verdictFor(QString(), std::numeric_limits<qint64>::max()); }
    // The verdict is taken in: from now on the marks name the file in place, its
    // counter may rise, and the other records' words are kept in it as taken
    // (false with the reason when they cannot be: they are heard again).
    bool settle(QString *error = nullptr);
    // Once a tick, in the transaction of its first store: the marks name the state
    // after the rise and the one before (whether the rise is written or not, they
    // still name this file), then the counter rises. Marks that cannot be written
    // leave the counter as it is (stored all the same).
    bool riseOnce(QSqlDatabase db, QString *error);
    // The transaction of the rise is committed: the marks name the file as it
    // is now and no longer the state before, which an older copy (a backup
    // taken before this tick) still has.
    void committed();

private:
    struct Seen
    {
        DataFileIdentity::Relation relation = DataFileIdentity::Relation::Unnamed;
        bool missing = false; // no marks yet: nothing to compare with
        QJsonObject earlier;  // marks of an earlier version: account -> its record's generation
        QString fault;        // of the first copy
        bool fromCopy = false; // the second copy told what the first could not
    };
    // One copy of the marks: what it holds, as last read or written.
    struct Kept
    {
        QString path;
        QJsonObject last;
        bool readable = false;
    };
    // What one copy says (its `missing` also when it holds no marks of ours).
    static Seen see(Kept &kept, const DataFileIdentity::Id &file);
    bool name(const DataFileIdentity::Id &file, QString *error);
    // Both copies; true when at least one took it (the other is then removed, so
    // that nothing it held before is read as the marks).
    bool write(const QJsonObject &marks, QString *error);
    // The marks may be written: they were read, or they said nothing and the second copy told.
    bool writable() const { return m_seen.fault.isEmpty() || m_seen.fromCopy; }

    Kept m_kept[2];
    QSqlDatabase m_db;
    std::optional<DataFileIdentity::Id> m_file;
    Seen m_seen;
    DataFileVerdict m_others;
    const QString m_none;
    bool m_mayRise = false;
    bool m_risen = false;
};

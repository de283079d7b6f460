#pragma once

#include "core/db/datafileidentity.h"
#include "core/db/heldpackageids.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// What the records kept beside data.mdb say of the file in place, besides the
// inbound marks (InboundMarks asks these at a tick's start and weighs them with
// its own): each names the data file it was written for, and so tells an older
// copy of it (a backup restored) or another file, whichever record is gone:
//  - the inbound spool: the identity and counter its messages came with;
//  - the held package ids of either program: a send of this very file whose
//    token the file no longer holds (heldSendGone) was made after the copy;
//  - the send journal: the file its newest send named, and what its making good
//    left in the file (ServiceJournal::FileOlderThanSends / FileOtherThanSends:
//    a send of this file it did not hold, the newest send from another file).
// A record that cannot be read says nothing and is named in unreadable() (each
// is said where it is read: it is never taken as "no record" there). A word is
// taken once (take()): kept in the file in place, which then holds it, so the
// same record never says it twice to the same file, while an older copy of the
// file, which lacks it, hears it again.
class DataFileVerdict
{
public:
    enum class Says { Same, Older, Other };
    struct Word
    {
        QString record; // which record said it
        Says says = Says::Same;
        QString key;    // what it named: the same word is taken once
    };

    // The file's kind of the journal: a word once taken, by its key.
    static inline const QString TakenKind = QStringLiteral("file-word-taken");

    // Asks the records of `dataFolder` what they say of `file`, the file in place
    // that `db` holds open.
    static DataFileVerdict ask(QSqlDatabase db, const QString &dataFolder, const DataFileIdentity::Id &file);

    // The strongest word: another file before an older copy before the same file.
    Says says() const;
    const QList<Word> &words() const { return m_words; }
    const QStringList &unreadable() const { return m_unreadable; }
    // The words are taken in: kept in `db`, never said again to this file.
    bool take(QSqlDatabase db, QString *error = nullptr) const;

    static Says strongest(Says a, Says b) { return int(a) >= int(b) ? a : b; }

    // Whether `db`, the file a held id was held for, surely lacks its send: the send
    // had a log row (its token stays there for good once the id is written) and
    // neither its trace nor a log row bears its token. A send without a log row (an
    // MMS) leaves nothing once written, and an id of an earlier version names no
    // token: neither can tell (false). nullopt when the file cannot be read.
    static std::optional<bool> heldSendGone(QSqlDatabase db, const HeldPackageIds::Held &held, QString *error = nullptr);

private:
    void add(QSqlDatabase db, const QString &record, Says says, const QString &key);
    void askSpool(QSqlDatabase db, const QString &dataFolder, const DataFileIdentity::Id &file);
    void askHeld(QSqlDatabase db, const QString &path, const DataFileIdentity::Id &file);
    void askJournal(QSqlDatabase db, const QString &dataFolder, const DataFileIdentity::Id &file);

    QList<Word> m_words;
    QStringList m_unreadable;
};

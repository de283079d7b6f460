#pragma once

#include "core/db/sharedaccount.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

class InboundRecovery;
struct InboundMessageList;
class JobContext;

// When the account's read list was last looked at, over a run: kept by the run's
// jobs from tick to tick (each tick makes its own InboundPoll).
struct SharingSchedule
{
    qint64 pollsSinceCheck = -1; // -1: not yet in this run
};

// A second Pellora on the inbound account (SharedAccount). The service keeps no
// state per reader, so this PC cannot tell what another PC read from what its own
// lost poll read; what it can see is this: while every poll of its own is settled
// (all it read is stored, nothing waits in the spool), "REC READ" holds nothing it
// does not know, unless someone else read it. So the read list is looked at when a
// run starts and then every `CheckEveryPolls` polls (counted, no clock), and what
// it holds beyond what is known is stored, never answered (the PC that read it
// answers it), and said: the account is seen shared, in data.mdb.
//
// From then on a lost poll's messages are stored but not answered, since they may
// be the other PC's (said, with their count); the polls' own messages are answered
// as before. Checks that find nothing `SharedAccount::QuietChecks` times in a row
// clear what the strip says (said once); that a lost poll's messages go unanswered
// on the account stays.
//
// What it cannot see: another PC that polled only while this one was stopped with
// a lost poll left (its reads and the lost poll's are one set difference), before
// the account was ever seen shared.
class AccountSharing
{
public:
    static constexpr int CheckEveryPolls = 360; // an hour of polls every 10 s

    // `schedule`: null, no checks (a tick on its own, as a test makes one).
    AccountSharing(const JobContext &context, QSqlDatabase db, QString account, SharingSchedule *schedule);

    // Whether a lost poll's messages are answered: as due, unless the account was
    // ever seen shared (or its state cannot be read: the safe side).
    bool answersRecovered(bool replyDue) const { return replyDue && !m_state.seen; }
    // A lost poll's read-back stored `count` messages: said when they go unanswered.
    void recovered(std::optional<qsizetype> count, bool replyDue);
    // The read list was read whole this tick (the history, a lost poll's read-back).
    void readListRead();
    // The known set was set up this tick without the read list (a file of the version
    // that kept no records: its inbox rows count for what it read): the next check
    // finds what that version read and no longer holds (rows the user deleted), not
    // another PC's reads. It is stored, not answered, and said; nothing is taken
    // for a second PC. Looked at when the next look is due, not in this tick.
    void knownWithoutReadList();
    // Whether `recovery`'s known set, not set up yet, will be set up without the read
    // list (as InboundPoll::setUpKnown does for a file of the version without records).
    static std::optional<bool> setUpWithoutReadList(const QSqlDatabase &db, const InboundRecovery &recovery,
                                                    QString *error);
    // The marks beside data.mdb were lost or unreadable at this run's start: an older
    // copy of the file may be in place unrecognised, lacking messages this PC read
    // (they look just like another PC's). The run's first look (made now if due)
    // takes what it finds as this PC's own past: stored, not answered, said; no
    // second PC is taken from it. Later looks of the run see one as ever.
    void marksUnreadAtStart();
    // A poll is leaving.
    void polled();
    // Whether the read list is to be looked at before this tick's poll: the run has
    // not yet, or `CheckEveryPolls` polls have left since.
    bool checkDue() const;
    // What the check's read list `list` holds: `beyond` messages not known by their
    // identity. Read elsewhere are as many of them as the list holds messages beyond
    // all this PC knows, counted whole (a provider that renders a message otherwise
    // in its read list makes it look new by its identity, never more by the count).
    // Whether they are stored: when the two counts agree.
    bool storesWhatIsBeyond(qsizetype beyond, const InboundMessageList &list);
    // Writes what the check makes of the account (in the caller's transaction, with
    // what it stored).
    bool writeChecked(QString *error);
    // The check is over (nullopt: the read list did not come whole, or what it held
    // could not be stored); said as it changed the account's state.
    void checked(std::optional<qsizetype> stored);

    const SharedAccount::State &state() const { return m_state; }

private:
    SharedAccount::State after(qsizetype found) const;
    // The next look's finds are this PC's own past (kept in data.mdb until it is made).
    void takeBaseline(bool marksLost);

    const JobContext &m_context;
    QSqlDatabase m_db;
    QString m_account;
    SharingSchedule *m_schedule;
    SharedAccount::State m_state;
    qsizetype m_found = 0;   // the check's messages read elsewhere
    bool m_stored = false;   // ... and stored
    bool m_uncounted = false; // what this PC knows could not be counted
    qint64 m_leftOver = 0;    // the state's leftOver after the check
};

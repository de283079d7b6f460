#pragma once

#include <QSqlDatabase>
#include <QString>

#include <algorithm>
#include <optional>

// Where an account's polls stand with the inbound service, which marks what it
// lists as read: whether a poll may have read messages whose list never arrived
// whole.
//
//   Settled - every poll came whole.
//   Asking  - a poll is on its way (on record before it leaves; a run that ends
//             here, or between the batches that store its list, left it lost).
//   Lost    - a poll did not come whole: what it read is found by sets before the
//             next unread list is stored (InboundKnown: "REC READ" less what this
//             PC stored or had seen read).
//   Ended   - the read list came but could not be read, `RecoveryTries` times:
//             not asked again until a poll comes whole.
//
// No date and no clock moves it: a message is known by what it is, never by when
// the service or the PC says it came.
//
// `known()`: the account's set of known messages is set up (what it had read
// before this PC first polled it taken as seen, or an earlier version's records
// taken over). Until it is, no unread list is asked.
//
// on() is the only place the state moves; save() writes it in one journal row of
// the account (in the caller's transaction, with what it stored).
class InboundRecovery
{
public:
    enum class State { Settled, Asking, Lost, Ended };
    enum class Event {
        PollLeaves,        // a "REC UNREAD" is about to leave
        PollNeverLeft,     // ... and did not: the service read nothing
        PollWhole,         // its list came whole and is stored (or it listed nothing, or refused)
        PollLost,          // it left, and its list did not come whole
        ReadListStored,    // "REC READ" came and what the lost polls read is stored
        ReadListUnreadable // "REC READ" came but cannot be read
    };
    // Where the account's record comes from.
    enum class Origin {
        None,    // no record: a new data folder or a newly entered account
        Earlier, // a record of the version before (its messages known by its journal rows)
        Current
    };

    static constexpr int RecoveryTries = 5;

    // The account's state as the journal holds it (also from the rows of the
    // versions before: a poll left unsettled there is a loss).
    static std::optional<InboundRecovery> load(const QSqlDatabase &db, const QString &account, QString *error);
    bool save(QString *error) const;

    State state() const { return m_state; }
    Origin origin() const { return m_origin; }
    int tries() const { return m_tries; }
    bool known() const { return m_known; }
    // The known set is set up; `historyTries`: read lists that did not come, or came
    // unreadable, while setting it up.
    void setKnown() { m_known = true; m_restored = false; m_historyTries = 0; m_current = true; }
    // Whether the known set knows messages as this version does (InboundKnown:
    // without their dates). A record of the version that took the date text into
    // a message's identity is folded in once (InboundPoll::foldLastVersion).
    bool current() const { return m_current; }
    void folded() { m_current = true; }
    // How far the record has come: raised once a tick, and kept outside data.mdb
    // too, so a record behind it was restored from an older copy.
    qint64 generation() const { return m_generation; }
    void advance(qint64 past) { m_generation = std::max(m_generation, past) + 1; }
    // data.mdb was restored from a copy older than what this PC had stored: the
    // known set lacks what came after the copy, which was stored and answered then.
    // What the account has read is taken as history again, whatever the state.
    void restored() { m_known = false; m_restored = true; m_historyTries = 0; }
    bool wasRestored() const { return m_restored; }
    int historyTries() const { return m_historyTries; }
    void historyUnreadable() { ++m_historyTries; }

    // The one transition.
    void on(Event event);

private:
    InboundRecovery(QSqlDatabase db, QString account) : m_db(std::move(db)), m_account(std::move(account)) {}
    QString encode() const;
    bool decode(const QString &text);

    QSqlDatabase m_db;
    QString m_account;
    Origin m_origin = Origin::None;
    State m_state = State::Settled;
    int m_tries = 0;        // Lost: read lists that came unreadable
    bool m_known = false;
    int m_historyTries = 0; // read lists that failed while setting up the known set
    bool m_restored = false;
    qint64 m_generation = 0;
    bool m_current = false;
};

#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// Where an account's polls stand with the inbound service, which marks what it
// lists as read: whether a poll may have read messages whose list never arrived
// whole, and which span of the service's time a "REC READ" has to make good.
//
//   Settled - every poll came whole, up to `wholeAt`.
//   Asking  - a poll is on its way (on record before it leaves; a run that ends
//             here left it lost).
//   Lost    - a poll did not come whole: the messages the service dated between
//             the last whole poll and the last poll since (`window()`, with a margin
//             either side) are read back before the next unread list is stored.
//   Ended   - the read list came but could not be read, `RecoveryTries` times:
//             not asked again until a poll comes whole.
//
// Every time here is the service's own: a reply's Date when it came with one, else
// the PC clock plus the difference measured at the last dated reply. So a PC clock
// that is off or put right, a weekend between polls, or a message dated years
// ahead never moves the span.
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
    struct Window
    {
        QDateTime from, to; // by the service's clock; invalid: unbounded on that side
    };

    // How far either side of the span a message still counts: the service need not
    // date in order, and may write its dates in another time zone than the PC's.
    static constexpr qint64 MarginSecs = 24 * 3600;
    static constexpr int RecoveryTries = 5;

    // The account's state as the journal holds it (also from the rows of the
    // version before: a poll left unsettled there is a loss with no lower bound).
    static std::optional<InboundRecovery> load(const QSqlDatabase &db, const QString &account, QString *error);
    bool save(QString *error) const;

    State state() const { return m_state; }
    // For Lost: the span of service time to read back, margins included.
    Window window() const;
    int tries() const { return m_tries; }

    // The service's time when the PC's clock reads `pcNow`.
    QDateTime serviceTime(const QDateTime &pcNow) const { return pcNow.addSecs(m_offsetSecs); }
    // The difference between the clocks, measured from a reply's Date (`serviceNow`).
    void measure(const QDateTime &pcNow, const QDateTime &serviceNow);
    // The service's time of a reply: its own Date when it has one.
    QDateTime replyTime(const QDateTime &pcNow, const QDateTime &replyDate)
    {
        if (replyDate.isValid())
            measure(pcNow, replyDate);
        return serviceTime(pcNow);
    }
    qint64 offsetSecs() const { return m_offsetSecs; }

    // The one transition: `at` is the service's time of the event.
    void on(Event event, const QDateTime &at);

private:
    InboundRecovery(QSqlDatabase db, QString account) : m_db(std::move(db)), m_account(std::move(account)) {}
    QString encode() const;
    bool decode(const QString &text);

    QSqlDatabase m_db;
    QString m_account;
    State m_state = State::Settled;
    QDateTime m_wholeAt; // the service's time of the last poll that came whole
    QDateTime m_from;    // Lost: the last whole poll before the loss (invalid: none known)
    QDateTime m_to;      // Asking, Lost: the service's time of the latest poll since
    int m_tries = 0;     // Lost: read lists that came unreadable
    qint64 m_offsetSecs = 0; // the service's clock less the PC's
};

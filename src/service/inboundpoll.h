#pragma once

#include "core/db/inboundsettings.h"
#include "core/net/inboundservice.h"
#include "service/inboundspool.h"
#include "service/interactivereplies.h"

#include <QList>
#include <QSet>
#include <QSqlDatabase>

#include <functional>
#include <optional>

class JobContext;
struct InboundMessageList;

// One tick of the inbound-message service (InteractiveStart): asks the service
// for the account's unread messages, stores each of them once in int_msgbox and
// answers them by the reply mode of int_Settings.
//
// Nothing received is lost: a reply's messages are stored in one transaction
// before any is answered; a message that carries the service's id is stored and
// answered only the first time it is listed; what cannot be stored waits in the
// spool, which a later tick stores before it asks the service again.
//
// Nothing stored goes unanswered: the transaction that stores a message also
// marks it as awaiting its answer (ServiceJournal::ReplyDue), and the mark goes
// when its answer is decided. Each tick answers the marked messages, oldest
// first and at most `answersPerRound` of them, before it asks the service, and
// then the ones it has just stored; so a message stored by a run that ended
// before answering, or whose reply could not reach the gateway, is answered by
// a later tick or run. A reply whose outcome is unknown is never posted again
// and ends the round (the rest wait for the next one), so a stop or a restore
// waits one request time-out at most.
//
// Nothing the service marked as read is lost: each "REC UNREAD" is recorded
// before it leaves (ServiceJournal::InboundPoll, "asking"). Its record is settled
// in the transaction that stores what the reply listed; a reply that did not
// arrive whole (a time-out after the request left, a cut or ill-formed reply, an
// error page, a kill while it was on its way) leaves it. While one is left, each
// poll also asks "REC READ" and stores every message in it that arrived since the
// last whole poll (without one on record, within a day before the first unsettled
// one) and is not stored yet: not one whose service id is known, nor
// one without an id whose sender and text were stored since then. Those are
// answered by the usual rules. A stop request ends a round before its next request.
//
// Switched off is off: while ServiceStatus is '0' or the reply mode is off no
// reply leaves, waiting ones included. Their marks are held and answered if the
// service is switched on again the same day; held marks of an earlier day are
// then dropped unanswered (the messages stay stored) with one notice.
class InboundPoll
{
public:
    static constexpr int AnswersPerRound = 50;
    // How far before the last whole poll a recovery still looks, for a service
    // whose clock differs from ours; what is stored already is never stored twice.
    static constexpr int RecoveryMarginSecs = 600;

    InboundPoll(const JobContext &context, QSqlDatabase db, int answersPerRound = AnswersPerRound);

    void run();

private:
    // Stores what the spool holds; false when some of it still waits.
    bool flushSpool();
    // Stores the listed messages in one transaction, with `alsoWrite`.
    bool storeAll(const QList<InboundSpool::Entry> &entries, QString *error,
                  const std::function<bool(QString *)> &alsoWrite = {});
    // Stores what a "REC UNREAD" reply lists; false when the round should end there
    // (the account was refused, or nothing could be stored).
    bool storeList(const InboundService::Reply &reply, const QString &account, qint64 pollRow);
    // A poll whose reply came whole.
    bool settlePoll(const QString &account, qint64 pollRow, QString *error);
    bool pollsUnsettled(const QString &account, QString *error);
    // After a poll whose reply did not arrive whole: "REC READ", and every message
    // in it that arrived since the last whole poll and is not stored yet.
    void recover(const QString &account, const QString &password);
    // Stores one message and marks it for its answer, unless its id is known.
    bool storeOne(const InboundSpool::Entry &entry, QString *error);
    // Answers the marked messages, oldest first, within what is left of this round.
    void answerWaiting(const std::optional<InboundAccount> &settings);
    void notice(const QString &text);

    const JobContext &m_context;
    QSqlDatabase m_db;
    InboundSpool m_spool;
    int m_answersLeft;
    bool m_gatewayDown = false; // a reply could not reach the gateway: no more replies this round
    bool m_roundOver = false;   // a reply's fate is unknown: the round ends
    QSet<QString> m_tried; // marks this round has seen: one try per round

};

#pragma once

#include "core/db/inboundsettings.h"
#include "core/net/inboundservice.h"
#include "service/inboundrecovery.h"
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
// Every entry of a list is one message: the same words from the same number in
// the same second are stored as often as they come; only a message with the
// service's id is known again by it.
//
// Nothing the service marked as read is lost: each "REC UNREAD" is on record
// (InboundRecovery) before it leaves, and settled in the transaction that stores
// what it listed. One whose list did not arrive whole (a time-out after the
// request left, a cut or ill-formed reply, an error page, a kill while it was on
// its way) leaves the account lost: before the next list is stored, "REC READ" is
// asked, and of what it lists in the span that poll could have read (by the
// service's own time at that poll, never by a date on a message) what is not
// stored yet is stored, counted by sender, text and the service's date, so a
// repeat beyond what is stored is a new message. A "REC READ" that fails is asked
// again at each poll, the span reaching each poll since. One that comes but
// cannot be read ends the recovery after InboundRecovery::RecoveryTries tries: the
// reply is kept in a file and the user told; until a poll comes whole no
// "REC READ" is asked again, and a list that cannot be read is kept as it came
// (said once) rather than fetched again.
//
// One bad message is one bad message: a list is read with the characters XML
// cannot carry replaced, else one message at a time; a message that still
// cannot be read is kept as it came in a file of the data folder and said once.
//
// Troubles of the records (a lock, a read-only file, a full disk) are said in
// the notices, each kind at most once an hour (JobContext::trouble).
//
// Switched off is off: while ServiceStatus is '0' or the reply mode is off no
// reply leaves, waiting ones included. Their marks are held and answered if the
// service is switched on again the same day; held marks of an earlier day are
// then dropped unanswered (the messages stay stored) with one notice.
class InboundPoll
{
public:
    static constexpr int AnswersPerRound = 50;
    // How far apart the clocks may have been when the version before, which kept no
    // journal, stored a message a recovery lists again.
    static constexpr qint64 LegacyClockSlackSecs = 2 * 3600;

    InboundPoll(const JobContext &context, QSqlDatabase db, int answersPerRound = AnswersPerRound);

    void run();

private:
    // Stores what the spool holds; false when some of it still waits.
    bool flushSpool();
    // Stores the listed messages in one transaction, with `alsoWrite`.
    bool storeAll(const QList<InboundSpool::Entry> &entries, QString *error,
                  const std::function<bool(QString *)> &alsoWrite = {});
    // Stores what a "REC UNREAD" reply lists, and moves `recovery` by it; false when
    // the round should end there (the account was refused, or nothing could be stored).
    bool storeList(const InboundService::Reply &reply, InboundRecovery &recovery, const QString &account,
                   const QDateTime &answered);
    // Stores them, else spools them; `settle` goes with either. false when the
    // messages were not stored.
    bool storeOrSpool(const QList<InboundSpool::Entry> &entries, const std::function<bool(QString *)> &settle);
    // After a poll whose reply did not arrive whole: "REC READ", and every message
    // in it that the lost polls may have read and is not stored yet.
    void recover(InboundRecovery &recovery, const QString &account, const QString &password);
    bool missingFromReadList(const InboundRecovery &recovery, const QString &account, const InboundMessageList &list,
                             QList<InboundSpool::Entry> *missing, QString *error);
    void recoveryFailed(InboundRecovery &recovery, const QString &account, const QString &replyText,
                        const QDateTime &answered);
    // Keeps listed messages that could not be read in a file, and says them, once
    // each; false when they could not be kept.
    // `say`: with its notice; `keptIn`: the file it went to (untouched when kept before).
    bool keepUnreadable(const QString &account, const QStringList &raw, bool say = true, QString *keptIn = nullptr);
    void trouble(const QString &what, const QString &error);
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

#pragma once

#include "core/db/inboundsettings.h"
#include "core/net/inboundservice.h"
#include "service/accountsharing.h"
#include "service/inboundknown.h"
#include "service/inboundmarks.h"
#include "service/inboundrecovery.h"
#include "service/inboundspool.h"
#include "service/interactivereplies.h"

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <functional>
#include <optional>

class JobContext;
struct InboundMessageList;

// One tick of the inbound-message service (InteractiveStart): asks the service
// for the account's unread messages, stores each of them once in int_msgbox and
// answers them by the reply mode of int_Settings.
//
// Nothing received is lost: a reply's messages are stored before any is
// answered; a message that carries the service's id is stored and answered only
// the first time it is listed; what cannot be stored waits in the spool, which a
// later tick stores before it asks the service again.
//
// A long list is stored in batches, each its own transaction of at most
// `BatchMessages` messages and about `BatchMillis` ms, so the other program never
// waits long for data.mdb; the poll is settled with the last batch. A run that ends
// between batches left the poll unsettled: it is lost, and the recovery stores
// the rest by the set difference below, each message once.
//
// Nothing stored goes unanswered that was due: whether a message is to be answered
// is decided when it comes, by the service and its reply mode then ("Cevap
// Gönderme" or the service off: never, whatever the mode is later), and the
// transaction that stores it marks it as awaiting its answer
// (ServiceJournal::ReplyDue); the mark goes when its answer is decided. Each tick
// answers the marked messages, oldest first and at most `answersPerRound` of them,
// before it asks the service, and then the ones it has just stored; so a message
// stored by a run that ended before answering, or whose reply could not reach the
// gateway, is answered by a later tick or run. A reply whose outcome is unknown is
// never posted again and ends the round (the rest wait for the next one), so a stop
// or a restore waits one request time-out at most.
//
// Every entry of a list is one message: the same words from the same number in
// the same second are stored as often as they come; only a message with the
// service's id is known again by it (together with its sender and text, so an id
// the service gives again to another message is a new message).
//
// Nothing the service marked as read is lost, and nothing it had read before is
// taken as new: each account's messages are known by what they are (InboundKnown:
// every message stored, and what the account had already read when this PC first
// polled it, asked with "REC READ" before that first poll). Each "REC UNREAD" is on
// record (InboundRecovery) before it leaves, and settled in the transaction that
// stores the last of what it listed. One whose list did not arrive whole (a
// time-out after the request left, a cut or ill-formed reply, an error page, a
// kill while it was on its way or being stored) leaves the account lost: before
// the next list is stored, "REC READ" is asked, and what it lists beyond what is
// known is stored (counted by multiplicity, twins included) - a set difference,
// with no date and no clock in it. A "REC READ" that fails is asked again at each
// poll. One that comes but cannot be read ends the recovery after
// InboundRecovery::RecoveryTries tries: the reply is kept in a file and the user
// told; until a poll comes whole no "REC READ" is asked again, and a list that
// cannot be read is kept as it came (said once) rather than fetched again.
//
// A data.mdb restored from an older copy forgets what was stored after the copy,
// though those messages were read and answered then, and another PC's file (or a
// copy of this one that went on elsewhere) never knew what this PC stored: the
// file's identity and counter are marked outside data.mdb (InboundMarks), and a
// file that is not the one they name takes what the account has read as history
// again (said once), so a later lost poll never stores and answers them a second
// time. No account's counter is compared across files.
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
    // The bounds of one write transaction of a long list.
    static constexpr int BatchMessages = 1000;
    static constexpr int BatchMillis = 100;
    // A file of a second's unreadable messages, what one tick's lists can hold.
    // A larger one is no file of ours.
    static constexpr qint64 UnreadableMaxFileBytes = 64 << 20;

    InboundPoll(const JobContext &context, QSqlDatabase db, int answersPerRound = AnswersPerRound);

    void run();
    // Another PC on the account is looked for on the run's schedule (AccountSharing).
    void watchSharing(SharingSchedule *schedule) { m_sharing = schedule; }

    // The longest write transaction of this tick's lists, in ms (for the benchmark).
    qint64 longestWriteMs() const { return m_longestWriteMs; }

private:
    // Stores what the spool holds; false when some of it still waits.
    bool flushSpool();
    // What a flush left waits in the spool, naming `named`; `someStored`: some of
    // the spool was stored this tick.
    void keepWaiting(const QList<InboundSpool::Entry> &waiting, const DataFileIdentity::Id &named, bool someStored);
    // Stores the listed messages in bounded transactions, `alsoWrite` in the last
    // one; `done`: how many of them are stored (all, or those before the batch that failed).
    bool storeAll(const QList<InboundSpool::Entry> &entries, QString *error,
                  const std::function<bool(QString *)> &alsoWrite = {}, qsizetype *done = nullptr);
    // Runs `one` for 0..n-1 in bounded transactions, `last` in the last one (also
    // when n is 0); `done`: how many are written.
    bool inBatches(qsizetype n, const std::function<bool(qsizetype, QString *)> &one,
                   const std::function<bool(QString *)> &last, QString *error, qsizetype *done = nullptr);
    // Stores what a "REC UNREAD" reply lists, and moves `recovery` by it; false when
    // the round should end there (the account was refused, or nothing could be stored).
    bool storeList(const InboundService::Reply &reply, InboundRecovery &recovery, const QString &account,
                   bool replyDue);
    // Stores them, else spools what is not stored yet; `settle` goes with either.
    // false when the messages were not stored.
    bool storeOrSpool(const QList<InboundSpool::Entry> &entries, const InboundRecovery &recovery,
                      const std::function<bool(QString *)> &settle);
    // Whether the tick ends here for a stop, what the account's poll read and is not
    // stored yet left to the recovery ("REC READ" at the next start); false when no
    // stop came, or when the recovery could not bring it back (the known set not set
    // up, or its read list unreadable): then it is stored or spooled as usual.
    bool readBackOnStop(const InboundRecovery &recovery);
    // Before the account's first poll: what it has read already is known (history,
    // never new), or what the version before stored is taken over. false when no
    // unread list is to be asked now: not set up yet, unless the read list has failed
    // to come `RecoveryTries` times (then polling goes on, the history asked each tick).
    bool setUpKnown(InboundRecovery &recovery, const QString &account, const QString &password);
    // Whether data.mdb is an older copy of the file the marks name, or another file
    // (then the account's history is taken again, said once); the marks then name it.
    void checkRestored(InboundRecovery &recovery, const QString &account);
    // Before anything is answered: in an older copy or another file that no send
    // journal vouches for, the waiting answers are in doubt (ReplyInDoubt).
    void holdRepliesInDoubt();
    // The service refused the account: switched off and said.
    void refused(const QString &account, const QString &replyText);
    // After a poll whose reply did not arrive whole: "REC READ", and every message
    // in it beyond what is known. `look` (a look for another PC's reads) is asked
    // whether they are stored, and writes in the transaction that settles them.
    // Their count, or nullopt when they are not all stored or spooled.
    std::optional<qsizetype> recover(InboundRecovery &recovery, const QString &account, const QString &password,
                                     bool replyDue, AccountSharing *look = nullptr);
    bool missingFromReadList(const QString &account, const InboundMessageList &list, bool replyDue,
                             QList<InboundSpool::Entry> *missing, QString *error);
    void recoveryFailed(InboundRecovery &recovery, const QString &account, const QString &replyText);
    // Once, for a known set of the version that took a message's date text into
    // its identity: what the account has read is known under this version's; a
    // poll lost at the upgrade is first read back by that version's rule.
    void foldLastVersion(InboundRecovery &recovery, const QString &account, const QString &password, bool replyDue);
    bool lastVersionMissing(const QString &account, const InboundMessageList &list, bool replyDue,
                            QList<InboundSpool::Entry> *missing, QString *error);
    // What cannot be told apart is said once each case (InboundDoubts): in notices.log
    // and on Textoria's strip.
    void doubt(const QString &account, const QString &key, const QString &text);
    // Entries of one list counted as one message (one id, sender, text and date text).
    void sayFolded(const QString &account, const InboundMessageList &list, const InboundKnown::Listing &listing);
    // A read list that holds fewer of a message than are known.
    void sayFewer(const QString &account, const InboundKnown::Listed &m, qsizetype listed, qint64 known);
    // The account's last whole unread list (what a service that leaves its messages
    // unread lists again): read at the tick's start, written as a list comes.
    static QByteArray lastListedKey(const QByteArray &identity);
    void loadLastListed(const QString &account);
    void keepLastListed(const QString &account, const QList<InboundMessageList::Message> &messages);
    // Those of `entries` listed with their date text as the last unread list gave it
    // are listed again: they take their places there first.
    void takeRepeats(const QList<InboundSpool::Entry> &entries, InboundKnown &known);
    void sayRepeats(const QString &account);
    // Whether `m` (with an id) is a message not stored before; known with its date text from now on.
    std::optional<bool> isNew(const InboundKnown::Listed &m, const QByteArray &identity, InboundKnown &known,
                              QString *error);
    // Keeps listed messages that could not be read in a file, and says them, once
    // each; false when they could not be kept.
    // `say`: with its notice; `keptIn`: the file it went to (untouched when kept before).
    // Says each message taken as an earlier version's listed again (takenAt: the
    // batch place it was taken at; those before `committed` are on disk).
    void sayTakenUp(const InboundKnown &known, const QList<qsizetype> &takenAt, qsizetype committed);
    bool keepUnreadable(const QString &account, const QStringList &raw, bool say = true, QString *keptIn = nullptr);
    void trouble(const QString &what, const QString &error);
    // Stores one message and marks it for its answer when one is due, unless it has
    // an id and is known.
    bool storeOne(const InboundSpool::Entry &entry, InboundKnown &known, QString *error);
    // Answers the marked messages, oldest first, within what is left of this round.
    void answerWaiting(const std::optional<InboundAccount> &settings);
    void notice(const QString &text);

    const JobContext &m_context;
    QSqlDatabase m_db;
    InboundSpool m_spool;
    InboundMarks m_marks; // what the file in place is; its counter rises with the tick's first store
    DataFileIdentity::Id m_placed; // the file in place at the tick's start, as the spool names it
    bool m_answersHeld = false; // the spool names messages stored this tick: none is answered this tick
    bool m_stopped = false; // a stop came between the batches of a long list, or while one was read
    int m_answersLeft;
    bool m_gatewayDown = false; // a reply could not reach the gateway: no more replies this round
    bool m_roundOver = false;   // a reply's fate is unknown: the round ends
    QSet<QString> m_tried; // marks this round has seen: one try per round
    qint64 m_longestWriteMs = 0;
    SharingSchedule *m_sharing = nullptr;
    bool m_bigCache = false; // the connection's page cache made large for a long list
    // Prepared once a tick: a long list runs them for every message.
    QSqlQuery m_insertRow, m_insertMark;
    // Of the last whole unread list before this tick's, by lastListedKey: how many
    // of each may still be taken as listed again.
    QHash<QByteArray, int> m_repeatsLeft;
    bool m_lastListedAny = false;
    QSet<QByteArray> m_repeatsQuiet; // repeats this list holds as the last one did: decided, not said
    QList<InboundKnown::Listed> m_sayRepeat; // taken as listed again with another date: to be said

};

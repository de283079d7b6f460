#pragma once

#include "core/db/datafileidentity.h"

#include "core/net/gatewayprotocol.h"
#include "core/platform/prompt.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

// Pellora's own records in data.mdb (table PelloraJournal): what it has stored,
// sent or is sending, so that no tick and no restart does a thing twice. A row
// is a kind, the thing it is about (`ref`), the day it counts for, a state and
// the moment it was written.
class HeldPackageIds;
class SendJournal;
class NoticeThrottle;
class Clock;
class ServiceJournal
{
public:
    // Kinds of rows.
    // A message stored by the version before (ref: the account and the service's id;
    // for one without an id: the account, the service's date, the sender and a hash
    // of the text; state: its int_msgbox row id). No longer written: taken over once
    // into InboundKnown, which knows what is stored now.
    static inline const QString InboundMessage = QStringLiteral("inbound");
    // Where the account's polls stand (InboundRecovery; ref: the account).
    static inline const QString InboundRecovery = QStringLiteral("inbound-state");
    // Rows of the version before, read once and then replaced by InboundRecovery.
    static inline const QString InboundPollBefore = QStringLiteral("inbound-poll");
    static inline const QString InboundNewestBefore = QStringLiteral("inbound-newest");
    static inline const QString InboundRecoveryTryBefore = QStringLiteral("inbound-recovery");
    // A spooled message stored (ref: its name, the poll's moment and its place from
    // the spool's end): while the spool is there, not stored again from it.
    static inline const QString InboundSpooled = QStringLiteral("inbound-spooled");
    // A listed message that could not be read, kept raw in a file and said (ref: the
    // account and a hash of its text): kept and said once however often it is listed.
    static inline const QString InboundUnreadable = QStringLiteral("inbound-unreadable");
    // A stored message that awaits its answer (ref: the int_msgbox row id). State
    // "waiting" until its answer is decided ("held" while the service is switched
    // off); "posting" while its reply is on the way, so a run that ends there leaves
    // a reply whose fate nobody knows.
    static inline const QString ReplyDue = QStringLiteral("reply-due");
    // What a stored message that may be answered is to the service (ref: its
    // int_msgbox row id; state: InboundPoll::messageName, the account and the
    // message's identity), so the send journal knows a reply by the message it
    // answers, whatever becomes of the row.
    static inline const QString InboundIdentity = QStringLiteral("inbound-identity");
    // The send journal found this file older than its sends (a backup from before
    // them restored; ref: empty): the inbound side takes it as an older copy, as
    // if the marks said so, whatever became of them; gone once taken in.
    static inline const QString FileOlderThanSends = QStringLiteral("file-older");
    // The journal's newest send went from another data file than the one in place
    // (another PC's, or a copy of this one that went on elsewhere; ref: that send's
    // token): the inbound side takes it as another file. State empty until taken
    // in, then "taken", so the same journal never says it twice.
    static inline const QString FileOtherThanSends = QStringLiteral("file-other");
    // Its states besides "posting": waiting for its answer; held while the service is off.
    static inline const QString ReplyWaiting = QStringLiteral("waiting");
    static inline const QString ReplyHeld = QStringLiteral("held");
    // Waiting when an older copy or another file was found, with no send journal
    // to tell whether it was answered since: never answered, said once.
    static inline const QString ReplyInDoubt = QStringLiteral("in-doubt");
    static inline const QString ReplyDeferredNotice = QStringLiteral("reply-deferred"); // ref: empty
    static inline const QString Reply = QStringLiteral("reply");               // ref: recipient number
    // An automatic reply the gateway refused (ref: its int_return row id; state: why).
    static inline const QString ReplyRefused = QStringLiteral("reply-refused");
    static inline const QString ReplyBoundNotice = QStringLiteral("reply-bound"); // ref: recipient number
    static inline const QString Greeting = QStringLiteral("greeting");        // ref: pass and contact id
    static inline const QString AgendaSkipped = QStringLiteral("agenda-skip"); // ref: Ajanda id
    static inline const QString AgendaSent = QStringLiteral("agenda");         // ref: Ajanda id
    // A send of an earlier version's journal line whose GidenMesaj row cannot be told
    // (several rows or lines share its moment, kind and text), said once (ref: its token).
    static inline const QString SendUnkeyed = QStringLiteral("send-unkeyed");
    // A notice said today about a refused send: ref the sender and the kind of refusal.
    static inline const QString RefusedNotice = QStringLiteral("send-refused");
    // A notice said today about an empty greeting template (ref: the pass).
    static inline const QString EmptyTemplateNotice = QStringLiteral("greeting-empty");
    // A notice said about replies left unanswered while the service was off (ref: empty).
    static inline const QString UnansweredNotice = QStringLiteral("reply-unanswered");

    explicit ServiceJournal(QSqlDatabase db) : m_db(std::move(db)) {}

    // Makes the table (and its index), and InboundKnown, when the file lacks them, as a file restored
    // from an older backup does.
    bool ensure(QString *error = nullptr);

    // Whether a row of `kind` about `ref` exists (any day, any state).
    std::optional<bool> has(const QString &kind, const QString &ref, QString *error = nullptr) const;
    // Whether a row of `kind` about `ref` in `state` exists.
    std::optional<bool> hasState(const QString &kind, const QString &ref, const QString &state,
                                 QString *error = nullptr) const;
    // Rows of `kind` about `ref` for `day`.
    std::optional<int> count(const QString &kind, const QString &ref, const QDate &day, QString *error = nullptr) const;
    bool add(const QString &kind, const QString &ref, const QDate &day, const QString &state, const QDateTime &moment,
             QString *error = nullptr);
    // Sets the state of the rows of `kind` about `ref` (none: nothing changes).
    bool setState(const QString &kind, const QString &ref, const QString &state, QString *error = nullptr);
    // Removes the rows of `kind` about `ref`.
    bool remove(const QString &kind, const QString &ref, QString *error = nullptr);
    // Removes every row of `kind`.
    bool removeKind(const QString &kind, QString *error = nullptr);
    // Adds the row unless one of `kind` about `ref` exists for `day`: true when it added it.
    std::optional<bool> addOncePerDay(const QString &kind, const QString &ref, const QDate &day,
                                      const QDateTime &moment, QString *error = nullptr);

private:
    QSqlDatabase m_db;
};

// Says each send that a run left unsettled (killed, or its reply could not be
// recorded) as one notice naming its kind, numbers and moment, once: its trace goes,
// its GidenMesaj row stays with its empty package id, so the report page lists it;
// the journal rows of those sends are settled as of unknown outcome, so nothing of
// them is sent again. A send whose token is in `held` is no such send: its package
// id is held, to be written into its row. false with the reason when the records
// cannot be read.
bool ReportUnsettledSends(const QSqlDatabase &db, Prompt &prompt, const QSet<QString> &held = {},
                          QString *error = nullptr);
// Before that: the package ids an earlier run held (what `held` read from its file,
// a damaged file said) are written into their own sends' rows, or kept in the
// journal when a restore took their sends away, and said. false while some id is
// still held (the data file cannot take it now).
bool WriteHeldPackageIds(const QSqlDatabase &db, HeldPackageIds &held, Prompt &prompt, QString *error = nullptr);
// Before both: what the send journal beside data.mdb says went, and the data
// file does not hold (a backup from before it was restored), is made good there
// (SendJournal::restoreInto; the sends of `held` tokens are left to their held
// ids) and said once. false with the reason when it cannot be.
// A `stop` heard before every send is made good: what is made good is said, and
// false (the rest at the next start).
bool RestoreSentSends(const QSqlDatabase &db, SendJournal &journal, const QSet<QString> &held, Prompt &prompt,
                      QString *error = nullptr, const QString &dataFolder = {},
                      const std::function<bool()> &stop = {});
// That the journal cannot be read (SendJournal::unreadableText), in notices.log at
// most once an hour while it lasts; true when said now.
// What another data file in place may be, in words (DataFileIdentity).
QString OtherFileText(const DataFileIdentity::Id &file);
bool SayUnreadableSendJournal(const SendJournal &journal, NoticeThrottle &throttle, Prompt &prompt,
                              const Clock &clock);

// Why a send was refused, in the notice's words, and the kind of refusal (the
// journal's key for saying it once a day): the request could not be made, it
// never left, or the gateway's code.
QString RefusalReason(const GatewayProtocol::SendResult &result);
QString RefusalKind(const GatewayProtocol::SendResult &result);

// The box a job shows when it sent but cannot record it (title "Textoria - Uyarı");
// the program ends once it is closed.
extern const QString RecordFailedTitle;
extern const QString RecordFailedText;

// "?,?,?": the bound values of an IN list of n.
QString SqlMarks(qsizetype n);

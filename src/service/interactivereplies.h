#pragma once

#include "core/text/placeholderexpansion.h"
#include "service/serviceoptions.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

class JobContext;

// The two reply modes of the interactive service, for messages the poll has just
// stored: one fixed reply (TekMesajGonder) or keyword rules (PrmMesajGonder).
// Each reply is one gateway request with one message, to the last ten characters
// of the sender's number (only when those are a mobile number and nothing but a
// trunk or country prefix stands before them: replyNumber), carried as written (characters XML cannot carry left
// out, a carriage return as a character reference). Before the request leaves, its
// GidenMesaj row ("Interaktif SMS", without package id), its int_return row (linked
// to the stored row) and its trace (SendTrace::ServiceTable) are written with the
// text exactly as it went out. A reply the gateway took gets its package id; a
// refused one keeps both rows (no package id), is marked refused for the inbox
// (ServiceJournal::ReplyRefused) and never goes again; one that never left loses
// both rows and waits; one of unknown outcome keeps them, is said, and
// never goes again. A refusal is said once a day for each kind. What a user should
// know goes to the notices.
//
// A reply counts against RepliesPerNumberPerDay (pellora.ini) from the moment
// it is posted, so two automatic responders cannot answer each other for ever;
// past the bound, messages stay stored without an answer and one notice per
// number and day says so. A request that never left (the gateway could not be
// reached) does not count.
//
// The stored row's reply-due mark (ServiceJournal::ReplyDue) follows the reply:
// "posting" while it is on the way, removed in the transaction that records a
// reply the gateway took, "waiting" again when the request never left.
class InteractiveReplies
{
public:
    // What became of a message's answer.
    enum class Outcome {
        Answered,    // the gateway took the reply
        None,        // no reply is due, or it can never go (refused, too long, bound reached)
        Unknown,     // the reply may have gone (SendOutcome::Unknown): never again; the round ends
        Later,       // nothing went out, but it may still: the message keeps waiting
        GatewayDown, // nothing went out: the gateway could not be reached; the message keeps waiting
    };

    struct Received {
        qint64 rowId = 0; // the int_msgbox row the poll stored for the message
        QString gsmno;    // as the service gave it
        QString text;     // as received
    };

    static inline const QString SendType = QStringLiteral("Interaktif SMS");
    // The kind of send in the notice of a send whose outcome is unknown.
    static inline const QString TraceKind = QStringLiteral("Otomatik cevap");

    InteractiveReplies(const JobContext &context, QSqlDatabase db);

    // Answers with `fixedReply` as it stands (placeholders are not expanded).
    Outcome TekMesajGonder(const Received &message, const QString &fixedReply);
    // Answers by the rule of the message's first word (or the "noprm" rule).
    Outcome PrmMesajGonder(const Received &message);

    // The number a reply to `sender` goes to: its last ten characters when they
    // are a mobile number (CheckGsmNo) with nothing but "0", "90", "+90" or "0090"
    // before them; "" otherwise (no reply).
    static QString replyNumber(const QString &sender);

    // The keyword rule's reply for a message; nullopt when it gets none.
    std::optional<QString> keywordReply(const Received &message);

private:
    Outcome send(const Received &message, const QString &replyText);
    std::optional<QString> searchColumn(const QString &field);
    const Placeholders::ContactFieldSchema *schema();
    void notice(const QString &text);

    const JobContext &m_context;
    QSqlDatabase m_db;
    ServiceOptions m_options;
    std::optional<Placeholders::ContactFieldSchema> m_schema;
};

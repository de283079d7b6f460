#pragma once

#include "core/net/httptransport.h"
#include "core/net/sendoutcome.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class BufferPool;
class QXmlStreamWriter;
struct ProviderSettings;

// The request documents of the provider's SMS gateway, shared by the gateway
// client, the sending pages, the report page and Pellora.
//
// Every document is one line: no declaration, nothing between the elements,
// element names and order exactly as the gateway expects. Values go through an
// XML writer, so "&", "<", ">" and '"' arrive escaped instead of breaking the
// document; message texts are still cleaned by the callers where they should be.
// A carriage return goes as a character reference, so it arrives as written. A
// document whose writer met a character XML cannot carry is not made: its
// function returns "" (a message list *ok false), and nothing is sent.
namespace GatewayProtocol {

enum Action {
    BulkSms = 0,
    SendSms = 1,
    AccountInfo = 4,
    UndeliveredStatus = 9,
    PackageStatus = 11,
    NumberHistory = 14,
    MessageText = 15,
    DateRangeStatus = 17,
    BulkLongSms = 40,
    SendLongSms = 41,
};

// The texts beyond which a message counts as long.
inline constexpr int ShortTextLimit = 160;

struct Message
{
    QString text;
    QString number;
};

// <name>value</name> with every carriage return written as "&#13;"; false, with
// nothing written, when the value holds a character XML cannot carry.
bool writeTextElement(QXmlStreamWriter &w, const QString &name, const QString &value);

// The <Message> elements of `messages`, assembled in a slot of the request
// buffer pool. Empty with *ok = false when the pool refuses (full, overflow).
QString messageList(BufferPool &pool, const QList<Message> &messages, bool *ok = nullptr);
// The same for `count` rows handed out one by one, so a caller's own rows need
// not be copied into a list first.
QString messageList(BufferPool &pool, qsizetype count, const std::function<Message(qsizetype)> &rowAt,
                    bool *ok = nullptr);

// Actions 1 and 41 around an already built message list.
QString sendDocument(int action, const QString &userName, const QString &password,
                     const QString &messageListXml, const QString &originator, const QString &sDate);
// Actions 0 and 40: one text to a number list ("n1,n2,").
QString bulkDocument(int action, const QString &userName, const QString &password, const QString &text,
                     const QString &numberListText, const QString &originator, const QString &sDate);
// The same two kinds written straight as the UTF-8 bytes that are posted, the
// rows handed out one by one: every text is held once, in the document, and
// nothing else as long grows with the list. `rowAt` / `numberAt` fill in row i
// and return false to stop, and then nothing is made. Empty when a value holds
// a character the request cannot carry.
QByteArray sendDocumentUtf8(int action, const QString &userName, const QString &password, qsizetype count,
                            const std::function<bool(qsizetype, Message *)> &rowAt, const QString &originator,
                            const QString &sDate);
QByteArray bulkDocumentUtf8(int action, const QString &userName, const QString &password, const QString &text,
                            qsizetype count, const std::function<bool(qsizetype, QString *)> &numberAt,
                            const QString &originator, const QString &sDate);
QString accountInfoDocument(const QString &userName, const QString &password);
// Actions 11 and 9.
QString packageStatusDocument(int action, const QString &userName, const QString &password,
                              const QString &msgId);
QString dateRangeStatusDocument(const QString &userName, const QString &password, const QString &fDate,
                                const QString &lDate);
QString numberHistoryDocument(const QString &userName, const QString &password, const QString &gsmNo,
                              const QString &fDate, const QString &lDate);
QString messageTextDocument(const QString &userName, const QString &password, const QString &gsmNo,
                            const QString &msgId);

// The package id of an accepted send ("ID", one separator, the id): from the
// fourth character on, trimmed of blanks.
QString packageIdFromReply(const QString &reply);

// The reply bound of an action (HttpReplyLimits): the small one for account
// information, the large one for the rest (reports above all).
HttpReplyLimits replyLimits(int action);

// Posts a document to an address and returns the reply body as text whatever its
// HTTP status, or "-1" when no reply came (refused, timed out, TLS, a reply over
// `limits`, ...). `delivered`, when given, tells a reply that reads "-1" from no
// reply at all; `failure`, when given, gets the transport's outcome without the
// body (why no reply came: HttpResult::error, certificateRejected).
QString postDocument(const QUrl &url, const QString &document, const ProviderSettings &settings,
                     bool *delivered = nullptr, const HttpReplyLimits &limits = {}, HttpResult *failure = nullptr);

// The reply text (as postDocument gives it) and what it means for a send request
// (SendOutcome, core/net/sendoutcome.h).
struct SendResult {
    QString reply = QStringLiteral("-1");
    SendOutcome outcome = SendOutcome::Refused;
    bool delivered = false;   // a reply came (whatever it says)
    bool requestSent = false; // the request was handed to the connection
    bool built = true;        // false: the request could not be made; nothing left
    int httpStatus = 0;       // the reply's HTTP status; 0 without a reply
    QString httpReason;       // its words ("Payload Too Large")
    // HttpResult::certificateText when the provider's certificate could not be
    // verified (nothing left); empty otherwise.
    QString certificateFailure;
    // Ended before an answer came (HttpResult::stopped); `requestSent` says
    // whether it may have gone.
    bool stopped = false;
};
// Whether the provider turned the request away with an HTTP 4xx status.
bool isHttpRefusal(const SendResult &result);
// Posts a send request; an empty document (one that could not be made) is not posted.
SendResult postSendDocument(const QUrl &url, const QString &document, const ProviderSettings &settings);
// The same for a document already in UTF-8 (a long one is not held twice).
SendResult postSendDocument(const QUrl &url, const QByteArray &utf8Document, const ProviderSettings &settings);

} // namespace GatewayProtocol

// Posts a complete send request document to Textoria's gateway address: the
// reply text, or "-1"; *sent, when given, also tells what became of the request.
QString PostToGateway(const ProviderSettings &settings, const QString &document,
                      GatewayProtocol::SendResult *sent = nullptr);
QString PostToGateway(const ProviderSettings &settings, const QByteArray &utf8Document,
                      GatewayProtocol::SendResult *sent = nullptr);

#pragma once

#include "core/net/providersettings.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The provider's inbound-message service: lists of the SMS that people sent to
// the account's interactive number. Its account is not the gateway login.
class InboundService
{
public:
    static inline const QString UnreadList = QStringLiteral("REC UNREAD");
    static inline const QString ReadList = QStringLiteral("REC READ");

    struct Reply
    {
        bool delivered = false; // false: no reply at all
        int status = 0;         // the HTTP status when delivered
        QString text;
        // Without a reply: whether the request left (the service may have acted on it).
        bool requestSent = false;

        bool succeeded() const { return delivered && status >= 200 && status < 300; }
    };

    explicit InboundService(const ProviderSettings &settings);

    // "" when a value holds a character XML cannot carry; such a list is not asked for.
    static QString listDocument(const QString &userName, const QString &password, const QString &list);
    Reply requestList(const QString &userName, const QString &password, const QString &list) const;

private:
    ProviderSettings m_settings;
};

// A reply of the inbound service, read in the service's order: "err..." first,
// then exactly "ok 08", else an XML document of messages.
struct InboundMessageList
{
    enum class Kind { Refused, NothingToFetch, Messages };
    struct Message
    {
        QString gsmno;
        QString msgbody;
        QString id; // the service's own id of the message; empty when it gave none
        QString date; // when it arrived, as the service wrote it in the message's <date>; may be empty
    };

    Kind kind = Kind::Messages;
    // For Kind::Messages: whether the whole list was read. Characters XML 1.0 cannot
    // carry (raw or as references) are read as U+FFFD; a list that is still not
    // well-formed is read one <message> element at a time when it is whole
    // otherwise, and the elements that cannot be read are kept in `unreadable`.
    bool wellFormed = false;
    QStringList unreadable; // the text of each <message> element that could not be read
    // One per msgbody, in document order. When every msgbody stands in a <message>
    // element, its gsmno and id are the ones of that element (empty when it has
    // none); otherwise the i-th msgbody goes with the i-th gsmno of the document.
    QList<Message> messages;
    // The read was stopped part-way (parse's `stop`): nothing of it is read.
    bool stopped = false;

    // A document with a DTD is not read (nothing is stored from it). Read through
    // OutsideXml: deep nesting and over-long texts are refused too. A long list is
    // read in steps of some 50 ms, `stop` asked between them.
    static InboundMessageList parse(const QString &reply, const std::function<bool()> &stop = {});
};

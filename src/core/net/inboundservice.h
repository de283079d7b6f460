#pragma once

#include "core/net/providersettings.h"

#include <QList>
#include <QString>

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
        QString text;
    };

    explicit InboundService(const ProviderSettings &settings);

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
    };

    Kind kind = Kind::Messages;
    bool wellFormed = false; // for Kind::Messages: whether the document parsed
    QList<Message> messages; // the i-th msgbody with the i-th gsmno (empty when missing)

    static InboundMessageList parse(const QString &reply);
};

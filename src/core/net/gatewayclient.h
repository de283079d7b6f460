#pragma once

#include "core/db/recordset.h"
#include "core/net/gatewayprotocol.h"
#include "core/net/providersettings.h"

#include <QString>
#include <QUrl>

class BufferPool;

// What Textoria's gateway client and Pellora's share: the message basket, the
// request documents, the post and the handling of the reply.
//
// Every request returns the gateway's reply text unchanged, or "-1" when no
// reply came; sendsms returns "-2" for an empty basket (nothing posted). Replies
// are the caller's to interpret. What the two clients make different is given
// by their Variant: the address they post to, how long a basket text may be,
// and whether a send that got no reply keeps the basket for another try.
//
// A basket that holds a text longer than 160 characters goes as the long-message
// action (41) with every text whole; otherwise as the plain send action (1). No
// text is ever cut.
class GatewayClient
{
public:
    static constexpr int MaxNumberLength = 20;

    struct Variant
    {
        QUrl address;             // where every request is posted
        int maxTextLength = 1000; // longest text the basket takes
        // true: the basket is emptied after every send that had something to
        // send; false: only after a request that may have reached the gateway.
        bool emptyAfterEverySend = false;
    };

    GatewayClient(const ProviderSettings &settings, BufferPool &buffers, Variant variant);
    virtual ~GatewayClient() = default;

    void clearsmsbasket();
    // false, with the field's error text, when the text or the number is too
    // long; a refused pair leaves nothing in the basket. The basket keeps the
    // text as XmlCarriableText gives it: what the request will carry.
    bool addtosmsbasket(const QString &MsgBody, const QString &gsmNo, QString *error = nullptr);
    QString sendsms(const QString &UserName, const QString &Password, const QString &Originator,
                    const QString &SDate);
    // The same, with what became of the request (SendOutcome): an empty basket and a
    // request that could not be made (SendResult::built false) are refused.
    GatewayProtocol::SendResult send(const QString &UserName, const QString &Password, const QString &Originator,
                                     const QString &SDate);

    // Account information (action 4) and the report requests (11, 9, 17).
    QString getinfo(const QString &UserName, const QString &Password);
    QString getmsgstatus(const QString &UserName, const QString &Password, const QString &MSGID);
    QString getmsgstatusundelivered(const QString &UserName, const QString &Password, const QString &MSGID);
    QString getmsgstatustodate(const QString &UserName, const QString &Password, const QString &FDate,
                               const QString &LDate);

    // Why the last account or report request got no reply (HttpResult::error):
    // the certificate text when the provider's certificate could not be
    // verified; empty when a reply came.
    const QString &lastFailure() const { return m_lastFailure; }
    bool lastCertificateRejected() const { return m_lastCertificateRejected; }

    const RecordSet &SmsBasket() const { return m_basket; }
    // The action sendsms would use now: 41 when any text is long, else 1.
    virtual int sendAction() const;
    // The <Message> elements sendsms posts for the basket; *ok false when the
    // buffer pool refused.
    QString buildMessageList(bool *ok) const;

protected:
    // A pair went into the basket (after the basket took it).
    virtual void added(const QString &text) { Q_UNUSED(text) }
    // The basket was emptied.
    virtual void cleared() {}

private:
    QString post(int action, const QString &document);

    ProviderSettings m_settings;
    BufferPool &m_buffers;
    Variant m_variant;
    RecordSet m_basket;
    bool m_hasLongText = false;
    QString m_lastFailure;
    bool m_lastCertificateRejected = false;
};

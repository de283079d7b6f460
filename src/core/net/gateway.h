#pragma once

#include "core/net/providersettings.h"
#include "core/db/recordset.h"

#include <QObject>
#include <QString>

// Textoria's client of the provider's SMS gateway: the account-information
// request, the message basket with its send request, and the report requests.
//
// Every request returns the gateway's reply text unchanged, or "-1" when no
// reply came; sendsms returns "-2" for an empty basket. Replies are the caller's
// to interpret. Each holder creates its own object.
//
// Long texts: the basket's kind (pMsgType) follows the gateway's order-dependent
// rule, under which a short text after a long one would have every text cut to
// 160 characters. Such a basket is sent as the long-message action instead, with
// every text whole: no text is ever cut silently.
class Gateway
{
    Q_GADGET
    Q_PROPERTY(qint16 pMsgType READ pMsgType WRITE setPMsgType)

public:
    static constexpr int MaxTextLength = 1000;
    static constexpr int MaxNumberLength = 20;

    Gateway();
    explicit Gateway(const ProviderSettings &settings);

    // 0: no long text added; 1: a long text and no short one after it; 2: a
    // short text came after a long one (stays until the basket is cleared).
    qint16 pMsgType() const { return m_msgType; }
    void setPMsgType(qint16 kind) { m_msgType = kind; }

    QString getinfo(const QString &UserName, const QString &Password);
    void clearsmsbasket();
    // false, with the field's error text, when the text or the number is too long.
    bool addtosmsbasket(const QString &MsgBody, const QString &gsmNo, QString *error = nullptr);
    QString sendsms(const QString &UserName, const QString &Password, const QString &Originator,
                    const QString &SDate);
    QString getmsgstatus(const QString &UserName, const QString &Password, const QString &MSGID);
    QString getmsgstatusundelivered(const QString &UserName, const QString &Password, const QString &MSGID);
    QString getmsgstatustodate(const QString &UserName, const QString &Password, const QString &FDate,
                               const QString &LDate);

    const RecordSet &SmsBasket() const { return m_basket; }
    // The action sendsms would use now: 41 when any text must go whole, else 1.
    int sendAction() const;
    // The <Message> elements sendsms posts for the basket; *ok false when the
    // buffer pool refused.
    QString buildMessageList(bool *ok) const;

private:
    void InitBasket();
    QString post(const QString &document, bool *delivered = nullptr) const;

    ProviderSettings m_settings;
    RecordSet m_basket;
    qint16 m_msgType = 0;
    bool m_hasLongText = false;
};

#pragma once

#include "core/net/providersettings.h"
#include "core/db/recordset.h"
#include "core/net/gatewayprotocol.h"

#include <QString>

namespace Pellora {

// The service's client of the provider's SMS gateway.
//
// It shares the request documents and the transport with Textoria's client and
// differs from it where the service needs it: it posts to the service's gateway
// address, a basket text holds at most 160 characters, every basket goes as the
// plain send action (1), and no text is ever cut.
//
// sendsms empties the basket whatever happens once it had something to send, a
// request that got no reply ("-1") included: the basket is shared by every job
// of the run, and pairs left behind would go out again with another job's
// request, to recipients that job never chose.
class Gateway
{
public:
    static constexpr int MaxTextLength = 160;
    static constexpr int MaxNumberLength = 20;

    explicit Gateway(ProviderSettings settings = providerSettings());

    void clearsmsbasket();
    // false, with the reason, when the text or the number is too long; a refused
    // pair leaves nothing in the basket.
    bool addtosmsbasket(const QString &MsgBody, const QString &GSMNo, QString *error = nullptr);
    // The gateway's reply text unchanged, "-2" for an empty basket (nothing posted),
    // "-1" when no reply came.
    QString sendsms(const QString &UserName, const QString &Password, const QString &Originator,
                    const QString &SDate);
    // The same, with what became of the request: taken, not taken (nothing left, or
    // the gateway said no; also for an empty basket) or unknown (sent, no reply).
    GatewayProtocol::SendResult send(const QString &UserName, const QString &Password, const QString &Originator,
                                     const QString &SDate);

    // Account information (action 4) and the report requests (11, 9, 17): the reply text or "-1".
    QString getinfo(const QString &UserName, const QString &Password);
    QString getmsgstatus(const QString &UserName, const QString &Password, const QString &MSGID);
    QString getmsgstatusundelivered(const QString &UserName, const QString &Password, const QString &MSGID);
    QString getmsgstatustodate(const QString &UserName, const QString &Password, const QString &FDate,
                               const QString &LDate);

    static QString about();

    const RecordSet &SmsBasket() const { return m_basket; }

private:
    void InitBasket();
    QString post(const QString &document) const;

    ProviderSettings m_settings;
    RecordSet m_basket;
};

} // namespace Pellora

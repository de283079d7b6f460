#pragma once

#include "provider-sim/simservice.h"

#include <QMap>

// The inbound-message service: an account's unread and read messages.
class SimInbound : public SimService
{
public:
    using InboundAccount = ProviderSimulator::InboundAccount;
    using InboundMessage = ProviderSimulator::InboundMessage;

    using SimService::SimService;

    QString name() const override { return QStringLiteral("inbound"); }
    QStringList paths() const override { return {QStringLiteral("/xmlapi.aspx")}; }
    Reply handle(const SimRequest &request, LogEntry &entry) override;
    // A switch names a list by its action: UnreadAction for "REC UNREAD", ReadAction for "REC READ".
    static constexpr int UnreadAction = 0;
    static constexpr int ReadAction = 1;
    int action(const LogEntry &entry) const override;
    void clearState() override;
    void loadFixtures() override;
    QJsonObject savedState() const override;
    QStringList recordKeys() const override;
    QJsonValue savedRecord(const QString &key) const override;
    void restoreState(const QJsonObject &state) override;
    std::optional<Reply> control(const QString &path, QHttpServerRequest::Method method, const QJsonObject &in) override;

    void setAccount(const QString &user, const QString &password);
    void queue(const QString &user, const QString &gsmno, const QString &msgbody);
    // Listed messages stay unread, so every poll lists them again.
    void setKeepUnread(bool on) { m_keepUnread = on; }
    // Every SMS the gateway takes for `number` comes back as a message from it to
    // the account `user` (an automatic responder on the other side).
    void setEcho(const QString &number, const QString &user) { m_echo.insert(number, user); }
    void gatewayTook(const QString &number, const QString &text);

private:
    QMap<QString, InboundAccount> m_accounts;
    QMap<QString, QString> m_echo;
    QJsonObject m_otherAccounts; // from the state file, of accounts not held: written back as read
    bool m_keepUnread = false;
    int m_nextId = 7001;
};

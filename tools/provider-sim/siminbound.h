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
    void clearState() override;
    void loadFixtures() override;
    std::optional<Reply> control(const QString &path, QHttpServerRequest::Method method, const QJsonObject &in) override;

    void setAccount(const QString &user, const QString &password) { m_accounts[user].password = password; }
    void queue(const QString &user, const QString &gsmno, const QString &msgbody);

private:
    QMap<QString, InboundAccount> m_accounts;
    int m_nextId = 7001;
};

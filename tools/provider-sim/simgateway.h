#pragma once

#include "provider-sim/simservice.h"

#include <QMap>

// The SMS gateway (Textoria's secure address and Pellora's): accounts, packages
// and delivery reports.
class SimGateway : public SimService
{
public:
    using GatewayAccount = ProviderSimulator::GatewayAccount;
    using Package = ProviderSimulator::Package;
    using SentMessage = ProviderSimulator::SentMessage;

    using SimService::SimService;

    static constexpr int MaxGeneratedPackage = 1000000;

    QString name() const override { return QStringLiteral("gateway"); }
    QStringList paths() const override { return {QStringLiteral("/sms/com.vantrel"), QStringLiteral("/com.vantrel")}; }
    Reply handle(const SimRequest &request, LogEntry &entry) override;
    void clearState() override;
    void loadFixtures() override;
    QJsonObject savedState() const override;
    QStringList recordKeys() const override;
    QJsonValue savedRecord(const QString &key) const override;
    void restoreState(const QJsonObject &state) override;
    std::optional<Reply> control(const QString &path, QHttpServerRequest::Method method, const QJsonObject &in) override;

    QStringList switchKinds() const override;
    void applySwitch(const ProviderSimulator::Switch &s, Reply &reply) override;

    // A package of `count` messages of `text` to the numbers counting up from
    // `firstNumber` (ten digits), sent by `userName` at `sent`; its new id.
    // Delivery statuses follow the numbers' last digits, as for every package.
    QString generatePackage(const QString &userName, const QDateTime &sent, int count, const QString &firstNumber,
                            const QString &text);

    void setAccount(const GatewayAccount &account) { m_accounts.insert(account.userName, account); }
    const GatewayAccount *account(const QString &userName) const;
    bool setStatus(const QString &packageId, const QString &number, int status);
    const Package *package(const QString &id) const;
    int deliveryStatus(const Package &p, const QString &number) const;

private:
    QString statusLines(const Package &p, bool undeliveredOnly) const;

    QMap<QString, GatewayAccount> m_accounts;
    QMap<QString, Package> m_packages;
    QJsonObject m_otherCredit; // from the state file, of accounts not held: written back as read
    int m_nextPackage = 100101;
};

#pragma once

#include "provider-sim/simservice.h"

#include <QHash>

// The configuration service: a client code's branding (action 0) and the version
// it should run (action 3).
class SimConfig : public SimService
{
public:
    using ConfigEntry = ProviderSimulator::ConfigEntry;

    using SimService::SimService;

    QString name() const override { return QStringLiteral("config"); }
    QStringList paths() const override { return {QStringLiteral("/getClientConfig.asp")}; }
    Reply handle(const SimRequest &request, LogEntry &entry) override;
    void clearState() override { m_config.clear(); }
    void loadFixtures() override;
    std::optional<Reply> control(const QString &path, QHttpServerRequest::Method method, const QJsonObject &in) override;

    void setEntry(const QString &company, const ConfigEntry &entry) { m_config.insert(company, entry); }
    // Every client code's version reply becomes the version its branding names.
    void answerCurrentVersions();

private:
    QHash<QString, ConfigEntry> m_config;
};

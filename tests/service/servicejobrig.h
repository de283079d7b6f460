#pragma once

// What a test of one of Pellora's jobs needs: a fresh data.mdb, the simulated
// provider on loopback, a fake clock, scripted notices, file secrets, the
// configuration of a logged-in account and the run's gateway object.

#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "core/platform/secretstore.h"
#include "core/text/bufferpool.h"
#include "core/text/sharedprocs.h"
#include "provider-sim/providersimulator.h"
#include "service/servicegateway.h"
#include "service/servicejobs.h"
#include "support/testdatabase.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

struct SentSms {
    QString number;
    QString text;
    bool operator==(const SentSms &o) const { return number == o.number && text == o.text; }
};
inline QDebug operator<<(QDebug d, const SentSms &s)
{
    return d << s.number << s.text;
}

class ServiceJobRig
{
public:
    static inline const QString GatewayUser = QStringLiteral("ali");
    static inline const QString GatewayCompany = QStringLiteral("K7");
    static inline const QString GatewayPassword = QStringLiteral("gizli");

    ServiceJobRig()
        : clock(QDateTime(QDate(2026, 3, 2), QTime(9, 0))),
          secrets(db.folder(), SecretStore::Backend::File),
          config{GatewayUser, GatewayPassword, GatewayCompany}
    {
        sim.clearState();
        ok = db.isValid() && sim.start(0);
        provider = ProviderSettings::forBaseUrl(sim.baseUrl());
        provider.timeoutMs = 3000;
        sim.setGatewayAccount({GatewayUser + QLatin1Char('-') + GatewayCompany, GatewayPassword, 100000, {QString()}, false});
        gateway = std::make_unique<Pellora::Gateway>(provider, buffers);
        context = std::make_unique<JobContext>(
            config, [this]() -> Pellora::Gateway & { return *gateway; }, clock, prompt, secrets, provider,
            [this] { ++endRequests; });
    }

    // Every SMS the gateway was asked to send, in order.
    QList<SentSms> sentSms() const
    {
        QList<SentSms> out;
        for (const auto &e : sim.log()) {
            if (e.service != QLatin1String("gateway"))
                continue;
            for (const auto &m : e.parsed.value(QStringLiteral("messages")).toArray()) {
                const QJsonObject o = m.toObject();
                out.append({o.value(QStringLiteral("number")).toString(), o.value(QStringLiteral("text")).toString()});
            }
        }
        return out;
    }
    int requests(const QString &service) const
    {
        int n = 0;
        for (const auto &e : sim.log())
            n += e.service == service ? 1 : 0;
        return n;
    }
    QList<Sql::Row> rows(const QString &sql, const QVariantList &binds = {}) const
    {
        return Sql::rows(Db::DbConnection(), sql, binds).value_or(QList<Sql::Row>{{QStringLiteral("<unreadable>")}});
    }

    TestDatabase db;
    ProviderSimulator sim;
    FakeClock clock;
    ScriptedPrompt prompt;
    SecretStore secrets;
    ServiceConfig config;
    ProviderSettings provider;
    BufferPool buffers;
    std::unique_ptr<Pellora::Gateway> gateway;
    std::unique_ptr<JobContext> context;
    int endRequests = 0;
    bool ok = false;
};

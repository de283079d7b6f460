#pragma once

// What a test of one of Pellora's jobs needs: a fresh data.mdb, the simulated
// provider on loopback, a fake clock, scripted notices, file secrets, the
// configuration of a logged-in account, the data folder's files and the run's
// gateway object; and the runs that the jobs' tests share.

#include "core/db/database.h"
#include "core/db/heldpackageids.h"
#include "core/db/sendtrace.h"
#include "core/net/gatewayprotocol.h"
#include "service/noticethrottle.h"
#include "core/db/sqlutil.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "core/platform/secretstore.h"
#include "core/text/bufferpool.h"
#include "core/text/sharedprocs.h"
#include "provider-sim/providersimulator.h"
#include "service/servicefiles.h"
#include "service/servicegateway.h"
#include "service/servicejobs.h"
#include "support/simulatedprovider.h"
#include "support/testdatabase.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <functional>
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
    static inline const QString InboundUser = QStringLiteral("gelen");
    static inline const QString InboundPassword = QStringLiteral("gelen123");

    ~ServiceJobRig() { sim.followClock({}); }

    ServiceJobRig()
        : clock(QDateTime(QDate(2026, 3, 2), QTime(9, 0))),
          secrets(db.folder(), SecretStore::Backend::File),
          config{GatewayUser, GatewayPassword, GatewayCompany}, files{db.folder()}
    {
        sim.clearState();
        sim.followClock([this] { return clock.now(); }); // the provider's clock agrees with the PC's
        ok = db.isValid() && sim.start(0);
        provider = SimulatedProvider::settings(sim, 3000);
        sim.setGatewayAccount({GatewayUser + QLatin1Char('-') + GatewayCompany, GatewayPassword, 100000, {QString()}, false});
        gateway = std::make_unique<Pellora::Gateway>(provider, buffers);
        context = std::make_unique<JobContext>(
            config, [this]() -> Pellora::Gateway & { return *gateway; }, clock, prompt, secrets, provider, files,
            [this] { ++endRequests; }, std::function<bool()>(), &throttle, &held);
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
    // The inbound account: known to the simulator, its password in the secret store.
    bool useInboundAccount()
    {
        sim.setInboundAccount(InboundUser, InboundPassword);
        return secrets.write(SecretStore::inboundKey(), InboundPassword);
    }
    // The one int_Settings row: service status, reply mode and fixed reply.
    static void setInboundSettings(const QString &status, const QString &dgType, const QString &fixedReply)
    {
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM int_Settings")));
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO int_Settings VALUES (?, ?, '', ?, ?)"),
                          {status, InboundUser, dgType, fixedReply}));
    }

    // The gateway's answers that a sending job must survive, with what three runs
    // leave: how many requests, sent-log rows (a send of unknown outcome has one
    // without package id), whether the job counts what it sent as sent (so it never
    // sends it again), and how many notices (a refusal is said once a day).
    static void gatewayOutcomes_data()
    {
        QTest::addColumn<QString>("kind"); // a gateway switch for every run, or "refused"
        QTest::addColumn<QString>("param");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("requests"); // over three runs
        QTest::addColumn<int>("logRows");
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<int>("notices");

        QTest::newRow("taken") << "reply" << "ID 4711" << 200 << 1 << 1 << true << 0;
        for (const char *code : {"01", "02", "03", "04", "05"})
            QTest::newRow(qPrintable(QStringLiteral("refused%1").arg(QLatin1String(code))))
                << "reply" << code << 200 << 3 << 0 << false << 1;
        QTest::newRow("connectionRefused") << "refused" << "" << 0 << 0 << 0 << false << 1;
        // Unknown: may have gone, so never again.
        QTest::newRow("html500") << "html500" << "" << 500 << 1 << 1 << true << 1;
        QTest::newRow("empty") << "empty" << "" << 200 << 1 << 1 << true << 1;
        QTest::newRow("garbage") << "reply" << "<b>Hata</b>" << 200 << 1 << 1 << true << 1;
        QTest::newRow("paddedCode") << "reply" << "01 " << 200 << 1 << 1 << true << 1;
        QTest::newRow("noAnswerInTime") << "delay" << "1500" << 200 << 1 << 1 << true << 1;
        QTest::newRow("cut") << "drop" << "" << 200 << 1 << 1 << true << 1;
    }
    // Three runs of `job`, `stepSecs` apart, against a gateway that answers every
    // request as the row of gatewayOutcomes_data says (with a short timeout); then
    // the requests, sent-log rows and notices that row expects.
    void runAgainstGatewayOutcome(int stepSecs, const std::function<void()> &job)
    {
        QFETCH(QString, kind);
        QFETCH(QString, param);
        QFETCH(int, status);
        QFETCH(int, requests);
        QFETCH(int, logRows);
        QFETCH(int, notices);
        provider.timeoutMs = 500;
        gateway = std::make_unique<Pellora::Gateway>(provider, buffers);
        if (kind == QLatin1String("refused"))
            sim.stopListening();
        for (int tick = 0; tick < 3; ++tick) {
            sim.clearSwitches();
            if (kind != QLatin1String("refused"))
                sim.addSwitch({QStringLiteral("gateway"), 1, kind, param, status, 1});
            job();
            clock.advanceSecs(stepSecs);
        }
        QCOMPARE(this->requests(QStringLiteral("gateway")), requests);
        QCOMPARE(this->rows(QStringLiteral("SELECT count(*) FROM GidenMesaj")).first().first().toInt(), logRows);
        // Only a package the gateway took has its id.
        QCOMPARE(this->rows(QStringLiteral("SELECT count(*) FROM GidenMesaj WHERE msgid = ''")).first().first().toInt(),
                 param.startsWith(QLatin1String("ID")) ? 0 : logRows);
        QCOMPARE(prompt.shown.size(), notices);
        QCOMPARE(endRequests, 0);
    }

    // A run of `job` whose gateway request is taken while the data file turns
    // read-only: the job says the package id it received and that it will be
    // written, and runs on; the id is held (not written while the file refuses it).
    // Then the file is writable again and the held id is written, as the service
    // does before its next job: the log row has its package id, the trace is settled.
    // `notices`: all the job says meanwhile, the package id's notice first (a job
    // that writes more after the send says its trouble too).
    void runWithFileReadOnlyAfterThePost(const std::function<void()> &job, int notices = 1)
    {
        sim.addSwitch({QStringLiteral("gateway"), 1, QStringLiteral("delay"), QStringLiteral("300"), 200, 1});
        QTimer::singleShot(100, [] { QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("PRAGMA query_only = 1"))); });
        job();
        QCOMPARE(sentSms().size(), 1);
        QCOMPARE(endRequests, 0);
        QCOMPARE(prompt.shown.size(), notices);
        const QString packageId = GatewayProtocol::packageIdFromReply(sim.log().constLast().replyBody);
        QVERIFY(!packageId.isEmpty());
        QVERIFY2(prompt.shown.first().text.contains(QStringLiteral("paket numarası ") + packageId)
                     && prompt.shown.first().text.contains(QStringLiteral("yazılabildiği anda yazılacak")),
                 qPrintable(prompt.shown.first().text));
        QCOMPARE(held.held().size(), 1);
        QVERIFY(held.writeHeld(Db::DbConnection()).written.isEmpty()); // still read-only
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("PRAGMA query_only = 0")));
        QCOMPARE(held.writeHeld(Db::DbConnection()).written.size(), 1);
        QVERIFY(held.isEmpty());
        QCOMPARE(rows(QStringLiteral("SELECT msgid FROM GidenMesaj")), QList<Sql::Row>({{packageId}}));
        QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM PelloraSend")).first().first().toInt(), 0);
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
    ServiceFiles files;
    ProviderSettings provider;
    BufferPool buffers;
    std::unique_ptr<Pellora::Gateway> gateway;
    std::unique_ptr<JobContext> context;
    NoticeThrottle throttle;
    HeldPackageIds held{HeldPackageIds::fileIn(db.folder(), SendTrace::ServiceTable)};
    int endRequests = 0;
    bool ok = false;
};

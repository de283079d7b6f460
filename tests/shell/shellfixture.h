#pragma once

#include "core/platform/offthread.h"
#include "core/platform/secretstore.h"
#include "provider-sim/providersimulator.h"
#include "standins/standincontext.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

// What the shell's tests share: the simulated provider on loopback, a fresh data
// folder per test, scripted prompts, a recording shell and a context over them.
struct ShellFixture : StandInContext {
    ProviderSimulator sim;
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<SecretStore> secrets;

    // Once per test program.
    bool start()
    {
        qputenv("TEXTORIA_SECRET_BACKEND", "file");
        if (!sim.start(0))
            return false;
        useProvider(sim.baseUrl(), 2000);
        return true;
    }

    // Before every test: everything back to a first start.
    bool fresh()
    {
        // Each test starts the program anew, also after one that ended it.
        OffThread::beginAnew();
        sim.reset();
        secrets.reset();
        db = std::make_unique<TestDatabase>();
        secrets = std::make_unique<SecretStore>(db->folder());
        reset();
        ctx.secrets = secrets.get();
        ctx.dataFolder = db->folder();
        return db->isValid();
    }

    // What a later run, or Pellora, finds in the secrets file (this run's copies aside).
    QString persistedSecret(const QString &key) const
    {
        QFile f(QDir(db->folder()).filePath(QStringLiteral("secrets.json")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object().value(key).toString();
    }

    void finish()
    {
        if (secrets)
            secrets->remove(SecretStore::gatewayKey());
        secrets.reset();
        db.reset();
    }
};

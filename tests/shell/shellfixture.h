#pragma once

#include "core/appstate.h"
#include "ui/appcontext.h"
#include "ui/pagestates.h"
#include "core/platform/prompt.h"
#include "core/net/providersettings.h"
#include "core/text/bufferpool.h"
#include "provider-sim/providersimulator.h"
#include "core/platform/secretstore.h"
#include "core/platform/shell.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

// What the shell's tests share: the simulated provider on loopback, a fresh data
// folder per test, scripted prompts, a recording shell and a context over them.
struct ShellFixture {
    ProviderSimulator sim;
    ProviderSettings settings;
    BufferPool buffers;
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<SecretStore> secrets;
    ScriptedPrompt prompt;
    RecordingShell shell;
    AppState state;
    PageStates pages;
    AppContext ctx;

    // Once per test program.
    bool start()
    {
        qputenv("TEXTORIA_SECRET_BACKEND", "file");
        if (!sim.start(0))
            return false;
        settings = ProviderSettings::forBaseUrl(sim.baseUrl());
        settings.timeoutMs = 2000;
        return true;
    }

    // Before every test: everything back to a first start.
    bool fresh()
    {
        sim.reset();
        secrets.reset();
        db = std::make_unique<TestDatabase>();
        secrets = std::make_unique<SecretStore>(db->folder());
        prompt.clear();
        shell.calls.clear();
        shell.result = true;
        pages = PageStates{};
        state = AppState{};
        ctx = AppContext{};
        ctx.state = &state;
        ctx.prompt = &prompt;
        ctx.shell = &shell;
        ctx.secrets = secrets.get();
        ctx.pages = &pages;
        ctx.provider = &settings;
        ctx.buffers = &buffers;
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

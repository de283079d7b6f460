#pragma once

// An AppContext for pages that a program drives instead of a user: the tests,
// the benchmarks and the screenshot tools. Its prompt is scripted, its shell
// only records, the configuration record and the page states start empty, and
// the clock stands still at a given time (or is the system's).
#include "core/appstate.h"
#include "core/net/providersettings.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "core/platform/shell.h"
#include "core/text/bufferpool.h"
#include "ui/appcontext.h"
#include "ui/pagestates.h"

#include <QDateTime>
#include <QUrl>

struct StandInContext {
    AppState state;
    ScriptedPrompt prompt;
    RecordingShell shell;
    PageStates pages;
    BufferPool buffers;
    ProviderSettings settings; // the provider's addresses pages are given
    FakeClock clock;
    AppContext ctx; // points at the members above

    // Pages see `now` as the time; without one, the system's clock.
    explicit StandInContext(const QDateTime &now = QDateTime()) : clock(now)
    {
        ctx.state = &state;
        ctx.prompt = &prompt;
        ctx.shell = &shell;
        ctx.pages = &pages;
        ctx.provider = &settings;
        ctx.buffers = &buffers;
        ctx.clock = now.isValid() ? static_cast<const Clock *>(&clock) : &m_systemClock;
    }
    StandInContext(const StandInContext &) = delete;
    StandInContext &operator=(const StandInContext &) = delete;

    // Logged in as `user` of the company DEMO01, the simulated provider's demo account.
    void logIn(const QString &user = QStringLiteral("demo"), const QString &password = QStringLiteral("demo123"))
    {
        state.VantrelUserName = user;
        state.VantrelCompany = QStringLiteral("DEMO01");
        state.VantrelPassword = password;
    }
    // Every provider service on `base` (the simulated provider's address), each
    // request given up after `timeoutMs`.
    void useProvider(const QUrl &base, int timeoutMs = ProviderSettings().timeoutMs)
    {
        settings = ProviderSettings::forBaseUrl(base);
        settings.timeoutMs = timeoutMs;
    }

private:
    SystemClock m_systemClock;
};

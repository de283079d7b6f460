#pragma once

// How the simulated gateway answers in the tests that end provider waits at
// random moments: at once, slowly, never (past the transport's time-out) or
// with an error page. Header only: a test that includes it links provider_sim.
#include "provider-sim/providersimulator.h"

enum class ProviderPace { AtOnce, Slowly, Never, ErrorPage };
constexpr int ProviderPaces = 4;

inline const char *providerPaceName(ProviderPace p)
{
    switch (p) {
    case ProviderPace::AtOnce: return "answers at once";
    case ProviderPace::Slowly: return "answers slowly";
    case ProviderPace::Never: return "never answers";
    case ProviderPace::ErrorPage: return "answers with an error page";
    }
    return "?";
}

// Whether the gateway at that pace gives its answer.
inline bool answers(ProviderPace p)
{
    return p == ProviderPace::AtOnce || p == ProviderPace::Slowly;
}

// The transport's time-out for a pace: short where the provider never
// answers, so that the time-out is one of the ends; long where it answers, so
// that a busy machine never turns an answer into a time-out.
inline int timeoutFor(ProviderPace p)
{
    return p == ProviderPace::Never ? 1500 : 60000;
}

// Sets the gateway of `sim` to answer at `pace`; `slowMs` is how late "slowly" is.
inline void setPace(ProviderSimulator &sim, ProviderPace pace, int slowMs)
{
    sim.clearSwitches();
    const QString gateway = QStringLiteral("gateway");
    switch (pace) {
    case ProviderPace::AtOnce: break;
    case ProviderPace::Slowly: sim.addSwitch({gateway, -1, QStringLiteral("delay"), QString::number(slowMs), 200, 0}); break;
    case ProviderPace::Never: sim.addSwitch({gateway, -1, QStringLiteral("delay"), QStringLiteral("60000"), 200, 0}); break;
    case ProviderPace::ErrorPage: sim.addSwitch({gateway, -1, QStringLiteral("html500"), QString(), 200, 0}); break;
    }
}

#pragma once

// The simulated provider as the network tests meet it: started on 127.0.0.1 at a
// free port, its built-in demo account, and provider settings that send every
// service's requests to it with a test-sized timeout. Header only: a test that
// includes it links provider_sim.

#include "core/net/providersettings.h"
#include "provider-sim/providersimulator.h"
#include "support/testca.h"

#include <QString>

namespace SimulatedProvider {

// The gateway login of the simulator's demo account ("user-company") and its password.
inline const QString DemoUser = QStringLiteral("demo-DEMO01");
inline const QString DemoPassword = QStringLiteral("demo123");

// Every service's address below `base`, with requests given up after `timeoutMs`.
inline ProviderSettings settingsAt(const QUrl &base, int timeoutMs = 5000)
{
    ProviderSettings s = ProviderSettings::forBaseUrl(base);
    s.timeoutMs = timeoutMs;
    return s;
}

// Every address of `sim`.
inline ProviderSettings settings(const ProviderSimulator &sim, int timeoutMs = 5000)
{
    return settingsAt(sim.baseUrl(), timeoutMs);
}

// `sim` serving TLS with a certificate that signs itself (TestCa::selfSignedLocalhost),
// started on a free port: a provider no client can verify. False when it failed.
inline bool startSelfSigned(ProviderSimulator &sim, TestCa &maker)
{
    const TestCa::Issued self = maker.selfSignedLocalhost();
    if (self.isNull())
        return false;
    sim.setTls(self.certificate, self.key);
    return sim.start(0);
}

} // namespace SimulatedProvider

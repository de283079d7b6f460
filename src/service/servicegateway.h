#pragma once

#include "core/net/gatewayclient.h"

namespace Pellora {

// The service's client of the provider's SMS gateway: the shared gateway client
// (GatewayClient) on the service's gateway address, basket texts of at most 160
// characters (so every basket goes as the plain send action and no text is ever
// cut).
//
// sendsms empties the basket whatever happens once it had something to send, a
// request that got no reply ("-1") included: the basket is shared by every job
// of the run, and pairs left behind would go out again with another job's
// request, to recipients that job never chose.
class Gateway : public GatewayClient
{
public:
    static constexpr int MaxTextLength = 160;

    Gateway(const ProviderSettings &settings, BufferPool &buffers);

    static QString about();
};

} // namespace Pellora

/*
 * Builds the service's gateway client on the provider's plain gateway address, with MaxTextLength
 * as the text limit; about returns a fixed description.
 */
#include "service/servicegateway.h"

namespace Pellora {

Gateway::Gateway(const ProviderSettings &settings, BufferPool &buffers)
    : GatewayClient(settings, buffers, Variant{settings.plainGatewayUrl, MaxTextLength, true})
{
}

QString Gateway::about()
{
    return QStringLiteral("Pellora SMS ağ geçidi istemcisi\nSürüm 1.0\nTextoria");
}

} // namespace Pellora

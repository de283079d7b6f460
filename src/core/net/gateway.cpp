/*
 * Tracks the basket's kind as texts arrive, and picks the long-message action whenever a long text
 * was added.
 */
#include "core/net/gateway.h"

#include "core/net/gatewayprotocol.h"

Gateway::Gateway(const ProviderSettings &settings, BufferPool &buffers)
    : GatewayClient(settings, buffers, Variant{settings.gatewayUrl, MaxTextLength, false})
{
}

int Gateway::sendAction() const
{
    return pMsgType() != 0 ? GatewayProtocol::SendLongSms : GatewayProtocol::SendSms;
}

void Gateway::added(const QString &text)
{
    const bool isLong = text.size() > GatewayProtocol::ShortTextLimit;
    // A 200-character text moves the kind from 0 to 1; a later 100-character text moves it from 1
    // to 2.
    if (m_msgType == 0 && isLong)
        m_msgType = 1;
    else if (m_msgType == 1 && !isLong)
        m_msgType = 2;
}

#pragma once

#include "core/net/gatewayclient.h"

#include <QObject>

// Textoria's client of the provider's SMS gateway: the shared gateway client
// (GatewayClient) on Textoria's secure gateway address, basket texts of up to
// 1000 characters, and a basket that stays when a send request never left, so
// the caller may try again. Each holder creates its own object.
//
// pMsgType follows the gateway's order-dependent rule for the basket's kind,
// under which a short text after a long one would have every text cut to 160
// characters; the basket goes as the long-message action whenever it holds a
// long text instead, so no text is cut.
class Gateway : public GatewayClient
{
    Q_GADGET
    Q_PROPERTY(qint16 pMsgType READ pMsgType WRITE setPMsgType)

public:
    static constexpr int MaxTextLength = 1000;

    Gateway(const ProviderSettings &settings, BufferPool &buffers);

    // 0: no long text added; 1: a long text and no short one after it; 2: a
    // short text came after a long one (stays until the basket is cleared).
    qint16 pMsgType() const { return m_msgType; }
    void setPMsgType(qint16 kind) { m_msgType = kind; }

    // sendsms decides by the kind: any kind but 0 means a long text is in the
    // basket, which then goes whole as the long-message action.
    int sendAction() const override;

private:
    void added(const QString &text) override;
    void cleared() override { m_msgType = 0; }

    qint16 m_msgType = 0;
};

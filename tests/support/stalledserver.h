#pragma once

#include "support/testca.h"

#include <QSslSocket>
#include <QTcpServer>

// A server on 127.0.0.1 that takes connections (over TLS with a certificate the
// test CA issued, when given one) and then reads no more than a few kilobytes:
// what a client sending a large body to a provider that stops reading meets.
// The kernel's buffers fill and the client's writes wait.
class StalledServer : public QTcpServer
{
public:
    static constexpr qint64 ReadBufferBytes = 32 * 1024;

    // TLS with `issued`; plain TCP when it is null.
    explicit StalledServer(TestCa::Issued issued = {}) : m_issued(std::move(issued)) {}

    QUrl url() const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2/sms")
                        .arg(m_issued.isNull() ? QStringLiteral("http") : QStringLiteral("https"))
                        .arg(serverPort()));
    }
    // Connections whose TLS handshake completed (plain ones count on arrival).
    int ready() const { return m_ready; }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        QAbstractSocket *socket = nullptr;
        if (m_issued.isNull()) {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
            ++m_ready;
        } else {
            auto *tls = new QSslSocket(this);
            tls->setSocketDescriptor(descriptor);
            tls->setLocalCertificate(m_issued.certificate);
            tls->setPrivateKey(m_issued.key);
            connect(tls, &QSslSocket::encrypted, this, [this] { ++m_ready; });
            tls->startServerEncryption();
            socket = tls;
        }
        // Never read by the server: only this much is taken off the connection.
        socket->setReadBufferSize(ReadBufferBytes);
    }

private:
    TestCa::Issued m_issued;
    int m_ready = 0;
};

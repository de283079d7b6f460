#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

// A certificate authority made for one test with openssl, and server
// certificates it issues, so TLS runs are checked as a real client checks them.
class TestCa
{
public:
    // Makes the CA; false when openssl failed.
    bool create();
    const QSslCertificate &certificate() const { return m_ca; }

    struct Issued {
        QSslCertificate certificate;
        QSslKey key;
        bool isNull() const { return certificate.isNull() || key.isNull(); }
    };
    // A server certificate for `commonName` with the subjectAltName `altNames`
    // ("DNS:localhost,IP:127.0.0.1"); null when openssl failed.
    Issued issue(const QString &commonName, const QString &altNames);
    // A server certificate that signs itself (no CA at all; create() not needed)
    // for localhost and 127.0.0.1: what a misconfigured provider or a stand-in
    // between us and the provider would show.
    Issued selfSignedLocalhost();
    // The usual one: localhost and 127.0.0.1.
    Issued issueLocalhost() { return issue(QStringLiteral("localhost"), QStringLiteral("DNS:localhost,IP:127.0.0.1")); }

private:
    bool openssl(const QStringList &args) const;
    QByteArray read(const QString &name) const;

    QTemporaryDir m_dir;
    QSslCertificate m_ca;
    int m_issued = 0;
};

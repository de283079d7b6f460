/*
 * Makes TLS material for tests by running the openssl command in a temporary directory and reading
 * the files it writes back into Qt certificate and key objects. create() must succeed before
 * issue(), which signs with the ca.pem and ca.key that create() leaves there;
 * selfSignedLocalhost() needs neither. A counter shared by both issuing methods names each
 * certificate's files, so a later certificate never overwrites an earlier one.
 */
#include "support/testca.h"

#include <QFile>
#include <QProcess>

bool TestCa::openssl(const QStringList &args) const
{
    QProcess p;
    p.setWorkingDirectory(m_dir.path());
    p.start(QStringLiteral("openssl"), args);
    // False when openssl runs past 30 seconds, crashes or exits with a nonzero code; its output is
    // never read, only the files it writes.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray TestCa::read(const QString &name) const
{
    QFile f(m_dir.filePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool TestCa::create()
{
    if (!m_dir.isValid()
        || !openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days",
                     "2", "-subj", "/CN=Textoria Test CA"}))
        return false;
    m_ca = QSslCertificate(read(QStringLiteral("ca.pem")));
    return !m_ca.isNull();
}

TestCa::Issued TestCa::issue(const QString &commonName, const QString &altNames)
{
    // The first call writes 1.ext, 1.key, 1.csr and 1.pem, the second 2.ext and so on.
    const QString n = QString::number(++m_issued);
    QFile ext(m_dir.filePath(n + QStringLiteral(".ext")));
    if (!ext.open(QIODevice::WriteOnly))
        return Issued();
    ext.write("subjectAltName=" + altNames.toUtf8() + "\n");
    ext.close();
    if (!openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", n + ".key", "-out", n + ".csr", "-subj",
                  "/CN=" + commonName})
        || !openssl({"x509", "-req", "-in", n + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                     n + ".pem", "-days", "2", "-extfile", n + ".ext"}))
        return Issued();
    return {QSslCertificate(read(n + QStringLiteral(".pem"))), QSslKey(read(n + QStringLiteral(".key")), QSsl::Rsa)};
}

TestCa::Issued TestCa::selfSignedLocalhost()
{
    const QString n = QStringLiteral("self") + QString::number(++m_issued);
    if (!m_dir.isValid()
        || !openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", n + ".key", "-out", n + ".pem", "-days",
                     "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"}))
        return Issued();
    return {QSslCertificate(read(n + QStringLiteral(".pem"))), QSslKey(read(n + QStringLiteral(".key")), QSsl::Rsa)};
}

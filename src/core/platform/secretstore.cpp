#include "core/platform/secretstore.h"

#include "core/platform/atomicfile.h"
#include "core/platform/chosenfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <optional>

Q_LOGGING_CATEGORY(lcSecrets, "textoria.secrets")

namespace {
// This run's secrets, shared by every SecretStore of the process.
QHash<QString, QString> &sessionSecrets()
{
    static QHash<QString, QString> secrets;
    return secrets;
}

// Runs a keychain job to its end. A job that does not finish in time (a bus
// without a Secret Service behind it) is a failure: its error() still reads
// NoError then, which must not pass for a stored or read secret.
bool runJob(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    job.start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return finished;
}
} // namespace

SecretStore::SecretStore(QString dataFolder, Backend backend)
    : m_folder(QDir(dataFolder).absolutePath()), m_backend(backend)
{
}

SecretStore::Backend SecretStore::backendFromEnvironment()
{
    const QString v = qEnvironmentVariable("TEXTORIA_SECRET_BACKEND").toLower();
    if (v == QLatin1String("file"))
        return Backend::File;
    if (v == QLatin1String("keyring"))
        return Backend::Keyring;
    return Backend::Automatic;
}

QString SecretStore::service() const
{
    const QByteArray hash = QCryptographicHash::hash(m_folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return QStringLiteral("Textoria-") + QString::fromLatin1(hash);
}

QString SecretStore::filePath() const
{
    return QDir(m_folder).filePath(QStringLiteral("secrets.json"));
}

bool SecretStore::keyringUsable()
{
    if (m_backend == Backend::File)
        return false;
    if (m_backend == Backend::Keyring)
        return true;
    if (m_keyringState < 0) {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            m_keyringState = 0;
        } else {
            // A read of a key nobody writes tells whether a Secret Service answers.
            QKeychain::ReadPasswordJob probe(service());
            probe.setKey(QStringLiteral("probe"));
            const bool answered = runJob(probe);
            m_keyringState =
                answered && (probe.error() == QKeychain::NoError || probe.error() == QKeychain::EntryNotFound) ? 1 : 0;
        }
        qCDebug(lcSecrets) << "keyring usable:" << bool(m_keyringState);
    }
    return m_keyringState == 1;
}

bool SecretStore::keyringWrite(const QString &key, const QString &secret)
{
    QKeychain::WritePasswordJob job(service());
    job.setKey(key);
    job.setTextData(secret);
    if (!runJob(job) || job.error() != QKeychain::NoError) {
        m_error = job.errorString();
        return false;
    }
    return true;
}

std::optional<QString> SecretStore::keyringRead(const QString &key)
{
    QKeychain::ReadPasswordJob job(service());
    job.setKey(key);
    if (!runJob(job) || job.error() != QKeychain::NoError)
        return std::nullopt;
    return job.textData();
}

bool SecretStore::keyringRemove(const QString &key)
{
    QKeychain::DeletePasswordJob job(service());
    job.setKey(key);
    return runJob(job) && (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound);
}

std::optional<QHash<QString, QString>> SecretStore::readFile()
{
    QHash<QString, QString> out;
    // Only a regular file is read, never waited on: a pipe in its place would hold
    // the program until a writer came.
    const ChosenFile::Kept kept = ChosenFile::readKept(filePath(), MaxFileBytes);
    if (kept.outcome == ChosenFile::Kept::Outcome::Missing)
        return out;
    // An empty file (as a full disk left it in older versions) holds nothing to keep.
    if (kept.read() && kept.bytes.trimmed().isEmpty())
        return out;
    QJsonParseError parsed{};
    const QJsonDocument document = QJsonDocument::fromJson(kept.bytes, &parsed);
    if (!kept.read() || parsed.error != QJsonParseError::NoError || !document.isObject()) {
        // What it holds cannot be told: a write would lose every other secret in it.
        m_error = QStringLiteral("Şifre dosyası okunamıyor (%1); içindeki şifreleri kaybetmemek için dosyaya "
                                 "yazılmadı. Dosyayı düzeltin ya da silip şifreleri yeniden girin.")
                      .arg(QDir::toNativeSeparators(filePath()));
        return std::nullopt;
    }
    const QJsonObject obj = document.object();
    for (auto it = obj.begin(); it != obj.end(); ++it)
        out.insert(it.key(), it.value().toString());
    return out;
}

bool SecretStore::writeFile(const QHash<QString, QString> &entries)
{
    QString why;
    bool written = false;
    if (entries.isEmpty()) {
        written = AtomicFile::remove(filePath(), &why);
    } else {
        QJsonObject obj;
        for (auto it = entries.begin(); it != entries.end(); ++it)
            obj.insert(it.key(), it.value());
        const QByteArray bytes = QJsonDocument(obj).toJson(QJsonDocument::Compact);
        // What the next read would refuse, with every other secret in it, is not written.
        if (bytes.size() > MaxFileBytes) {
            m_error = QStringLiteral("Şifre çok uzun; şifre dosyasına (%1) yazılmadı. Kayıtlı şifreler değişmedi.")
                          .arg(QDir::toNativeSeparators(filePath()));
            return false;
        }
        written = AtomicFile::write(filePath(), bytes, &why, AtomicFile::Access::OwnerOnly);
    }
    if (!written)
        m_error = QStringLiteral("Şifre dosyası (%1) yazılamadı: %2 Kayıtlı şifreler değişmedi.")
                      .arg(QDir::toNativeSeparators(filePath()), why);
    return written;
}

QString SecretStore::read(const QString &key)
{
    const QString sessionKey = service() + QLatin1Char('/') + key;
    if (auto it = sessionSecrets().constFind(sessionKey); it != sessionSecrets().constEnd())
        return it.value();
    if (keyringUsable()) {
        if (auto v = keyringRead(key))
            return *v;
    }
    return readFile().value_or(QHash<QString, QString>()).value(key);
}

bool SecretStore::write(const QString &key, const QString &secret)
{
    sessionSecrets().remove(service() + QLatin1Char('/') + key);
    if (secret.isEmpty())
        return remove(key);
    if (keyringUsable() && keyringWrite(key, secret)) {
        // An older copy in the file goes; one that cannot go is no harm to the new one.
        if (auto entries = readFile(); entries && entries->remove(key))
            writeFile(*entries);
        return true;
    }
    auto entries = readFile();
    if (!entries)
        return false;
    entries->insert(key, secret);
    return writeFile(*entries);
}

bool SecretStore::remove(const QString &key)
{
    sessionSecrets().remove(service() + QLatin1Char('/') + key);
    bool ok = true;
    if (keyringUsable())
        ok = keyringRemove(key);
    auto entries = readFile();
    if (!entries)
        return false;
    if (entries->remove(key))
        ok = writeFile(*entries) && ok;
    return ok;
}

void SecretStore::keepForSession(const QString &key, const QString &secret)
{
    sessionSecrets().insert(service() + QLatin1Char('/') + key, secret);
}

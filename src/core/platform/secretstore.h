#pragma once

#include <QHash>
#include <QString>

#include <optional>

// Keeps passwords out of data.mdb: the desktop keyring (Secret Service through
// QtKeychain) when one answers, else a file readable by its owner only in the
// data folder. Keys are per data folder, so two demo folders never share a login.
//
// A password the user chose not to remember lives in memory for this run only
// (keepForSession); Pellora, another process, cannot see it.
class SecretStore
{
public:
    // A few passwords take a few hundred bytes: a larger file is no file of ours.
    static constexpr qint64 MaxFileBytes = 1 << 20;

    enum class Backend { Automatic, Keyring, File };

    // Well-known keys.
    static QString gatewayKey() { return QStringLiteral("gateway"); }
    static QString inboundKey() { return QStringLiteral("inbound"); }

    explicit SecretStore(QString dataFolder, Backend backend = backendFromEnvironment());

    // The secret for `key`: this run's copy first, then the keyring, then the file.
    QString read(const QString &key);
    // Stores for later runs; an empty secret removes it. Also replaces this run's copy.
    bool write(const QString &key, const QString &secret);
    bool remove(const QString &key);
    // For this run only; nothing is written (and any stored copy is removed by the caller).
    void keepForSession(const QString &key, const QString &secret);

    // Why the last write or remove failed, in the program's words. A failed write
    // leaves every stored secret as it was.
    QString lastError() const { return m_error; }

    // TEXTORIA_SECRET_BACKEND=file|keyring picks one; anything else tries the keyring first.
    static Backend backendFromEnvironment();

private:
    bool keyringUsable();
    bool keyringWrite(const QString &key, const QString &secret);
    std::optional<QString> keyringRead(const QString &key);
    bool keyringRemove(const QString &key);
    QString filePath() const;
    // The file's secrets (none when there is no file); nullopt, with the reason in
    // m_error, when it is there but cannot be read whole.
    std::optional<QHash<QString, QString>> readFile();
    bool writeFile(const QHash<QString, QString> &entries);
    QString service() const;

    QString m_folder;
    Backend m_backend;
    int m_keyringState = -1; // -1 unknown, 0 unusable, 1 usable
    QString m_error;
};

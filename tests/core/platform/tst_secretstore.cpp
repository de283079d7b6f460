// The secret store: the keyring back end round-trips through a real Secret
// Service (read back by another client of it, secret-tool), the file back end
// keeps an owner-only file, and neither leaves the password in the other.
#include "core/platform/secretstore.h"
#include "support/fulldisk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What another client of the Secret Service finds under the store's attributes.
QStringList keyringEntries(const QString &key)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("--all"),
                                              QStringLiteral("user"), key});
    if (!tool.waitForFinished(10000))
        return {QStringLiteral("secret-tool did not finish")};
    QStringList secrets;
    for (const QString &line : QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("secret = ")))
            secrets << line.mid(9);
    }
    return secrets;
}

} // namespace

class TestSecretStore : public QObject
{
    Q_OBJECT

private slots:
    void secretServiceIsThere();
    void keyringRoundTrip_data();
    void keyringRoundTrip();
    void keyringRemove();
    void fileBackend();
    void lastSecretRemovedThroughLink();
    void fileThatCannotBeWrittenKeepsEverySecret_data();
    void fileThatCannotBeWrittenKeepsEverySecret();
    void aSecretTheFileCouldNotHoldIsRefused();
};

void TestSecretStore::secretServiceIsThere()
{
    // The wrapper starts one; without it every keyring test below would pass for
    // the wrong reason (the store falls back to its file).
    QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "no D-Bus session: run through with-secret-service");
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("user"), QStringLiteral("nobody")});
    QVERIFY2(tool.waitForStarted(5000), "secret-tool is missing (package libsecret-tools)");
    QVERIFY(tool.waitForFinished(10000));
    QVERIFY2(!tool.readAllStandardError().contains("not provided by any .service"), "no Secret Service answers");
}

void TestSecretStore::keyringRoundTrip_data()
{
    QTest::addColumn<QString>("secret");
    QTest::newRow("plain") << "demo123";
    QTest::newRow("turkishAndMarkup") << "çğış&<>'\" İ";
}

void TestSecretStore::keyringRoundTrip()
{
    QFETCH(QString, secret);
    QTemporaryDir folder;
    const QString key = QStringLiteral("gateway-") + QString::fromLatin1(QTest::currentDataTag());
    {
        SecretStore store(folder.path(), SecretStore::Backend::Keyring);
        QVERIFY2(store.write(key, secret), qPrintable(store.lastError()));
    }
    // Kept by the Secret Service, not in the data folder.
    QCOMPARE(keyringEntries(key), QStringList{secret});
    QVERIFY(!QFile::exists(QDir(folder.path()).filePath(QStringLiteral("secrets.json"))));
    // A new store (a later run) reads it back; a store of another data folder does not.
    SecretStore later(folder.path(), SecretStore::Backend::Keyring);
    QCOMPARE(later.read(key), secret);
    QTemporaryDir other;
    QCOMPARE(SecretStore(other.path(), SecretStore::Backend::Keyring).read(key), QString());
    QVERIFY(later.remove(key));
}

void TestSecretStore::keyringRemove()
{
    QTemporaryDir folder;
    SecretStore store(folder.path(), SecretStore::Backend::Keyring);
    QVERIFY(store.write(QStringLiteral("inbound"), QStringLiteral("inbox123")));
    QCOMPARE(keyringEntries(QStringLiteral("inbound")).size(), 1);
    // An empty secret removes it.
    QVERIFY(store.write(QStringLiteral("inbound"), QString()));
    QCOMPARE(keyringEntries(QStringLiteral("inbound")), QStringList());
    QCOMPARE(SecretStore(folder.path(), SecretStore::Backend::Keyring).read(QStringLiteral("inbound")), QString());
}

void TestSecretStore::fileBackend()
{
    QTemporaryDir folder;
    const QString file = QDir(folder.path()).filePath(QStringLiteral("secrets.json"));
    SecretStore store(folder.path(), SecretStore::Backend::File);
    QVERIFY(store.write(QStringLiteral("file-only"), QStringLiteral("gizli")));
    const QFile::Permissions perms = QFile::permissions(file);
    QVERIFY(perms.testFlags(QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(!(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));
    QCOMPARE(SecretStore(folder.path(), SecretStore::Backend::File).read(QStringLiteral("file-only")),
             QStringLiteral("gizli"));
    QCOMPARE(keyringEntries(QStringLiteral("file-only")), QStringList()); // never in the keyring
    QVERIFY(store.remove(QStringLiteral("file-only")));
    QVERIFY(!QFile::exists(file)); // the last secret gone, the file goes
}

// secrets.json kept as a link to a file among the user's dotfiles: the last
// password removed leaves no password where the link leads, and the link stays
// for the next one.
void TestSecretStore::lastSecretRemovedThroughLink()
{
    QTemporaryDir folder;
    QTemporaryDir dotfiles;
    const QString link = QDir(folder.path()).filePath(QStringLiteral("secrets.json"));
    const QString real = QDir(dotfiles.path()).filePath(QStringLiteral("textoria-secrets.json"));
    QVERIFY(QFile::link(real, link));
    SecretStore store(folder.path(), SecretStore::Backend::File);
    QVERIFY2(store.write(SecretStore::gatewayKey(), QStringLiteral("Gizli-Parola-91")), qPrintable(store.lastError()));
    QVERIFY(QFile::exists(real));
    QVERIFY2(store.remove(SecretStore::gatewayKey()), qPrintable(store.lastError()));
    QVERIFY(!QFile::exists(real)); // not left in clear text where the link led
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(SecretStore(folder.path(), SecretStore::Backend::File).read(SecretStore::gatewayKey()), QString());
    QVERIFY(store.write(SecretStore::gatewayKey(), QStringLiteral("yeni")));
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(QFile::exists(real));
}

// A full disk, or a file whose content cannot be told, while a changed password
// is stored: refused, said in words (the disk's reason, or the file's state), and
// the file byte for byte as it was, every other secret in it kept and readable.
void TestSecretStore::fileThatCannotBeWrittenKeepsEverySecret_data()
{
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<QString>("said");
    QTest::newRow("full disk") << "full" << "Diskte yer kalmadı";
    QTest::newRow("garbled file") << "garbled" << "Şifre dosyası okunamıyor";
}

void TestSecretStore::fileThatCannotBeWrittenKeepsEverySecret()
{
    QFETCH(QString, trouble);
    QFETCH(QString, said);
    FullDisk disk;
    QVERIFY(disk.isValid());
    const QString file = disk.filePath(QStringLiteral("secrets.json"));
    SecretStore store(disk.path(), SecretStore::Backend::File);
    QVERIFY(store.write(SecretStore::gatewayKey(), QStringLiteral("ağ-geçidi")));
    QVERIFY(store.write(SecretStore::inboundKey(), QStringLiteral("gelen123")));
    if (trouble == u"garbled") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{\"gateway\": \"ağ-ge"); // cut short
    }
    QFile before(file);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    before.close();
    if (trouble == u"full")
        QVERIFY(disk.fill());

    QVERIFY(!store.write(SecretStore::inboundKey(), QStringLiteral("yeni-şifre")));
    QVERIFY2(store.lastError().contains(said), qPrintable(store.lastError()));
    QVERIFY(!store.remove(SecretStore::gatewayKey()));
    QFile after(file);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), old);
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("secrets")),
             QStringList{QStringLiteral("secrets.json")});
    if (trouble != u"full")
        return;
    // Nothing blanked: what was stored is still read, by this run and the next.
    QCOMPARE(SecretStore(disk.path(), SecretStore::Backend::File).read(SecretStore::gatewayKey()),
             QStringLiteral("ağ-geçidi"));
    QCOMPARE(SecretStore(disk.path(), SecretStore::Backend::File).read(SecretStore::inboundKey()),
             QStringLiteral("gelen123"));
    // Space back: the change is stored, the other secret with it.
    disk.free();
    QVERIFY2(store.write(SecretStore::inboundKey(), QStringLiteral("yeni-şifre")), qPrintable(store.lastError()));
    QCOMPARE(SecretStore(disk.path(), SecretStore::Backend::File).read(SecretStore::inboundKey()),
             QStringLiteral("yeni-şifre"));
    QCOMPARE(SecretStore(disk.path(), SecretStore::Backend::File).read(SecretStore::gatewayKey()),
             QStringLiteral("ağ-geçidi"));
}

// The file is read back up to SecretStore::MaxFileBytes: a secret that would take
// it past that (a password column filled with something else) is refused in
// words, never written to be refused at the next read with every other secret.
void TestSecretStore::aSecretTheFileCouldNotHoldIsRefused()
{
    QTemporaryDir folder;
    SecretStore store(folder.path(), SecretStore::Backend::File);
    QVERIFY(store.write(SecretStore::gatewayKey(), QStringLiteral("ağ-geçidi")));
    const QString huge(int(SecretStore::MaxFileBytes / 2) + 1, u'ğ'); // two bytes each in the file
    QVERIFY(!store.write(SecretStore::inboundKey(), huge));
    QVERIFY2(store.lastError().contains(QStringLiteral("çok uzun")), qPrintable(store.lastError()));
    SecretStore next(folder.path(), SecretStore::Backend::File);
    QCOMPARE(next.read(SecretStore::gatewayKey()), QStringLiteral("ağ-geçidi"));
    QVERIFY2(next.write(SecretStore::inboundKey(), QStringLiteral("gelen123")), qPrintable(next.lastError()));
    QCOMPARE(SecretStore(folder.path(), SecretStore::Backend::File).read(SecretStore::inboundKey()),
             QStringLiteral("gelen123"));
}

QTEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secretstore.moc"

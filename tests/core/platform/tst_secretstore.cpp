// The secret store: the keyring back end round-trips through a real Secret
// Service (read back by another client of it, secret-tool), the file back end
// keeps an owner-only file, and neither leaves the password in the other.
#include "core/platform/secretstore.h"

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

QTEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secretstore.moc"

/*
 * Tests loading and saving of the clientconfig row and its passwords against a fresh test database
 * per test, with secrets kept in a SecretStore over the database folder. LoadClientConfig fills an
 * AppState and returns an empty string on success or a failure text for the user. SaveUserSettings
 * writes the login row and either keeps the password in the store or leaves it for this run only.
 * ClientConfig::read moves a clear-text column password into the store, and applyBranding writes
 * parsed XML values into the name and about columns.
 */
#include "core/db/clientconfig.h"
#include "core/db/inboundsettings.h"
#include "core/db/database.h"
#include "core/appstate.h"
#include "core/platform/prompt.h"
#include "core/platform/secretstore.h"
#include "core/db/sqlutil.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

class TestClientConfig : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyTableGetsDefaultRow();
    void loadReadsByPosition();
    void rememberedLoginKeepsPasswordOutOfTheFile();
    void unrememberedPasswordLivesForThisRunOnly();
    void clearTextPasswordIsMovedOut();
    void passwordTheStoreRefusesStaysAndIsUsed_data();
    void passwordTheStoreRefusesStaysAndIsUsed();
    void branding_data();
    void branding();
    void failuresReturnTheTextOfTheirStep_data();
    void failuresReturnTheTextOfTheirStep();

private:
    std::unique_ptr<TestDatabase> m_db;
    AppState m_state;
};

void TestClientConfig::initTestCase()
{
    // Set once for all tests, so each SecretStore built from the folder alone uses the file
    // backend that later checks find as secrets.json.
    qputenv("TEXTORIA_SECRET_BACKEND", "file");
}

void TestClientConfig::init()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->isValid());
    // A fresh AppState for each test, so values set by one test cannot reach the next.
    m_state = AppState{};
}

void TestClientConfig::cleanup()
{
    // Removes the gateway secret before the database goes, so a stored password cannot reach the
    // next test.
    SecretStore(m_db->folder()).remove(SecretStore::gatewayKey());
    m_db.reset();
}

void TestClientConfig::emptyTableGetsDefaultRow()
{
    SecretStore secrets(m_db->folder());
    // A password left from an earlier data file does not belong to the new, empty record.
    QVERIFY(secrets.write(SecretStore::gatewayKey(), QStringLiteral("eski")));
    m_state.ClientName = QStringLiteral("old");
    m_state.VantrelPassword = QStringLiteral("old");
    // The table starts empty, so loading must insert a default row and clear the state, including
    // the password already in the store.
    const QString failure = LoadClientConfig(m_state, secrets);
    QVERIFY(failure.isEmpty());
    QCOMPARE(m_state.ClientName, QString());
    QCOMPARE(m_state.VantrelPassword, QString());
    // With an empty user and company, the gateway user name is a lone hyphen; loadReadsByPosition
    // shows the form user-company.
    QCOMPARE(m_state.gatewayUserName(), QStringLiteral("-"));
    auto rows = Sql::rows(Db::DbConnection(), QStringLiteral("SELECT * FROM clientconfig"));
    QCOMPARE(rows->size(), 1);
    // Every column of the inserted default row must be empty.
    for (const QVariant &v : rows->first())
        QCOMPARE(v.toString(), QString());
}

void TestClientConfig::loadReadsByPosition()
{
    // Columns are filled by position in this order: name, version, username, password, company,
    // saveset, main image type, about, about image type.
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("INSERT INTO clientconfig VALUES (?,?,?,?,?,?,?,?,?)"),
                      {"Firma", "3.5", "ali", "", "X1", "1", "jpg", "Hakkında", "gif"}));
    SecretStore secrets(m_db->folder());
    QCOMPARE(LoadClientConfig(m_state, secrets), QString());
    QCOMPARE(m_state.ClientName, QStringLiteral("Firma"));
    QCOMPARE(m_state.ClientVersion, QStringLiteral("3.5"));
    QCOMPARE(m_state.gatewayUserName(), QStringLiteral("ali-X1"));
    QCOMPARE(m_state.VantrelSaveSet, QStringLiteral("1"));
    QCOMPARE(m_state.MainImageType, QStringLiteral("jpg"));
    QCOMPARE(m_state.AboutText, QStringLiteral("Hakkında"));
    QCOMPARE(m_state.AboutImageType, QStringLiteral("gif"));
}

void TestClientConfig::rememberedLoginKeepsPasswordOutOfTheFile()
{
    SecretStore secrets(m_db->folder());
    // Apostrophes in both values must survive the trip into the row and the store unchanged.
    QVERIFY(SaveUserSettings(secrets, QStringLiteral("O'Brien"), QStringLiteral("gizli'parola"), QStringLiteral("X1"),
                             QStringLiteral("1")));
    auto row = Sql::rows(m_db->db(), QStringLiteral("SELECT username, password, company, saveset FROM clientconfig"));
    // The password column stays empty because the password itself went to the secret store.
    QCOMPARE(row->first(), (QVariantList{"O'Brien", "", "X1", "1"}));

    // Another process (Pellora) with its own store sees the remembered password.
    SecretStore other(m_db->folder());
    ClientConfigValues v;
    // A second SecretStore over the same folder reads the password back, so it was written to disk
    // and not only held in memory.
    QVERIFY(ClientConfig::read(m_db->db(), other, &v));
    QCOMPARE(v.password, QStringLiteral("gizli'parola"));

    const QString file = QDir(m_db->folder()).filePath(QStringLiteral("secrets.json"));
    // The secrets file must not be readable by group or others.
    QCOMPARE(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    QFile db(m_db->path());
    QVERIFY(db.open(QIODevice::ReadOnly));
    // Scans the raw database bytes to make sure the password appears nowhere in them.
    QVERIFY(!db.readAll().contains("gizli"));
}

void TestClientConfig::unrememberedPasswordLivesForThisRunOnly()
{
    SecretStore secrets(m_db->folder());
    QVERIFY(SaveUserSettings(secrets, QStringLiteral("ali"), QStringLiteral("eski"), QStringLiteral("X1"), QStringLiteral("1")));
    // Saving with saveset 0 keeps the new password for this run only and removes the remembered
    // one.
    QVERIFY(SaveUserSettings(secrets, QStringLiteral("ali"), QStringLiteral("yeni"), QStringLiteral("X1"), QStringLiteral("0")));
    QCOMPARE(LoadClientConfig(m_state, secrets), QString());
    QCOMPARE(m_state.VantrelPassword, QStringLiteral("yeni"));
    QCOMPARE(m_state.VantrelSaveSet, QStringLiteral("0"));
    // Nothing was left on disk, not even the earlier remembered password.
    QVERIFY(!QFile::exists(QDir(m_db->folder()).filePath(QStringLiteral("secrets.json"))));
}

void TestClientConfig::clearTextPasswordIsMovedOut()
{
    // A row that holds its password in clear text in the password column.
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("INSERT INTO clientconfig VALUES ('','','ali','acik','X1','1','','','')")));
    SecretStore secrets(m_db->folder());
    ClientConfigValues v;
    QVERIFY(ClientConfig::read(m_db->db(), secrets, &v));
    QCOMPARE(v.password, QStringLiteral("acik"));
    // Reading moved the password: the column is now empty and the store holds it.
    QCOMPARE(Sql::scalar(m_db->db(), QStringLiteral("SELECT password FROM clientconfig"))->toString(), QString());
    QCOMPARE(SecretStore(m_db->folder()).read(SecretStore::gatewayKey()), QStringLiteral("acik"));
}

// A password found in a column while the secrets file cannot take it (here a
// file whose content cannot be told, as a cut-short write leaves it): the
// password stays in its column and is the one used, why is given to be said,
// and the file with every other secret stays as it was.
void TestClientConfig::passwordTheStoreRefusesStaysAndIsUsed_data()
{
    QTest::addColumn<bool>("inbound");
    QTest::newRow("gateway") << false;
    QTest::newRow("inbound") << true;
}

void TestClientConfig::passwordTheStoreRefusesStaysAndIsUsed()
{
    QFETCH(bool, inbound);
    const QString file = QDir(m_db->folder()).filePath(QStringLiteral("secrets.json"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Leaves an unfinished JSON object that the store cannot parse.
        f.write("{\"gateway\": \"es");
    }
    // The backend is named explicitly, so this store uses the file whatever the environment says.
    SecretStore secrets(m_db->folder(), SecretStore::Backend::File);
    QString password;
    QString notStored;
    QString column;
    if (inbound) {
        // Empties the table so the inserted account is the only row read.
        QVERIFY(Sql::exec(m_db->db(), QStringLiteral("DELETE FROM int_Settings")));
        QVERIFY(Sql::exec(m_db->db(), QStringLiteral("INSERT INTO int_Settings VALUES ('1','gelen','yeni-gelen','1','')")));
        const auto account = InboundSettings::read(m_db->db(), secrets);
        QVERIFY(account);
        password = account->password;
        notStored = account->passwordNotStored;
        column = Sql::scalar(m_db->db(), QStringLiteral("SELECT Password FROM int_Settings"))->toString();
    } else {
        QVERIFY(Sql::exec(m_db->db(), QStringLiteral("INSERT INTO clientconfig VALUES ('','','ali','yeni-gecit','X1','1','','','')")));
        // notStored receives the reason the password could not be moved into the store.
        password = ClientConfig::passwordFor(m_db->db(), secrets, QStringLiteral("yeni-gecit"), &notStored);
        column = Sql::scalar(m_db->db(), QStringLiteral("SELECT password FROM clientconfig"))->toString();
    }
    QCOMPARE(password, inbound ? QStringLiteral("yeni-gelen") : QStringLiteral("yeni-gecit"));
    // The column still holds the password because the store refused it.
    QCOMPARE(column, password);
    QVERIFY2(notStored.contains(QStringLiteral("Şifre dosyası okunamıyor")), qPrintable(notStored));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The damaged file is left byte for byte as written, so other secrets in it are not
    // overwritten.
    QCOMPARE(f.readAll(), QByteArray("{\"gateway\": \"es"));
}

void TestClientConfig::branding_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("about");
    // Values are percent-encoded with + for a space: %2E decodes to a full stop, and %FD becomes
    // the dotless i of the expected about text.
    const QString full = QStringLiteral("<ClientConfigRoot><ClientName>ABC+Ltd%2E</ClientName><Version>3.6</Version>"
                                        "<MainImage>jpg</MainImage><About>Hakk%FDnda</About><AboutImage>gif</AboutImage>"
                                        "</ClientConfigRoot>");
    QTest::newRow("decoded") << full << int(ClientConfig::BrandingResult::Stored) << "ABC Ltd." << "Hakkında";
    QTest::newRow("first-wins-any-depth")
        << QStringLiteral("<r><x><ClientName>Birinci</ClientName></x><ClientName>İkinci</ClientName><Version>1</Version>"
                          "<MainImage/><About/><AboutImage/></r>")
        << int(ClientConfig::BrandingResult::Stored) << "Birinci" << "";
    QTest::newRow("missing-about")
        << QStringLiteral("<r><ClientName>A</ClientName><Version>1</Version><MainImage/><AboutImage/></r>")
        << int(ClientConfig::BrandingResult::Failed) << "eski" << "";
    QTest::newRow("err") << "err" << int(ClientConfig::BrandingResult::Unreadable) << "eski" << "";
    QTest::newRow("empty") << "" << int(ClientConfig::BrandingResult::Unreadable) << "eski" << "";
    // Text that is not well-formed XML counts as unreadable, like the err reply or an empty reply.
    QTest::newRow("not-xml") << "<r><ClientName>A</r>" << int(ClientConfig::BrandingResult::Unreadable) << "eski" << "";
}

void TestClientConfig::branding()
{
    QFETCH(QString, reply);
    QFETCH(int, result);
    QFETCH(QString, name);
    QFETCH(QString, about);
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("INSERT INTO clientconfig VALUES ('eski','','ali','','X1','1','','','')")));
    QString error;
    QCOMPARE(int(ClientConfig::applyBranding(m_db->db(), reply, &error)), result);
    auto row = Sql::rows(m_db->db(), QStringLiteral("SELECT name, about, username FROM clientconfig"));
    QCOMPARE(row->size(), 1);
    QCOMPARE(row->first().at(0).toString(), name);
    QCOMPARE(row->first().at(1).toString(), about);
    // Branding writes only branding columns, so the stored login must stay as inserted.
    QCOMPARE(row->first().at(2).toString(), QStringLiteral("ali")); // the login is not touched
}

void TestClientConfig::failuresReturnTheTextOfTheirStep_data()
{
    QTest::addColumn<QStringList>("sabotage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("company");
    // The failure texts are compared exactly, including the space before the first line break of
    // this one.
    const QString check = QStringLiteral("Sistem bilgileri kontrol edilemiyor. \r\n"
                                         "Sınırlı kullanıcı hesabıyla oturum açmış olabilirsiniz.");
    const QString store = QStringLiteral("Sistem bilgileri kaydedilemiyor.\r\n"
                                         "Sınırlı kullanıcı hesabıyla oturum açmış olabilirsiniz.\r\n"
                                         "Lütfen sistem yöneticinize başvurun.");
    // The table cannot be read at all: the first text, nothing changes.
    QTest::newRow("no-table") << QStringList{"DROP TABLE clientconfig"} << check << "kalır" << "kalır";
    // The default row cannot be inserted: the second text.
    QTest::newRow("insert-refused")
        << QStringList{"CREATE TRIGGER stop BEFORE INSERT ON clientconfig BEGIN SELECT RAISE(ABORT, 'yok'); END"} << store
        << "kalır" << "kalır";
    // A Null (possible in a file made elsewhere) stops the reading: what came
    // before it is new, the rest stays old.
    QTest::newRow("null-in-version")
        << QStringList{"DROP TABLE clientconfig",
                       "CREATE TABLE clientconfig (name TEXT, version TEXT, username TEXT, password TEXT, company TEXT, "
                       "saveset TEXT, mainimagetype TEXT, about TEXT, aboutimagetype TEXT)",
                       "INSERT INTO clientconfig VALUES ('Firma', NULL, 'ali', '', 'X1', '1', '', '', '')"}
        << store << "Firma" << "kalır";
}

void TestClientConfig::failuresReturnTheTextOfTheirStep()
{
    QFETCH(QStringList, sabotage);
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, company);
    for (const QString &statement : sabotage)
        QVERIFY2(Sql::exec(m_db->db(), statement), qPrintable(statement));
    // Sets marker values to show which fields a failed load overwrote.
    m_state.ClientName = QStringLiteral("kalır");
    m_state.VantrelCompany = QStringLiteral("kalır");
    SecretStore secrets(m_db->folder());
    const QString failure = LoadClientConfig(m_state, secrets);
    QCOMPARE(failure, text);
    QCOMPARE(m_state.ClientName, name);
    QCOMPARE(m_state.VantrelCompany, company);
}

QTEST_GUILESS_MAIN(TestClientConfig)
#include "tst_clientconfig.moc"

#include "core/appstate.h"
#include "core/db/sqlutil.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "core/platform/shell.h"
#include "core/sheets/spreadsheetreader.h"
#include "phonebook/frmteldef.h"
#include "phonebook/phonebookexport.h"
#include "support/contactseed.h"
#include "support/testdatabase.h"
#include "phonebooktest.h"
#include "ui/appcontext.h"
#include "ui/folderpicker.h"
#include "ui/pagestates.h"
#include "ui/searchwindow.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestPhonebookExport : public PhonebookTest
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void groupFilePath_data();
    void groupFilePath();
    void everyGroup();
    void noFolderWritesNothing();
    void contactsExportIgnoresFilter();

private:
    // Cells of the first sheet, heading line first, as the project's reader sees them.
    QList<QStringList> readBack(const QString &path);
    // The same file converted to CSV by LibreOffice.
    QList<QStringList> libreOfficeCells(const QString &path);

};

void TestPhonebookExport::init()
{
    QVERIFY(setUpContext());
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("UPDATE CustomFields SET caption='Kan Grubu' WHERE name='cf01'")));
}

void TestPhonebookExport::cleanup()
{
    tearDownContext();
}


QList<QStringList> TestPhonebookExport::readBack(const QString &path)
{
    SpreadsheetReader reader;
    SpreadsheetReader::Table table;
    if (!reader.open(path) || !reader.readSheet(0, &table))
        return {};
    QList<QStringList> cells{table.header};
    for (const QStringList &r : table.rows) {
        QStringList row = r;
        while (row.size() < table.header.size())
            row << QString();
        cells << row;
    }
    for (QStringList &row : cells) {
        for (QString &c : row)
            c = c.isNull() ? QString("") : c;
    }
    return cells;
}

QList<QStringList> TestPhonebookExport::libreOfficeCells(const QString &path)
{
    const QString office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    if (office.isEmpty())
        return {}; // the comparison then fails: scripts/install-deps installs it
    QTemporaryDir out;
    QProcess p;
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    p.start(office, {"--headless", "-env:UserInstallation=file://" + out.path() + "/profile", "--convert-to",
                     "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", out.path(), path});
    if (!p.waitForFinished(120000))
        return {};
    QFile csv(QDir(out.path()).filePath(QFileInfo(path).completeBaseName() + ".csv"));
    if (!csv.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> cells;
    for (const QByteArray &line : csv.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        // Our cells hold no comma or quote: a plain split reads them.
        QStringList row = QString::fromUtf8(line).trimmed().split(',');
        for (QString &c : row)
            if (c.startsWith('"') && c.endsWith('"') && c.size() >= 2)
                c = c.mid(1, c.size() - 2);
        cells << row;
    }
    return cells;
}

void TestPhonebookExport::groupFilePath_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << "Ankara" << "Ankara.xlsx";
    QTest::newRow("turkish") << "İzmir Şube" << "İzmir Şube.xlsx";
    QTest::newRow("question") << "Kim?" << "Kim_.xlsx";
    QTest::newRow("dot-dot") << "../evil" << "_evil.xlsx";
    QTest::newRow("slash") << "a/b" << "a_b.xlsx";
    QTest::newRow("backslash") << "..\\..\\x" << "_.._x.xlsx";
    QTest::newRow("only-dots") << ".." << "Grup.xlsx";
}

void TestPhonebookExport::groupFilePath()
{
    QFETCH(QString, group);
    QFETCH(QString, file);
    QTemporaryDir dir;
    QCOMPARE(PhonebookExport::groupFilePath(dir.path(), group, nullptr), QDir(dir.path()).filePath(file));
}

void TestPhonebookExport::everyGroup()
{
    QSqlDatabase db = m_db->db();
    int n = 0;
    auto add = [&](const QString &group, int members) {
        const qint64 g = ContactSeed::group(db, group);
        for (int i = 0; i < members; ++i, ++n)
            ContactSeed::member(db, ContactSeed::contact(db, {{"GsmNo", QString::number(5320000000LL + n)},
                                                              {"Ad", QStringLiteral("Kişi%1").arg(n)},
                                                              {"DGun", "15031980"}, {"cf01", "0 Rh+"}}), g);
    };
    add("Ankara", 3);
    add("Boş", 0);
    add("İzmir", 1);
    add("Kim?", 1);
    add("../evil", 1);
    add("a/b", 1);
    QTemporaryDir root;
    const QString folder = QDir(root.path()).filePath("liste");
    QVERIFY(QDir().mkpath(folder));
    frmTelDef *page = makePage();
    m_app.prompt.queueAnswer(Prompt::Answer::Yes);
    m_app.prompt.queuePath(folder);
    page->exportEveryGroup();
    QStringList files = QDir(folder).entryList(QDir::Files);
    files.sort();
    QStringList expected{"_evil.xlsx", "a_b.xlsx", "Ankara.xlsx", "İzmir.xlsx", "Kim_.xlsx"};
    expected.sort();
    QCOMPARE(files, expected);
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"liste"});
    QCOMPARE(m_app.prompt.last()->text, QStringLiteral("Kayıt aktarma işlemi tamamlandı."));
    QCOMPARE(m_app.shell.calls.size(), 1);
    QCOMPARE(m_app.shell.calls.first().target, folder);

    const auto cells = readBack(QDir(folder).filePath("Ankara.xlsx"));
    QCOMPARE(cells.size(), 4);
    QCOMPARE(cells.at(0).mid(0, 11), (QStringList{"GsmNo", "Ad", "Soyad", "Adres", "Sehir", "Telefon", "Fax", "EMail",
                                                   "DGun", "EvYil", "Kan Grubu"}));
    QCOMPARE(cells.at(1).at(0), QStringLiteral("5320000000"));
    QCOMPARE(cells.at(1).at(8), QStringLiteral("15031980")); // dates as stored, as text
    QCOMPARE(cells.at(1).at(10), QStringLiteral("0 Rh+"));
    QCOMPARE(libreOfficeCells(QDir(folder).filePath("Ankara.xlsx")), cells);
}

void TestPhonebookExport::noFolderWritesNothing()
{
    ContactSeed::member(m_db->db(), ContactSeed::contact(m_db->db(), {{"GsmNo", "5320000000"}}),
                        ContactSeed::group(m_db->db(), "Ankara"));
    QTemporaryDir earlier;
    frmKlasorSec::strKlasorYolu = earlier.path(); // chosen at an earlier export
    frmTelDef *page = makePage();
    m_app.prompt.queueAnswer(Prompt::Answer::Yes); // and the folder dialog is cancelled
    page->exportEveryGroup();
    QVERIFY(QDir(earlier.path()).isEmpty());
    QVERIFY(m_app.shell.calls.isEmpty());
}

void TestPhonebookExport::contactsExportIgnoresFilter()
{
    ContactSeed::many(m_db->db(), 50);
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("liste.xlsx");
    frmTelDef *page = makePage();
    page->findChild<QLineEdit *>("Text1")->setText("Ali");
    m_app.prompt.queueAnswer(Prompt::Answer::Yes);
    m_app.prompt.queuePath(path);
    page->exportContacts();
    QCOMPARE(readBack(path).size(), 51);
    QVERIFY(page->isEnabled());
}

QTEST_MAIN(TestPhonebookExport)
#include "tst_phonebookexport.moc"

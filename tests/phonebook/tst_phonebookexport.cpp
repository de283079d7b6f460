/*
 * Tests the phonebook's xlsx exports: one file per group named from a cleaned group name, the
 * all-contacts export, stopping an export midway, and memory use on large exports. Each test seeds
 * the test database through ContactSeed or plain SQL, builds a page with makePage, and queues
 * answers and paths on the scripted prompt in the order the export asks for them. It then calls
 * exportEveryGroup or exportContacts and checks the files on disk, the prompts shown and the shell
 * calls recorded. readBack reads a written sheet back through the project's SpreadsheetReader, and
 * libreOfficeCells gives a second reading of the same file to compare against.
 */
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
#include "ui/waitbox.h"

#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Each test slot gets a fresh context from init and has it torn down by cleanup, so seeded rows
// and queued prompt answers never carry over between tests.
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
    void longGroupNames_data();
    void longGroupNames();
    void stopRemovesThePartialFile_data();
    void stopRemovesThePartialFile();
    void memoryDoesNotGrowWithRows();

private:
    // Cells of the first sheet, heading line first, as the project's reader sees them.
    QList<QStringList> readBack(const QString &path);
    // The same file converted to CSV by LibreOffice.
    QList<QStringList> libreOfficeCells(const QString &path);

};

void TestPhonebookExport::init()
{
    QVERIFY(setUpContext());
    // Gives custom field cf01 a caption, so the eleventh heading of an export reads "Kan Grubu",
    // which everyGroup checks.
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
    // A file that will not open or a sheet that will not read gives an empty list.
    if (!reader.open(path) || !reader.readSheet(0, &table))
        return {};
    QList<QStringList> cells{table.header};
    for (const QStringList &r : table.rows) {
        QStringList row = r;
        // Pads each row to the heading's width, e.g. a 3-cell row under an 11-cell heading gains 8
        // empty cells, so rows compare cell by cell.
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
    // The temporary directory holds both the CSV output and a throwaway profile passed through
    // -env:UserInstallation, so the conversion does not touch the user's own profile; both are
    // deleted when out leaves scope.
    QTemporaryDir out;
    QProcess p;
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    p.start(office, {"--headless", "-env:UserInstallation=file://" + out.path() + "/profile", "--convert-to",
                     "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", out.path(), path});
    // Gives the conversion up to two minutes; a timeout returns an empty list.
    if (!p.waitForFinished(120000))
        return {};
    // The converted file is named after the input's base name, e.g. Ankara.xlsx becomes Ankara.csv
    // in the output directory.
    QFile csv(QDir(out.path()).filePath(QFileInfo(path).completeBaseName() + ".csv"));
    if (!csv.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> cells;
    for (const QByteArray &line : csv.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        // Our cells hold no comma or quote: a plain split reads them.
        QStringList row = QString::fromUtf8(line).trimmed().split(',');
        // Strips one pair of surrounding quotes, e.g. "0 Rh+" in quotes becomes 0 Rh+; the size
        // check leaves a cell made of a single quote character as it is.
        for (QString &c : row)
            if (c.startsWith('"') && c.endsWith('"') && c.size() >= 2)
                c = c.mid(1, c.size() - 2);
        cells << row;
    }
    return cells;
}

// Expected file names: '?' and path separators become '_', a leading "../" is cut down to a single
// '_', and a name made only of dots falls back to "Grup.xlsx".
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
    // Passes nullptr as the third argument; the result must name a file directly inside the chosen
    // folder.
    QCOMPARE(PhonebookExport::groupFilePath(dir.path(), group, nullptr), QDir(dir.path()).filePath(file));
}

void TestPhonebookExport::everyGroup()
{
    QSqlDatabase db = m_db->db();
    int n = 0;
    // n runs on across every group, so each contact gets its own number, e.g. Ankara's three
    // members get 5320000000 to 5320000002 and İzmir's one member gets 5320000003.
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
    // Answers are queued in the order the export asks for them: first the confirmation, then the
    // folder.
    m_app.prompt.queueAnswer(Prompt::Answer::Yes);
    m_app.prompt.queuePath(folder);
    page->exportEveryGroup();
    QStringList files = QDir(folder).entryList(QDir::Files);
    files.sort();
    // "Boş" has no members and gets no file, so six groups give five files.
    QStringList expected{"_evil.xlsx", "a_b.xlsx", "Ankara.xlsx", "İzmir.xlsx", "Kim_.xlsx"};
    expected.sort();
    QCOMPARE(files, expected);
    // Only "liste" exists under root, so no group name such as "../evil" wrote a file outside the
    // chosen folder.
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"liste"});
    QCOMPARE(m_app.prompt.last()->text, QStringLiteral("Kayıt aktarma işlemi tamamlandı."));
    QCOMPARE(m_app.shell.calls.size(), 1);
    QCOMPARE(m_app.shell.calls.first().target, folder);

    const auto cells = readBack(QDir(folder).filePath("Ankara.xlsx"));
    // The heading line plus Ankara's three members.
    QCOMPARE(cells.size(), 4);
    QCOMPARE(cells.at(0).mid(0, 11), (QStringList{"GsmNo", "Ad", "Soyad", "Adres", "Sehir", "Telefon", "Fax", "EMail",
                                                   "DGun", "EvYil", "Kan Grubu"}));
    QCOMPARE(cells.at(1).at(0), QStringLiteral("5320000000"));
    QCOMPARE(cells.at(1).at(8), QStringLiteral("15031980")); // dates as stored, as text
    QCOMPARE(cells.at(1).at(10), QStringLiteral("0 Rh+"));
    // The project's reader and LibreOffice must see the same cells in the same file.
    QCOMPARE(libreOfficeCells(QDir(folder).filePath("Ankara.xlsx")), cells);
}

void TestPhonebookExport::noFolderWritesNothing()
{
    ContactSeed::member(m_db->db(), ContactSeed::contact(m_db->db(), {{"GsmNo", "5320000000"}}),
                        ContactSeed::group(m_db->db(), "Ankara"));
    QTemporaryDir earlier;
    frmKlasorSec::strKlasorYolu = earlier.path(); // chosen at an earlier export
    frmTelDef *page = makePage();
    // Only the confirmation is queued and no path, so the folder dialog returns nothing. The
    // previous folder must stay empty and no folder may be opened.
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
    // A search filter is typed on the page, yet all 50 contacts plus the heading, 51 rows, must be
    // exported, and the page must end enabled again.
    page->findChild<QLineEdit *>("Text1")->setText("Ali");
    m_app.prompt.queueAnswer(Prompt::Answer::Yes);
    m_app.prompt.queuePath(path);
    page->exportContacts();
    QCOMPARE(readBack(path).size(), 51);
    QVERIFY(page->isEnabled());
}

void TestPhonebookExport::longGroupNames_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("file");
    // U+2B50 takes 3 bytes in UTF-8, so 84 stars plus ".xlsx" would be 257 bytes, over the
    // 255-byte limit checked below; the accented e (1 + 2 bytes) cuts at the same count.
    const QString star(QChar(0x2B50));
    // 245 bytes with its extension: a legal name whose temporary name is not.
    QTest::newRow("80 stars") << star.repeated(80) << star.repeated(80) + ".xlsx";
    // 275 bytes: cut to 83 stars and the extension (254 bytes), no star halved.
    QTest::newRow("90 stars") << star.repeated(90) << star.repeated(83) + ".xlsx";
    // A letter with its accent is one letter: the cut keeps both or neither.
    QTest::newRow("combining") << QString("e\u0301").repeated(90) << QString("e\u0301").repeated(83) + ".xlsx";
}

void TestPhonebookExport::longGroupNames()
{
    QFETCH(QString, group);
    QFETCH(QString, file);
    QSqlDatabase db = m_db->db();
    const qint64 g = ContactSeed::group(db, group);
    ContactSeed::member(db, ContactSeed::contact(db, {{"GsmNo", "5321112233"}, {"Ad", "Şükrü"}}), g);
    QTemporaryDir root;
    frmTelDef *page = makePage();
    m_app.prompt.queueAnswer(Prompt::Answer::Yes);
    m_app.prompt.queuePath(root.path());
    page->exportEveryGroup();
    QCOMPARE(m_app.prompt.last()->text, QStringLiteral("Kayıt aktarma işlemi tamamlandı."));
    // Hidden files are listed too, so a leftover temporary file would show up here.
    QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList{file});
    QVERIFY(file.toUtf8().size() <= 255);
    const auto cells = readBack(QDir(root.path()).filePath(file));
    QCOMPARE(cells.size(), 2);
    QCOMPARE(cells.at(1).mid(0, 2), (QStringList{"5321112233", "Şükrü"}));
}

void TestPhonebookExport::stopRemovesThePartialFile_data()
{
    QTest::addColumn<bool>("replacing");
    QTest::newRow("new file") << false;
    QTest::newRow("replacing a file") << true;
}

// "Vazgeç" on the wait box, clicked while the rows are being written: no file
// and no part of one is left, an older file of that name stays as it was, and
// nothing says the export was done or failed.
void TestPhonebookExport::stopRemovesThePartialFile()
{
    QFETCH(bool, replacing);
    // A recursive CTE inserts 150,000 contacts numbered 5300000001 upward, enough that the export
    // is still writing rows when the stop button is clicked.
    QVERIFY(Sql::exec(m_db->db(), "WITH RECURSIVE n(r) AS (SELECT 1 UNION ALL SELECT r + 1 FROM n WHERE r < 150000) "
                                  "INSERT INTO TelDef (GsmNo, Ad, Soyad, Adres) "
                                  "SELECT printf('53%08d', r), 'Ayşe' || r, 'Çağlar', 'Gül Sok. No:' || r FROM n"));
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("liste.xlsx");
    if (replacing) {
        QFile old(path);
        // A 4-byte file already at the target path must come through the stopped export unchanged.
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("eski") == 4);
    }
    frmTelDef *page = makePage();
    page->show();
    int pressed = 0;
    QTimer watch;
    watch.setInterval(10);
    // The timer fires only while exportContacts lets events run. It clicks the stop button once,
    // only when the wait box shows it and at least 1000 rows are done, and records how many rows
    // were done at the click.
    connect(&watch, &QTimer::timeout, this, [&] {
        frmBekle *box = frmBekle::shared();
        auto *stop = box ? box->findChild<QPushButton *>("cmdVazgec") : nullptr;
        if (!stop || !stop->isVisible() || m_app.state.ProgressDone < 1000 || pressed > 0)
            return;
        QTest::mouseClick(stop, Qt::LeftButton);
        pressed = m_app.state.ProgressDone;
    });
    watch.start();
    m_app.prompt.queueAnswer(Prompt::Answer::Yes);
    m_app.prompt.queuePath(path);
    page->exportContacts();
    watch.stop();
    QVERIFY2(pressed > 0, "the export ended before Vazgeç could be pressed");
    QVERIFY2(pressed < 150000, "Vazgeç was pressed after the last row");
    // Neither an error box nor the completion message may have been shown.
    for (const ScriptedPrompt::Shown &box : std::as_const(m_app.prompt.shown))
        QVERIFY2(box.icon != Prompt::Icon::Critical && box.text != u"Excel Dosyasına Veri Aktarımı Tamamlanmıştır",
                 qPrintable(box.text));
    QVERIFY(m_app.shell.calls.isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), replacing ? QStringList{"liste.xlsx"} : QStringList{});
    if (replacing) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("eski"));
    }
    // The wait box is either gone or hidden.
    QVERIFY(!frmBekle::shared() || !frmBekle::shared()->isVisible());
    QVERIFY(page->isEnabled());
}

// The page's export of every contact in a process of its own: how far its
// memory rises with 20,000 and with 200,000 contacts (a file of four sheets).
// Rows held in memory would cost hundreds of megabytes at 200,000; a streamed
// export costs about the same at both. The bigger file reads back row for row.
void TestPhonebookExport::memoryDoesNotGrowWithRows()
{
    QTemporaryDir dir;
    QMap<int, qint64> riseKiB;
    // Each export runs in the separate exportcontacts program, so its memory is measured apart
    // from this test process. The program prints the completion message, a tab, and the memory
    // rise in KiB.
    for (const int rows : {20000, 200000}) {
        const QString file = QDir(dir.path()).filePath(QStringLiteral("kisiler%1.xlsx").arg(rows));
        QProcess child;
        child.start(QCoreApplication::applicationDirPath() + "/exportcontacts", {QString::number(rows), file});
        QVERIFY(child.waitForFinished(600000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QStringList line = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split('\t');
        QCOMPARE(line.size(), 2);
        QCOMPARE(line.at(0), QStringLiteral("Excel Dosyasına Veri Aktarımı Tamamlanmıştır"));
        riseKiB.insert(rows, line.at(1).toLongLong());
    }
    const QString rises = QStringLiteral("rise at 20,000: %1 KiB, at 200,000: %2 KiB").arg(riseKiB[20000]).arg(riseKiB[200000]);
    qInfo("%s", qPrintable(rises));
    // The rise at 200,000 rows must stay under 96 MiB and exceed the rise at 20,000 by less than
    // 32 MiB.
    QVERIFY2(riseKiB[200000] < 96 * 1024, qPrintable(rises));
    QVERIFY2(riseKiB[200000] - riseKiB[20000] < 32 * 1024, qPrintable(rises));

    SpreadsheetReader reader;
    QVERIFY(reader.open(QDir(dir.path()).filePath("kisiler200000.xlsx")));
    QCOMPARE(reader.sheetNames(), (QStringList{"Sayfa1", "Sayfa2", "Sayfa3", "Sayfa4"}));
    int r = 0;
    // r counts rows across all four sheets, so numbering carries on from one sheet into the next,
    // e.g. row 7 expects 5300000007 and 02320000007.
    for (int sheet = 0; sheet < 4; ++sheet) {
        SpreadsheetReader::Table table;
        QVERIFY(reader.readSheet(sheet, &table));
        QCOMPARE(table.header.mid(0, 10), (QStringList{"GsmNo", "Ad", "Soyad", "Adres", "Sehir", "Telefon", "Fax",
                                                       "EMail", "DGun", "EvYil"}));
        for (const QStringList &row : std::as_const(table.rows)) {
            ++r;
            const QString n = QString::number(r);
            const QStringList expected{QStringLiteral("53%1").arg(r, 8, 10, QLatin1Char('0')),
                                       "Şükrü" + n, "Işıkoğlu" + n, "Atatürk Cad. No:" + n, "İzmir",
                                       QStringLiteral("0232%1").arg(r, 7, 10, QLatin1Char('0')), "",
                                       "k" + n + "@ornek.com.tr", "15031980", "12062005", "ğ" + n, "ü" + n, "ş" + n,
                                       "ı" + n, "ö" + n, "ç" + n, "Ğ" + n, "Ü" + n, "Ş" + n, "İ" + n};
            QStringList got = row;
            // Rows with trailing empty cells are padded to the twenty expected cells.
            while (got.size() < expected.size())
                got << QString();
            for (QString &c : got)
                c = c.isNull() ? QString("") : c;
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("row %1: %2").arg(r).arg(got.join('|'))));
        }
    }
    // Every seeded contact came back exactly once across the four sheets.
    QCOMPARE(r, 200000);
}

QTEST_MAIN(TestPhonebookExport)
#include "tst_phonebookexport.moc"

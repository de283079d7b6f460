/*
 * Tests the import of an old phone-book Access (Jet) file into the phone book's TelDef, Grup and
 * KisiGrup tables. Each test builds its source in one of two ways: MdbWriter writes a real file
 * for OldMdbReader's helper to read, or a shell script written to m_dir takes the helper's place
 * and prints its line-based answer directly. The test then runs OldVersionImport on the default
 * connection and checks the outcome, the counts, the stored rows and the text messageFor builds.
 * init gives every test function, and every data row, a fresh TestDatabase, so the counts start
 * from an empty book. The stop and cut tests steer a run through the Hooks callbacks: phase,
 * stopped, yield, progress, contactsStarted and contactsFinished.
 */
#include "mdbwriter.h"

#include "core/appstate.h"
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/platform/offthread.h"
#include "import/contactimport.h"
#include "import/oldmdbreader.h"
#include "import/oldversionimport.h"
#include "support/testdatabase.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using MdbWriter::Jet;

namespace {

// Builds one TelDef row with eleven values, in the same column order the helper scripts print: id,
// GsmNo, Ad, Soyad, Adres, Sehir, Telefon, Fax, EMail, DGun, EvYil. The number is a QVariant so
// that a test can pass a null.
QVariantList contact(int id, const QVariant &number, const QString &ad = QStringLiteral("Ali"),
                     const QString &soyad = QStringLiteral("Veli"))
{
    // Every other field is fixed filler, so a test varies only the id, the number and the two name
    // fields.
    return {id, number, ad, soyad, QStringLiteral("Adres"), QStringLiteral("Şehir"), QStringLiteral("2121234567"),
            QStringLiteral("2127654321"), QStringLiteral("a@b.c"), QStringLiteral("01.02.1980"),
            QStringLiteral("15.06.2005")};
}

// SHA-256 of the whole file. An empty path or an unreadable file gives an empty array, so the
// before and after values of such a path still compare equal. The tests use it to show the import
// leaves its source file byte for byte as it was.
QByteArray fileHash(const QString &path)
{
    if (path.isEmpty())
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Reads one number from the default connection. A failed query or a missing value gives -1, which
// no expected count equals, so a broken query fails the comparison instead of passing as zero.
qint64 count(const QString &sql, const QVariantList &binds = {})
{
    const auto v = Sql::scalar(Db::DbConnection(), sql, binds);
    return v ? v->toLongLong() : -1;
}

// Resolves a sample Access file in the folder named by the TEXTORIA_MDB_DATA build macro.
QString mdbData(const QString &name)
{
    return QDir(QStringLiteral(TEXTORIA_MDB_DATA)).filePath(name);
}

} // namespace

// QTest runs every private slot as a test function. A slot ending in _data supplies the rows that
// the slot of the same name fetches with QFETCH.
class TestOldVersionImport : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and before each of its data rows. A failed QVERIFY here
    // fails that test before its body runs.
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->isValid());
        QVERIFY(m_dir.isValid());
    }
    // Dropping the database after each test closes its connection before the next init opens a new
    // one.
    void cleanup() { m_db.reset(); }

    void writtenFileReadsBack_data();
    void writtenFileReadsBack();
    void jet3TextIsTurkishWhateverTheHeaderSays_data();
    void jet3TextIsTurkishWhateverTheHeaderSays();
    void accessFilesByPosition();
    void numbers_data();
    void numbers();
    void valuesAreStoredAsTheyCame_data();
    void valuesAreStoredAsTheyCame();
    void storedNumberKeepsItsContactAndGetsTheMemberships();
    void groupNamesMatchByTurkishFolding();
    void membershipsMissingASideAreSkipped();
    void secondRunAddsNothing();
    void withoutKisiGrupGroupsComeWithoutMembers();
    void badFilesWriteNothing_data();
    void badFilesWriteNothing();
    void progressAndPhases();
    void damagedAccessFilesAreNotOldFiles_data();
    void damagedAccessFilesAreNotOldFiles();
    void helperFaults_data();
    void helperFaults();
    void damagedBytesNeverCrash();
    void cutAnswerSaysWhatWasWritten_data();
    void cutAnswerSaysWhatWasWritten();
    void largeAnswersStreamInLittleMemory_data();
    void largeAnswersStreamInLittleMemory();
    void stopKeepsWholeRowsAndARerunCompletes();
    void stopSaysTheGroupsItLeft_data();
    void stopSaysTheGroupsItLeft();
    void stopHeardWhileTheHelperIsSilent_data();
    void stopHeardWhileTheHelperIsSilent();

private:
    // A stand-in for mdbread: answers the first look (asked TelDef and Grup) with
    // `look` and the reading (asked TelDef, Grup and KisiGrup) with `read`; both
    // are shell commands whose output follows the old phone book's columns.
    QString standIn(const QByteArray &look, const QByteArray &read)
    {
        const QString helper = m_dir.filePath(QStringLiteral("yerine-mdbread"));
        QFile f(helper);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        // The script always prints the Jet version line and TelDef's eleven text columns first. It
        // tells the two calls apart only by argument count: three arguments run `look`, any other
        // count runs `read`.
        f.write("#!/bin/sh\nprintf 'j\\t4\\nt\\tTelDef\\n'\n"
                "for c in id GsmNo Ad Soyad Adres Sehir Telefon Fax EMail DGun EvYil; do printf 'c\\tT\\t%s\\n' $c; done\n"
                "if [ $# -eq 3 ]; then\n" + look + "\nelse\n" + read + "\nfi\n");
        f.close();
        // Owner read and execute bits let the reader start the script directly by its path.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        return helper;
    }
    QString writeOld(const QList<QVariantList> &contacts, const QList<QVariantList> &groups,
                     const QList<QVariantList> &memberships, Jet jet = Jet::V4, quint16 codePage = 1254,
                     MdbWriter::Type birthday = MdbWriter::Type::Text)
    {
        // The pre-increment numbers the files old1.mdb, old2.mdb and so on, so that several files
        // written in one test, or across tests sharing m_dir, never overwrite each other.
        const QString path = m_dir.filePath(QStringLiteral("old%1.mdb").arg(++m_files));
        QString error;
        // A failed write only logs the error and still returns the path. The test then fails on
        // the import outcome rather than here.
        if (!MdbWriter::write(path, MdbWriter::oldVersionTables(contacts, groups, memberships, birthday),
                              {jet, codePage}, &error))
            qWarning() << error;
        return path;
    }

    // Recreated by init for each test, and twice per round in the stop test.
    std::unique_ptr<TestDatabase> m_db;
    // Lives as long as the test object, so its files persist across all tests until the object is
    // destroyed.
    QTemporaryDir m_dir;
    // Counter behind writeOld's file names; it is never reset.
    int m_files = 0;
};

void TestOldVersionImport::writtenFileReadsBack_data()
{
    // Both Jet formats MdbWriter can write go through the same checks.
    QTest::addColumn<Jet>("jet");
    QTest::newRow("jet3") << Jet::V3;
    QTest::newRow("jet4") << Jet::V4;
}

void TestOldVersionImport::writtenFileReadsBack()
{
    QFETCH(Jet, jet);
    QList<QVariantList> contacts;
    // 150 rows are more than one data page holds. The number is formatted then cut to ten
    // characters: i = 1 gives "5321234501", while i = 150 gives "53212345150", which right(10)
    // turns into "3212345150".
    for (int i = 1; i <= 150; ++i) // more than one data page
        contacts << contact(i, QStringLiteral("53212345%1").arg(i, 2, 10, QLatin1Char('0')).right(10),
                            QStringLiteral("Ad%1").arg(i));
    // The last contact has only an id, a null number and a first name, so a short row and a null
    // both have to survive the round trip.
    contacts << QVariantList{151, QVariant(), QStringLiteral("Boş")};
    // Group names with Turkish letters and an apostrophe. Memberships are {id, kisiid, grupid}, so
    // the second one joins contact 151 to group 1.
    const QString path = writeOld(contacts, {{1, QStringLiteral("Müşteriler")}, {2, QStringLiteral("O'Neil")}},
                                  {{1, 1, 2}, {2, 151, 1}}, jet);

    // mdbtools' own exporter reads the file as well.
    const QString exporter = QStandardPaths::findExecutable(QStringLiteral("mdb-export"));
    // Without mdb-export on PATH the test fails with this message instead of skipping the
    // cross-check.
    QVERIFY2(!exporter.isEmpty(), "mdb-export (Debian package mdbtools) is missing");
    QProcess p;
    p.start(exporter, {path, QStringLiteral("Grup")});
    // Ten seconds bound the external export.
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    const QString csv = QString::fromUtf8(p.readAllStandardOutput());
    // mdb-export quotes text fields, so finding the quoted name with its apostrophe shows that an
    // independent reader parses the Grup table too.
    QVERIFY2(csv.contains(QStringLiteral("\"O'Neil\"")), qPrintable(csv));

    OldMdbReader reader;
    // Tables come back in the order asked. "Yok" is not in the file, and its slot is present but
    // empty, as the check on index 3 shows.
    const auto file = reader.read(path, {QStringLiteral("TelDef"), QStringLiteral("Grup"), QStringLiteral("KisiGrup"),
                                         QStringLiteral("Yok")});
    QVERIFY2(file, qPrintable(reader.error()));
    QCOMPARE(file->jetVersion, jet == Jet::V3 ? 3 : 4);
    QVERIFY(file->tables.at(0) && file->tables.at(1) && file->tables.at(2));
    QVERIFY(!file->tables.at(3));
    const OldMdbTable &telDef = *file->tables.at(0);
    QCOMPARE(telDef.columns.size(), 11);
    QCOMPARE(telDef.columns.at(1), QStringLiteral("GsmNo"));
    QCOMPARE(telDef.rows.size(), 151);
    // Every value comes back as text, including the integer id.
    QCOMPARE(telDef.rows.at(0).at(0).toString(), QStringLiteral("1"));
    QCOMPARE(telDef.rows.at(0).at(1).toString(), QStringLiteral("5321234501"));
    QCOMPARE(telDef.rows.at(149).at(2).toString(), QStringLiteral("Ad150"));
    QCOMPARE(telDef.rows.at(0).at(5).toString(), QStringLiteral("Şehir"));
    // Contact 151's null number reads back as an invalid QVariant, not as an empty string.
    QVERIFY(!telDef.rows.at(150).at(1).isValid());
    QCOMPARE(file->tables.at(1)->rows.at(0).at(1).toString(), QStringLiteral("Müşteriler"));
    // Column 1 of the second KisiGrup row is kisiid, which was 151.
    QCOMPARE(file->tables.at(2)->rows.at(1).at(1).toString(), QStringLiteral("151"));
}

void TestOldVersionImport::jet3TextIsTurkishWhateverTheHeaderSays_data()
{
    QTest::addColumn<int>("codePage");
    // The header's code page is written as 1254 in one row and as 1252 in the other. Both rows
    // must decode the same Turkish letters.
    QTest::newRow("cp1254") << 1254;
    QTest::newRow("cp1252") << 1252;
}

void TestOldVersionImport::jet3TextIsTurkishWhateverTheHeaderSays()
{
    QFETCH(int, codePage);
    // The names use Turkish letters absent from code page 1252, including the dotted and dotless i
    // in both cases.
    const QString path = writeOld({contact(1, QStringLiteral("5321234567"), QStringLiteral("İğneşçıöü"),
                                           QStringLiteral("ĞÜŞİÖÇ"))},
                                  {{1, QStringLiteral("Müşteriler")}}, {{1, 1, 1}}, Jet::V3, quint16(codePage));
    // Completed is also required here, so the file has to pass the old-version checks as well as
    // decode.
    QCOMPARE(OldVersionImport(Db::DbConnection()).run(path), OldVersionImport::Outcome::Completed);
    const auto rows = Sql::rows(Db::DbConnection(), QStringLiteral("SELECT Ad, Soyad, Sehir FROM TelDef"));
    QVERIFY(rows && rows->size() == 1);
    QCOMPARE(rows->at(0).at(0).toString(), QStringLiteral("İğneşçıöü"));
    QCOMPARE(rows->at(0).at(1).toString(), QStringLiteral("ĞÜŞİÖÇ"));
    QCOMPARE(rows->at(0).at(2).toString(), QStringLiteral("Şehir"));
    // The group name with Turkish letters is matched by exact equality, which shows the decoding
    // is byte-exact.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Grup WHERE Grup = ?"), {QStringLiteral("Müşteriler")}), 1);
}

void TestOldVersionImport::accessFilesByPosition()
{
    OldMdbReader reader;
    auto jet3 = reader.read(mdbData(QStringLiteral("testV1997.mdb")), {QStringLiteral("Table1")});
    QVERIFY2(jet3, qPrintable(reader.error()));
    QCOMPARE(jet3->jetVersion, 3);
    QVERIFY(jet3->tables.at(0));
    const OldMdbTable &t1 = *jet3->tables.at(0);
    // Column names arrive in the table's column order.
    QCOMPARE(t1.columns, (QStringList{"A", "B", "C", "D", "E", "F", "G", "H", "I"}));
    QCOMPARE(t1.rows.size(), 2);
    const QVariantList &r = t1.rows.at(1);
    QCOMPARE(r.at(0).toString(), QStringLiteral("abcdefg"));
    QCOMPARE(r.at(1).toString(), QStringLiteral("hijklmnop"));
    // Numbers of every kind are returned as text: integers as "2", "222" and "333333333", and the
    // float as "444.555".
    QCOMPARE(r.at(2).toString(), QStringLiteral("2"));
    QCOMPARE(r.at(3).toString(), QStringLiteral("222"));
    QCOMPARE(r.at(4).toString(), QStringLiteral("333333333"));
    QCOMPARE(r.at(5).toString(), QStringLiteral("444.555"));
    // Dates come as day.month.year with two-digit day and month.
    QCOMPARE(r.at(6).toString(), QStringLiteral("21.09.1974"));
    // Booleans come as the words "True" and "False".
    QCOMPARE(r.at(8).toString(), QStringLiteral("True"));
    QCOMPARE(t1.rows.at(0).at(8).toString(), QStringLiteral("False"));

    auto jet4 = reader.read(mdbData(QStringLiteral("testUnicodeCompV2003.mdb")), {QStringLiteral("Table")});
    QVERIFY2(jet4, qPrintable(reader.error()));
    QCOMPARE(jet4->jetVersion, 4);
    QVERIFY(jet4->tables.at(0));
    const OldMdbTable &t = *jet4->tables.at(0);
    QCOMPARE(t.rows.at(1).at(0).toString(), QStringLiteral("2"));
    // The Jet 4 text decodes to Latin letters with diacritics, to Cyrillic and to CJK characters,
    // all from one column.
    QCOMPARE(t.rows.at(1).at(1).toString(), QStringLiteral("ääkkösiä"));
    QCOMPARE(t.rows.at(2).at(1).toString(), QStringLiteral("Мир"));
    QCOMPARE(t.rows.at(4).at(1).toString(), QStringLiteral("漢字仮名交じり文"));
}

void TestOldVersionImport::numbers_data()
{
    QTest::addColumn<QVariant>("number");
    // The rows expect a number to be stored only when it comes to ten digits starting with 5 once
    // a leading 0 or +90 is removed. "02121234567" loses its 0 but starts with 2, so it is
    // skipped.
    QTest::addColumn<QString>("stored"); // empty: skipped
    QTest::newRow("ten") << QVariant(QStringLiteral("5321234567")) << QStringLiteral("5321234567");
    QTest::newRow("leading_zero") << QVariant(QStringLiteral("05321234567")) << QStringLiteral("5321234567");
    QTest::newRow("plus90") << QVariant(QStringLiteral("+905321234567")) << QStringLiteral("5321234567");
    QTest::newRow("nine") << QVariant(QStringLiteral("532123456")) << QString();
    QTest::newRow("landline") << QVariant(QStringLiteral("02121234567")) << QString();
    QTest::newRow("null") << QVariant() << QString();
    QTest::newRow("letters") << QVariant(QStringLiteral("53212345ab")) << QString();
}

void TestOldVersionImport::numbers()
{
    QFETCH(QVariant, number);
    QFETCH(QString, stored);
    // The odd number sits between two good ones: the run goes on past it.
    const QString path = writeOld({contact(1, QStringLiteral("5330000001")), contact(2, number),
                                   contact(3, QStringLiteral("5330000003"))},
                                  {{1, QStringLiteral("G")}}, {{1, 2, 1}});
    OldVersionImport import(Db::DbConnection());
    QCOMPARE(import.run(path), OldVersionImport::Outcome::Completed);
    const bool kept = !stored.isEmpty();
    // A skipped contact counts as skipped, not as added, and the run still ends as Completed.
    QCOMPARE(import.counts().added, kept ? 3 : 2);
    QCOMPARE(import.counts().skipped, kept ? 0 : 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM TelDef")), kept ? 3 : 2);
    if (kept) {
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM TelDef WHERE GsmNo = ?"), {stored}), 1);
        // The join shows the membership was tied to the row holding the normalized number, not to
        // the old file's id.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM KisiGrup k JOIN TelDef t ON t.id = k.kisiid "
                                      "WHERE t.GsmNo = ?"),
                       {stored}),
                 1);
    } else {
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM KisiGrup")), 0);
    }
    // messageFor is static and builds the box text from only an outcome and the counts.
    const QString text = OldVersionImport::messageFor(OldVersionImport::Outcome::Completed, import.counts());
    QVERIFY(text.startsWith(QStringLiteral("Veri Aktarımı Tamamlandı")));
    QVERIFY(text.contains(QStringLiteral("atlanan kayıt sayısı : %1").arg(kept ? 0 : 1)));
}

void TestOldVersionImport::valuesAreStoredAsTheyCame_data()
{
    QTest::addColumn<Jet>("jet");
    // In one row the birthday column is text; in the others it is a real Date column.
    QTest::addColumn<bool>("dateColumn");
    QTest::newRow("jet4_text_dates") << Jet::V4 << false;
    QTest::newRow("jet4_date_birthday") << Jet::V4 << true;
    QTest::newRow("jet3_date_birthday") << Jet::V3 << true;
}

void TestOldVersionImport::valuesAreStoredAsTheyCame()
{
    QFETCH(Jet, jet);
    QFETCH(bool, dateColumn);
    // Both forms of the birthday, QDate(1980, 2, 1) and the text "1.2.1980", are expected to end
    // in DGun as "01021980".
    const QVariant birthday = dateColumn ? QVariant(QDate(1980, 2, 1)) : QVariant(QStringLiteral("1.2.1980"));
    // The first contact carries an apostrophe and SQL-like text to show values are bound, not
    // spliced. Its Telefon and Fax are null, and its EvYil is not a date. The second contact has
    // only an id and a number.
    const QList<QVariantList> contacts = {
        {1, QStringLiteral("5321234567"), QStringLiteral("Şükrü"), QStringLiteral("O'Neil"),
         QStringLiteral("x'); DROP TABLE TelDef; --"), QStringLiteral("İzmir"), QVariant(), QVariant(),
         QStringLiteral("e@x.tr"), birthday, QStringLiteral("not a date")},
        {2, QStringLiteral("5321234568")}, // everything else Null
    };
    const QString path = writeOld(contacts, {{1, QStringLiteral("D'Artagnan")}}, {{1, 1, 1}}, jet, 1254,
                                  dateColumn ? MdbWriter::Type::Date : MdbWriter::Type::Text);
    QCOMPARE(OldVersionImport(Db::DbConnection()).run(path), OldVersionImport::Outcome::Completed);
    // cf01, cf10, resim and RejectedNumber have no source column in the old file, so they show
    // what the import puts in fields it does not fill.
    const auto rows = Sql::rows(Db::DbConnection(),
                                QStringLiteral("SELECT GsmNo,Ad,Soyad,Adres,Sehir,Telefon,Fax,EMail,DGun,EvYil,cf01,"
                                               "cf10,resim,RejectedNumber FROM TelDef ORDER BY id"));
    QVERIFY(rows && rows->size() == 2);
    const QStringList first = [&] {
        QStringList l;
        for (const QVariant &v : rows->at(0))
            l << v.toString();
        return l;
    }();
    // EvYil keeps its non-date text unchanged. The null Telefon and Fax, and the four unfilled
    // columns, all come out as "".
    QCOMPARE(first, (QStringList{"5321234567", "Şükrü", "O'Neil", "x'); DROP TABLE TelDef; --", "İzmir", "", "",
                                 "e@x.tr", "01021980", "not a date", "", "", "", ""}));
    // Starting at index 1 skips GsmNo. Every other field of the second contact must be a non-null
    // empty string, so nulls are stored as empty text, not as NULL.
    for (int i = 1; i < rows->at(1).size(); ++i) {
        QVERIFY(!rows->at(1).at(i).isNull());
        QCOMPARE(rows->at(1).at(i).toString(), QString());
    }
    // A group name with an apostrophe also goes in as written.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Grup WHERE Grup = ?"), {QStringLiteral("D'Artagnan")}), 1);
}

void TestOldVersionImport::storedNumberKeepsItsContactAndGetsTheMemberships()
{
    // The phone book already holds the number in its ten-digit form, under another name.
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO TelDef (GsmNo, Ad) VALUES (?, ?)"),
                      {QStringLiteral("5321234567"), QStringLiteral("Mevcut")}));
    const qint64 existing = Sql::lastInsertId(Db::DbConnection());
    // The old file writes the same number with a leading 0 and gives the contact id 7 and group id
    // 3. Both ids exist only in the old file.
    const QString path = writeOld({contact(7, QStringLiteral("05321234567"), QStringLiteral("Eski"))},
                                  {{3, QStringLiteral("Aile")}}, {{1, 7, 3}});
    OldVersionImport import(Db::DbConnection());
    QCOMPARE(import.run(path), OldVersionImport::Outcome::Completed);
    // The contact is counted as found, not added, and the existing row keeps its name.
    QCOMPARE(import.counts().found, 1);
    QCOMPARE(import.counts().added, 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM TelDef")), 1);
    QCOMPARE(Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT Ad FROM TelDef"))->toString(),
             QStringLiteral("Mevcut"));
    // The membership {1, 7, 3} is translated to the existing contact's id and to the new id of
    // group "Aile".
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM KisiGrup k JOIN Grup g ON g.id = k.grupid "
                                  "WHERE k.kisiid = ? AND g.Grup = 'Aile'"),
                   {existing}),
             1);
}

void TestOldVersionImport::groupNamesMatchByTurkishFolding()
{
    // The group is already in the phone book, spelled in lowercase.
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO Grup (Grup) VALUES ('Müşteriler')")));
    const qint64 existing = Sql::lastInsertId(Db::DbConnection());
    // "MÜŞTERİLER" has to fold onto the existing group. "İstanbul" and "istanbul" fold onto each
    // other, because Turkish upper İ lowers to i.
    const QString path = writeOld({contact(1, QStringLiteral("5321234567"))},
                                  {{5, QStringLiteral("MÜŞTERİLER")}, {6, QStringLiteral("İstanbul")},
                                   {7, QStringLiteral("istanbul")}},
                                  {{1, 1, 5}, {2, 1, 7}});
    OldVersionImport import(Db::DbConnection());
    QCOMPARE(import.run(path), OldVersionImport::Outcome::Completed);
    QCOMPARE(import.counts().groupsAdded, 1); // "İstanbul"; "istanbul" folds onto it
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Grup")), 2);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM KisiGrup WHERE grupid = ?"), {existing}), 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM KisiGrup k JOIN Grup g ON g.id = k.grupid "
                                  "WHERE g.Grup = 'İstanbul'")),
             1);
}

void TestOldVersionImport::membershipsMissingASideAreSkipped()
{
    // Contact 2's number "12" is skipped, and group 2 has no name.
    const QString path = writeOld({contact(1, QStringLiteral("5321234567")), contact(2, QStringLiteral("12"))},
                                  {{1, QStringLiteral("A")}, {2, QVariant()}},
                                  {{1, 1, 1}, {2, 99, 1}, {3, 1, 99}, {4, 2, 1}, {5, 1, 2}, {6, QVariant(), 1},
                                   {7, 1, 1}});
    OldVersionImport import(Db::DbConnection());
    QCOMPARE(import.run(path), OldVersionImport::Outcome::Completed);
    QCOMPARE(import.counts().memberships, 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM KisiGrup")), 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Grup")), 1); // the nameless group is not created
}

void TestOldVersionImport::secondRunAddsNothing()
{
    const QString path = writeOld({contact(1, QStringLiteral("5321234567")), contact(2, QStringLiteral("5321234568"))},
                                  {{1, QStringLiteral("A")}, {2, QStringLiteral("B")}}, {{1, 1, 1}, {2, 2, 1}, {3, 2, 2}});
    // Hashing before the runs lets the last check show that two imports leave the source file
    // unchanged.
    const QByteArray before = fileHash(path);
    QCOMPARE(OldVersionImport(Db::DbConnection()).run(path), OldVersionImport::Outcome::Completed);
    OldVersionImport again(Db::DbConnection());
    QCOMPARE(again.run(path), OldVersionImport::Outcome::Completed);
    // On the second run both contacts are found, and no group or membership is added again.
    QCOMPARE(again.counts().added, 0);
    QCOMPARE(again.counts().found, 2);
    QCOMPARE(again.counts().groupsAdded, 0);
    QCOMPARE(again.counts().memberships, 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM TelDef")), 2);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Grup")), 2);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM KisiGrup")), 3);
    QCOMPARE(fileHash(path), before);
}

void TestOldVersionImport::withoutKisiGrupGroupsComeWithoutMembers()
{
    // oldVersionTables returns TelDef, Grup and KisiGrup in that order, so removeLast drops
    // KisiGrup.
    auto tables = MdbWriter::oldVersionTables({contact(1, QStringLiteral("5321234567"))},
                                              {{1, QStringLiteral("A")}}, {});
    tables.removeLast();
    const QString path = m_dir.filePath(QStringLiteral("nokisigrup.mdb"));
    // Default write options, as {} here, are enough for the import to accept the file.
    QVERIFY(MdbWriter::write(path, tables, {}));
    OldVersionImport import(Db::DbConnection());
    QCOMPARE(import.run(path), OldVersionImport::Outcome::Completed);
    // A file without KisiGrup still imports its contacts and groups. Only the memberships are
    // missing.
    QCOMPARE(import.counts().added, 1);
    QCOMPARE(import.counts().groupsAdded, 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM KisiGrup")), 0);
}

void TestOldVersionImport::badFilesWriteNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("outcome");
    // Outcomes are carried as int through the data table and compared as int.
    const int notOld = int(OldVersionImport::Outcome::NotOldFile);
    QTest::newRow("empty_path") << "empty" << int(OldVersionImport::Outcome::NoFile);
    QTest::newRow("missing") << "missing" << notOld;
    QTest::newRow("folder") << "folder" << notOld;
    QTest::newRow("text_file") << "text" << notOld;
    QTest::newRow("live_database") << "live" << notOld;
    // These two rows are written by MdbWriter but have the wrong shape. One lacks the Grup table;
    // the other has ten TelDef columns instead of eleven.
    QTest::newRow("no_grup") << "nogrup" << notOld;
    QTest::newRow("narrow_teldef") << "narrow" << notOld;
    // A file that is well formed but has no contacts gives NoRecords instead of NotOldFile.
    QTest::newRow("empty_teldef") << "emptyteldef" << int(OldVersionImport::Outcome::NoRecords);
    QTest::newRow("truncated") << "truncated" << notOld;
    // The zero rows blank one 4096-byte page, whose number is the digit after "zero".
    QTest::newRow("header_zeroed") << "zero0" << notOld;
    QTest::newRow("catalog_zeroed") << "zero2" << notOld;
    QTest::newRow("teldef_definition_zeroed") << "zero4" << notOld;
}

void TestOldVersionImport::badFilesWriteNothing()
{
    QFETCH(QString, kind);
    QFETCH(int, outcome);
    QString path = m_dir.filePath(QStringLiteral("bad.mdb"));
    const QList<QVariantList> contacts = {contact(1, QStringLiteral("5321234567"))};
    const QList<QVariantList> groups = {{1, QStringLiteral("A")}};
    if (kind == QLatin1String("empty")) {
        path.clear();
    } else if (kind == QLatin1String("folder")) {
        // The folder itself is passed as the file to import.
        path = m_dir.path();
    } else if (kind == QLatin1String("text")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("GsmNo;Ad\n5321234567;Ali\n");
    } else if (kind == QLatin1String("live")) {
        // The live database file that the test is writing into is offered as the old file.
        path = m_db->path();
    } else if (kind == QLatin1String("nogrup") || kind == QLatin1String("narrow")) {
        auto tables = MdbWriter::oldVersionTables(contacts, groups, {});
        if (kind == QLatin1String("nogrup"))
            tables.removeAt(1);
        else
            tables[0].columns.resize(10);
        QVERIFY(MdbWriter::write(path, tables, {}));
    } else if (kind == QLatin1String("emptyteldef")) {
        path = writeOld({}, groups, {});
    } else if (kind.startsWith(QLatin1String("zero")) || kind == QLatin1String("truncated")) {
        path = writeOld(contacts, groups, {{1, 1, 1}});
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        if (kind == QLatin1String("truncated")) {
            // Keeps three whole 4096-byte pages plus 100 bytes, 12388 bytes in all.
            bytes.truncate(3 * 4096 + 100);
        } else {
            // "zero2" gives page 2, so bytes 8192 to 12287 become zero.
            const int page = kind.mid(4).toInt();
            bytes.replace(page * 4096, 4096, QByteArray(4096, '\0'));
        }
        // readAll left the position at the end, so the file is emptied with resize(0) and the new
        // bytes are then written from its start.
        f.resize(0);
        f.write(bytes);
    }
    const QByteArray before = fileHash(path);
    // SQLite's total_changes() counts rows inserted, updated or deleted on this connection. An
    // equal value afterwards shows the failed run changed nothing.
    const qint64 changesBefore = count(QStringLiteral("SELECT total_changes()"));
    OldVersionImport import(Db::DbConnection());
    QCOMPARE(int(import.run(path)), outcome);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM TelDef")), 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Grup")), 0);
    QCOMPARE(count(QStringLiteral("SELECT total_changes()")), changesBefore);
    // The folder is not a file to hash, and an empty path has nothing to compare.
    if (!path.isEmpty() && kind != QLatin1String("folder"))
        QCOMPARE(fileHash(path), before);
}

void TestOldVersionImport::progressAndPhases()
{
    // The middle contact's number "bad" is skipped, yet it still counts toward progress.
    const QString path = writeOld({contact(1, QStringLiteral("5321234567")), contact(2, QStringLiteral("bad")),
                                   contact(3, QStringLiteral("5321234569"))},
                                  {{1, QStringLiteral("A")}}, {{1, 1, 1}});
    AppState state;
    QStringList phases;
    int startedWith = -1, finishedAt = -1;
    OldVersionImport::Hooks hooks;
    // AppState receives ProgressTotal and ProgressDone as the contacts go through.
    hooks.progress = &state;
    // While the run goes on, data.mdb holds its record with the contacts it stored,
    // which the next start would tell if the program were killed now.
    QStringList recordAfterContacts;
    hooks.phase = [&](const QString &text) {
        phases << text;
        // On entering the groups phase, the run's record in ImportRun is read. At that moment it
        // holds the source path and the two contacts stored.
        if (text == OldVersionImport::groupsText())
            recordAfterContacts = singleRowTexts(Db::DbConnection(), QStringLiteral("SELECT source, rows FROM ImportRun"));
    };
    // contactsStarted receives the TelDef row count, skipped rows included.
    hooks.contactsStarted = [&](int total) { startedWith = total; };
    // Records how far progress had gone when the contacts phase ended.
    hooks.contactsFinished = [&] { finishedAt = state.ProgressDone; };
    OldVersionImport import(Db::DbConnection());
    QCOMPARE(import.run(path, hooks), OldVersionImport::Outcome::Completed);
    QCOMPARE(recordAfterContacts, (QStringList{path, QStringLiteral("2")}));
    // Settled at its end.
    QCOMPARE(Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT count(*) FROM ImportRun"))->toInt(), 0);
    // Total and done are both 3, so skipped rows advance the progress too.
    QCOMPARE(state.ProgressTotal, 3);
    QCOMPARE(state.ProgressDone, 3);
    QCOMPARE(startedWith, 3);
    QCOMPARE(finishedAt, 3);
    // The phase hook sees exactly these four texts, in this order.
    QCOMPARE(phases, (QStringList{OldVersionImport::openingText(), OldVersionImport::contactsText(),
                                  OldVersionImport::groupsText(), OldVersionImport::membershipsText()}));
}

void TestOldVersionImport::damagedAccessFilesAreNotOldFiles_data()
{
    QTest::addColumn<QString>("source");
    // -1 in either column leaves the file whole or unchanged in that respect.
    QTest::addColumn<qint64>("changeAt"); // -1: none
    QTest::addColumn<qint64>("cutAt");    // -1: whole
    // One changed byte in the catalog made the Access library crash.
    QTest::newRow("changed_byte") << "testUnicodeCompV2003.mdb" << qint64(8247) << qint64(-1);
    // An interrupted copy of a Jet 3 file made it loop, memory growing, for ever.
    QTest::newRow("cut_copy") << "testV1997.mdb" << qint64(-1) << qint64(93334);
}

// The helper's crash or hang over a damaged file is the fixed message, with
// nothing written, and the program goes on.
void TestOldVersionImport::damagedAccessFilesAreNotOldFiles()
{
    QFETCH(QString, source);
    QFETCH(qint64, changeAt);
    QFETCH(qint64, cutAt);
    QFile original(mdbData(source));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QByteArray bytes = original.readAll();
    if (changeAt >= 0)
        bytes[changeAt] = 0x42;
    if (cutAt >= 0)
        bytes.truncate(cutAt);
    const QString path = m_dir.filePath(QStringLiteral("hasarli.mdb"));
    QFile damaged(path);
    QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(damaged.write(bytes), bytes.size());
    damaged.close();

    OldMdbReader::Options reading;
    // Three seconds bound how long the reader waits before giving up on its helper.
    reading.timeoutMs = 3000;
    OldMdbReader reader(reading);
    // The two requested names are the sample files' own tables. The reader must refuse the damaged
    // copy and say why.
    QVERIFY(!reader.read(path, {QStringLiteral("Table"), QStringLiteral("Table1")}));
    QVERIFY(!reader.error().isEmpty());

    int yields = 0;
    OldVersionImport::Hooks hooks;
    hooks.yield = [&yields] { ++yields; };
    // The import gets the same timeout through its reader options.
    OldVersionImport import(Db::DbConnection(), reading);
    const OldVersionImport::Outcome outcome = import.run(path, hooks);
    QCOMPARE(outcome, OldVersionImport::Outcome::NotOldFile);
    QCOMPARE(OldVersionImport::messageFor(outcome, import.counts()),
             QStringLiteral("Bu Dosya Eski Versiyon Bir Textoria Dosyası Değil"));
    // yield is called while the reader waits on its helper, so a window can be redrawn during the
    // wait.
    QVERIFY(yields > 0); // the window was drawn while the helper read
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM TelDef")), 0);
}

void TestOldVersionImport::helperFaults_data()
{
    QTest::addColumn<QByteArray>("script");
    // Each row is a shell script body that replaces the helper.
    QTest::newRow("crash") << QByteArray("kill -SEGV $$");
    // Prints the start of a valid answer, then aborts before any column or row.
    QTest::newRow("crash_while_answering") << QByteArray("printf 'j\t4\nt\tTelDef\n'; kill -ABRT $$");
    // exec makes sleep the helper process itself, so the timeout has to end that process.
    QTest::newRow("hang") << QByteArray("exec sleep 30");
    // The rows after this one send a line of unknown kind, a row before any column, answers
    // without an end line and an end line missing its newline.
    QTest::newRow("garbled_answer") << QByteArray("printf 'x\ty\n'");
    QTest::newRow("row_before_columns") << QByteArray("printf 'j\t4\nt\tTelDef\nr\t=1\n'");
    QTest::newRow("unfinished_answer") << QByteArray("printf 'j\t4\nm\tTelDef\nm\tGrup\nm\tKisiGrup\n'");
    QTest::newRow("unfinished_line") << QByteArray("printf 'j\t4\nm\tTelDef\nm\tGrup\nm\tKisiGrup\ne'");
    // A valid header and one column, then the same row without end, which the answer bound has to
    // cut off.
    QTest::newRow("endless_answer") << QByteArray("printf 'j\t4\nt\tTelDef\nc\tT\tA\n'; exec yes 'r	=x'");
    // An empty script leaves no helper file at all.
    QTest::newRow("failed") << QByteArray("exit 2");
    QTest::newRow("no_helper") << QByteArray();
}

// Whatever befalls the helper, the reader says the file was not read, in
// bounded time, and the import says it is no old-version file.
void TestOldVersionImport::helperFaults()
{
    QFETCH(QByteArray, script);
    const QString helper = m_dir.filePath(QStringLiteral("sahte-mdbread"));
    // Removes the previous row's script, so the no_helper row finds nothing at that path.
    QFile::remove(helper);
    if (!script.isEmpty()) {
        QFile f(helper);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + script + "\n");
        f.close();
        QVERIFY(QFile::setPermissions(helper, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    // The file is a real old file, but the script answers in place of reading it.
    const QString path = writeOld({contact(1, QStringLiteral("5321234567"))}, {{1, QStringLiteral("A")}}, {});
    OldMdbReader::Options reading;
    reading.helper = helper;
    // A 300 ms timeout keeps the hang row from waiting out the 30-second sleep.
    reading.timeoutMs = 300;
    // 1 << 20 caps the answer at 1048576 bytes.
    reading.maxAnswerBytes = 1 << 20;
    OldMdbReader reader(reading);
    QVERIFY(!reader.read(path, {QStringLiteral("TelDef"), QStringLiteral("Grup"), QStringLiteral("KisiGrup")}));
    QVERIFY(!reader.error().isEmpty());
    // The import uses the same options, so the same fault reaches it, and it reports NotOldFile.
    QCOMPARE(OldVersionImport(Db::DbConnection(), reading).run(path), OldVersionImport::Outcome::NotOldFile);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM TelDef")), 0);
}

// Damage anywhere in an old file gives the import's outcome, never a crash or
// a stuck program: a short fuzz run of changed bytes and cut copies.
void TestOldVersionImport::damagedBytesNeverCrash()
{
    QList<QVariantList> contacts;
    // Forty contacts with numbers "5321234501" to "5321234540", and three memberships across two
    // groups.
    for (int i = 1; i <= 40; ++i)
        contacts << contact(i, QStringLiteral("53212345%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Ad%1").arg(i));
    const QString good = writeOld(contacts, {{1, QStringLiteral("A")}, {2, QStringLiteral("B")}},
                                  {{1, 1, 1}, {2, 2, 2}, {3, 3, 1}});
    QFile f(good);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray original = f.readAll();
    // A fixed seed makes the same 100 damaged copies on every run.
    QRandomGenerator random(20241214);
    const QString bad = m_dir.filePath(QStringLiteral("hasarli.mdb"));
    OldMdbReader::Options reading;
    reading.timeoutMs = 1500;
    int refused = 0;
    for (int round = 0; round < 100; ++round) {
        QByteArray damaged = original;
        // bounded(8) returns 0 to 7, so each copy has 1 to 8 bytes replaced with random values.
        const int changes = 1 + random.bounded(8);
        for (int i = 0; i < changes; ++i)
            damaged[random.bounded(damaged.size())] = char(random.bounded(256));
        // Rounds 0, 5, 10 and so on also cut the copy to a random length below its size.
        if (round % 5 == 0)
            damaged.truncate(random.bounded(damaged.size()));
        QFile out(bad);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(damaged);
        out.close();
        // The database is not reset between rounds, so later rounds may find contacts from earlier
        // ones. Only the outcome is checked.
        OldVersionImport import(Db::DbConnection(), reading);
        const OldVersionImport::Outcome outcome = import.run(bad);
        QVERIFY2(outcome == OldVersionImport::Outcome::Completed || outcome == OldVersionImport::Outcome::NoRecords
                     || outcome == OldVersionImport::Outcome::NotOldFile,
                 qPrintable(import.detail()));
        refused += outcome == OldVersionImport::Outcome::NotOldFile ? 1 : 0;
    }
    // At least one refusal shows that the damage really reached the reader.
    QVERIFY(refused > 0);
}

namespace {
// Shell commands for stand-in answers: `n` contact rows from number 5300000001 on
// (awk), Grup with one group, KisiGrup joining the first contact to it.
QByteArray contactRows(int n, int from = 1)
{
    // The awk loop prints rows `from` to `from + n - 1`. Row i has id i and the number "53"
    // followed by i in eight digits, so i = 1 gives "5300000001". Fields carrying values start
    // with '=', and the other columns are '-'.
    return "awk 'BEGIN{for(i=" + QByteArray::number(from) + ";i<" + QByteArray::number(from + n)
           + ";i++) printf \"r\\t=%d\\t=53%08d\\t=Ad %d\\t=Soyad\\t-\\t=Van\\t-\\t-\\t-\\t=01.02.1980\\t-\\n\", i, i, i}'";
}
// Grup with an integer id column and a text name column, holding one group with id 1.
const QByteArray grupTable = "printf 't\\tGrup\\nc\\tV\\tid\\nc\\tT\\tGrup\\nr\\t=1\\t=Yeni\\n'";
// One membership that joins contact 1 to group 1.
const QByteArray kisiGrupTable =
    "printf 't\\tKisiGrup\\nc\\tV\\tid\\nc\\tV\\tkisiid\\nc\\tV\\tgrupid\\nr\\t=1\\t=1\\t=1\\n'";
// The line that closes a complete answer.
const QByteArray endLine = "printf 'e\\n'";
} // namespace

void TestOldVersionImport::cutAnswerSaysWhatWasWritten_data()
{
    QTest::addColumn<QByteArray>("read");    // the answer to the reading, after TelDef's columns
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("added");          // contacts in data.mdb afterwards
    QTest::addColumn<int>("groups");         // groups in data.mdb afterwards
    QTest::addColumn<QString>("cut");        // the line that says where; empty: no box of a cut
    // The full reading answer is 40 contacts, one group, one membership and the end line.
    const QByteArray all = contactRows(40) + "\n" + grupTable + "\n" + kisiGrupTable + "\n" + endLine;
    const int cut = int(OldVersionImport::Outcome::ReadCut);
    QTest::newRow("whole") << all << int(OldVersionImport::Outcome::Completed) << 40 << 1 << QString();
    QTest::newRow("garbled_line_in_teldef")
        << contactRows(25) + "\nprintf 'x\\ty\\n'" << cut << 25 << 0
        << "Eski veri dosyasının TelDef tablosu 26. kayıttan itibaren okunamadı.";
    QTest::newRow("crash_in_teldef") << contactRows(25) + "\nkill -SEGV $$" << cut << 25 << 0
                                     << "Eski veri dosyasının TelDef tablosu 26. kayıttan itibaren okunamadı.";
    // The group row lacks its newline, so no group is read and the cut is at Grup's first row.
    QTest::newRow("cut_line_in_grup") << contactRows(40) + "\nprintf 't\\tGrup\\nc\\tV\\tid\\nc\\tT\\tGrup\\nr\\t=1'"
                                      << cut << 40 << 0
                                      << "Eski veri dosyasının Grup tablosu 1. kayıttan itibaren okunamadı.";
    // Every row arrives but no end line follows. The message puts the cut at KisiGrup's second
    // row, while the group and all 40 contacts stay.
    QTest::newRow("no_end") << contactRows(40) + "\n" + grupTable + "\n" + kisiGrupTable << cut << 40 << 1
                            << "Eski veri dosyasının KisiGrup tablosu 2. kayıttan itibaren okunamadı.";
    // Nothing written before the cut: no old-version file, as before.
    QTest::newRow("garbled_before_any_row") << QByteArray("printf 'x\\ty\\n'") << int(OldVersionImport::Outcome::NotOldFile)
                                            << 0 << 0 << QString();
}

// An answer that ends early after rows were written (garbled, cut, the helper
// dead): what was written stays, and the box says how many rows from which
// table and from which row on the file could not be read.
void TestOldVersionImport::cutAnswerSaysWhatWasWritten()
{
    QFETCH(QByteArray, read);
    QFETCH(int, outcome);
    QFETCH(int, added);
    QFETCH(int, groups);
    QFETCH(QString, cut);
    // The first look always gets a whole answer of 40 contacts, so only the reading differs
    // between rows.
    const QString helper = standIn(contactRows(40) + "\n" + grupTable + "\n" + endLine, read);
    const QString path = m_dir.filePath(QStringLiteral("eski.mdb"));
    // Opening for writing creates an empty file at the path. The helper script never reads it.
    QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    OldMdbReader::Options reading;
    reading.helper = helper;
    reading.timeoutMs = 5000;
    OldVersionImport import(Db::DbConnection(), reading);
    QCOMPARE(int(import.run(path)), outcome);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM TelDef")), added);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Grup")), qint64(groups));
    // Whatever was written is reported at once, so no ImportRun record is left for the next start.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM ImportRun")), 0); // said now, not again at the next start
    const QString box = OldVersionImport::messageFor(OldVersionImport::Outcome(outcome), import.counts());
    if (cut.isEmpty()) {
        QVERIFY2(!box.contains(QStringLiteral("yarıda")), qPrintable(box));
        return;
    }
    // For no_end this builds "...: 41 kayıt...\r\nTelDef : 40 kayıt\r\nGrup : 1 kayıt", then the
    // row's line and the reader's cutReason.
    QString expected = QStringLiteral("Aktarım yarıda kaldı: %1 kayıt telefon defterine yazıldı.\r\nTelDef : %2 kayıt")
                           .arg(added + groups)
                           .arg(added);
    // The Grup line appears only when a group was written.
    if (groups > 0)
        expected += QStringLiteral("\r\nGrup : %1 kayıt").arg(groups);
    expected += QStringLiteral("\r\n") + cut + QStringLiteral("\r\n") + import.counts().cutReason;
    QCOMPARE(box, expected);
    QVERIFY(import.counts().cutReason.startsWith(QStringLiteral("Access veri dosyası")));
}

void TestOldVersionImport::largeAnswersStreamInLittleMemory_data()
{
    QTest::addColumn<QByteArray>("look");
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // how the box begins
    // A million rows of eleven values each (some 90 MB): ten with a mobile number.
    const QByteArray million = "awk 'BEGIN{for(i=1;i<=1000000;i++) printf \"r\\t=%d\\t=%s\\t=Ad Soyad %d\\t=Soyad"
                               "\\t=Adres %d\\t=Şehir\\t=2121234567\\t=2127654321\\t=e%d@ornek.com.tr"
                               "\\t=01.02.1980\\t=15.06.2005\\n\", i, (i % 100000 == 0 ? sprintf(\"53%08d\", i) : "
                               "\"12\"), i, i, i}'\n" + grupTable + "\n" + kisiGrupTable + "\n" + endLine;
    // The same million-row answer serves both the first look and the reading.
    QTest::newRow("million_rows") << million << million << 0 << "Veri Aktarımı Tamamlandı";
    // Ten rows, then rows without end up to the answer's bound (128 MiB).
    QTest::newRow("endless") << contactRows(10) + "\n" + grupTable + "\n" + endLine
                             << contactRows(10) + "\nexec yes 'r\t=x\t=1\t=a\t=b\t=c\t=d\t=e\t=f\t=g\t=h\t=i'" << 1
                             << "Aktarım yarıda kaldı: 10 kayıt telefon defterine yazıldı.\r\nTelDef : 10 kayıt\r\n"
                                "Eski veri dosyasının TelDef tablosu ";
}

// Whatever the helper answers, the importing side stays small: the import
// runs in a child whose address space is bounded to 256 MiB (a million rows
// held whole took a gigabyte), and ends with its box.
void TestOldVersionImport::largeAnswersStreamInLittleMemory()
{
    QFETCH(QByteArray, look);
    QFETCH(QByteArray, read);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    const QString helper = standIn(look, read);
    const QString path = m_dir.filePath(QStringLiteral("eski.mdb"));
    QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    const QString mdb = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".mdb"));
    QProcess child;
    // The child's stderr goes straight to the test log, so standard output carries only the box
    // text.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The importunderlimit program is expected next to the test binary. It gets the limit in MiB,
    // the old file, a database path to write and the helper script.
    child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/importunderlimit"),
                {QStringLiteral("256"), path, mdb, helper});
    // Two minutes bound the whole child run.
    QVERIFY(child.waitForFinished(120000));
    const QString box = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // Exit code and box text are checked together, and the box is printed if either check fails.
    QVERIFY2(child.exitCode() == exitCode && box.startsWith(said), qPrintable(box));
    // The child's database file is opened under a separate connection name, so the default
    // connection stays as it is.
    QVERIFY(Db::openConnection(QStringLiteral("child"), mdb));
    {
        const QSqlDatabase db = QSqlDatabase::database(QStringLiteral("child"));
        // Both rows expect exactly the ten contacts with valid numbers.
        QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT count(*) FROM TelDef"))->toInt(), 10);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("child"));
}

namespace {

// What the phone book holds, by content (ids differ from run to run): the
// contacts, the group names and the memberships as number and group.
QStringList phoneBook()
{
    QStringList out;
    // Each query adds its rows as "kind:cell|cell…". A failed query adds a single "unreadable"
    // line, which then fails any comparison.
    const auto part = [&out](const QString &kind, const QString &sql) {
        const auto rows = Sql::rows(Db::DbConnection(), sql);
        if (!rows) {
            out << kind + QStringLiteral(" unreadable");
            return;
        }
        for (const QVariantList &row : *rows) {
            QStringList cells;
            for (const QVariant &v : row)
                cells << v.toString();
            out << kind + QLatin1Char(':') + cells.join(QLatin1Char('|'));
        }
    };
    part(QStringLiteral("k"), QStringLiteral("SELECT GsmNo,Ad,Soyad,Adres,Sehir,Telefon,Fax,EMail,DGun,EvYil FROM TelDef"));
    part(QStringLiteral("g"), QStringLiteral("SELECT Grup FROM Grup"));
    part(QStringLiteral("m"), QStringLiteral("SELECT t.GsmNo, g.Grup FROM KisiGrup m JOIN TelDef t ON t.id = m.kisiid "
                                             "JOIN Grup g ON g.id = m.grupid"));
    // Sorting removes any dependence on row order, so two books with the same contents compare
    // equal.
    out.sort();
    return out;
}

// Inclusion counted with repeats: each line of part removes one matching line from a copy of
// whole. Example: part {a, a} against whole {a, b} fails on the second a.
bool isSubset(const QStringList &part, const QStringList &whole)
{
    QStringList left = whole;
    for (const QString &line : part)
        if (!left.removeOne(line))
            return false;
    return true;
}

} // namespace

// A stop at any moment (the first look, the contacts, the groups, the
// memberships, while the helper reads; by the user or by the program's end)
// leaves only whole rows of the file, the count the box says, and a run
// again over the same file ends as one run that was never stopped would.
void TestOldVersionImport::stopKeepsWholeRowsAndARerunCompletes()
{
    // The seed comes from TEXTORIA_OLDSTOP_SEED when it is set, and is random otherwise. It is
    // printed so a failing round can be replayed.
    const quint32 seed = qEnvironmentVariableIsSet("TEXTORIA_OLDSTOP_SEED")
                             ? quint32(qEnvironmentVariableIntValue("TEXTORIA_OLDSTOP_SEED"))
                             : QRandomGenerator::global()->generate();
    qInfo("TEXTORIA_OLDSTOP_SEED=%u", seed);
    QRandomGenerator random(seed);
    const QStringList names{QStringLiteral("Ayşe"), QStringLiteral("İsmail"), QStringLiteral("Işık"),
                            QStringLiteral("Çağrı"), QStringLiteral("O'Neil")};
    // Names that fold onto one another under Turkish case rules, plus an empty name.
    const QStringList groupNames{QStringLiteral("Müşteriler"), QStringLiteral("MÜŞTERİLER"), QStringLiteral("İzmir"),
                                 QStringLiteral("ızmir"), QStringLiteral("Bayiler"), QStringLiteral("")};
    int stops = 0;
    for (int round = 0; round < 10; ++round) {
        const QString where = QStringLiteral("seed %1 round %2").arg(seed).arg(round);
        // The old file: numbers valid, repeated or bad; groups whose names may fold together.
        QList<QVariantList> contacts, groups, memberships;
        // bounded(1, 160) gives 1 to 159 contacts.
        const int contactCount = random.bounded(1, 160);
        QStringList numbers;
        for (int i = 1; i <= contactCount; ++i) {
            // "532" plus seven zero-padded digits makes ten. One number in six repeats an earlier
            // one, and of the rest one in ten becomes the invalid "12".
            QString number = QStringLiteral("532%1").arg(random.bounded(10000000), 7, 10, QLatin1Char('0'));
            if (!numbers.isEmpty() && random.bounded(6) == 0)
                number = numbers.at(random.bounded(numbers.size()));
            else if (random.bounded(10) == 0)
                number = QStringLiteral("12");
            numbers << number;
            contacts << contact(i, number, names.at(random.bounded(names.size())) + QString::number(i));
        }
        const int groupCount = random.bounded(0, 5);
        for (int i = 1; i <= groupCount; ++i)
            groups << QVariantList{i, groupNames.at(random.bounded(groupNames.size()))};
        // Up to three memberships per contact, only when there are groups. Ids reach one past
        // contactCount and groupCount, so some memberships point at rows that do not exist.
        for (int i = 0, n = groupCount ? random.bounded(0, 3 * contactCount) : 0; i < n; ++i)
            memberships << QVariantList{i + 1, random.bounded(1, contactCount + 2), random.bounded(1, groupCount + 2)};
        const QString path = writeOld(contacts, groups, memberships);
        // Numbers already in the phone book, and a group already there.
        const auto seedBook = [&] {
            for (int i = 0; i < contactCount; i += 1 + random.bounded(8))
                QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO TelDef (GsmNo, Ad) VALUES (?, ?)"),
                                  {numbers.at(i), QStringLiteral("Önceden")}));
            QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO Grup (Grup) VALUES ('müşteriler')")));
        };
        const quint32 bookSeed = random.generate();

        // The run that is never stopped.
        m_db.reset(); // one data folder at a time
        m_db = std::make_unique<TestDatabase>();
        random.seed(bookSeed);
        seedBook();
        const QStringList before = phoneBook();
        {
            OldVersionImport import(Db::DbConnection());
            QCOMPARE(import.run(path, {}), OldVersionImport::Outcome::Completed);
        }
        const QStringList whole = phoneBook();

        // The same, stopped after a number of asks.
        m_db.reset(); // one data folder at a time
        m_db = std::make_unique<TestDatabase>();
        random.seed(bookSeed);
        seedBook();
        QCOMPARE(phoneBook(), before);
        // The stop comes after 0 up to 2·contacts + 2·memberships + 7 asks, so it can fall in any
        // phase or after the run's end.
        const int stopAt = random.bounded(0, 2 * contactCount + 2 * int(memberships.size()) + 8);
        // In one round out of three the stop also ends every off-thread job, as at program end.
        const bool byEnd = random.bounded(3) == 0;
        int asked = 0;
        AppState state;
        int doneAtStop = -1; // the contacts gone through when the stop was first answered
        OldVersionImport::Hooks hooks;
        hooks.progress = &state;
        // The hook answers false for the first stopAt asks and true from then on. The first true
        // records progress and, if byEnd is set, calls endEveryJob once.
        hooks.stopped = [&] {
            if (asked++ < stopAt)
                return false;
            if (doneAtStop < 0)
                doneAtStop = state.ProgressDone;
            if (byEnd && !OffThread::ending())
                OffThread::endEveryJob();
            return true;
        };
        OldVersionImport stopped(Db::DbConnection());
        const OldVersionImport::Outcome outcome = stopped.run(path, hooks);
        // The ending state is read before beginAnew clears it, so the next round and the rerun
        // start normally.
        const bool ended = OffThread::ending();
        OffThread::beginAnew();
        const QStringList part = phoneBook();
        QVERIFY2(outcome == OldVersionImport::Outcome::Stopped || outcome == OldVersionImport::Outcome::Completed,
                 qPrintable(where));
        // The stopped book must contain the starting book and lie within the uninterrupted result.
        QVERIFY2(isSubset(before, part) && isSubset(part, whole), qPrintable(where));
        // New contacts are the k: lines gained over the seeded book, which must equal the counts'
        // added.
        const int addedThere = int(std::count_if(part.begin(), part.end(), [](const QString &l) {
                                   return l.startsWith(QLatin1String("k:"));
                               }) - std::count_if(before.begin(), before.end(), [](const QString &l) {
                                   return l.startsWith(QLatin1String("k:"));
                               }));
        QVERIFY2(stopped.counts().added == addedThere, qPrintable(where));
        if (outcome == OldVersionImport::Outcome::Stopped) {
            ++stops;
            // Heard before the next contact.
            QVERIFY2(state.ProgressDone == std::max(doneAtStop, 0), qPrintable(where));
            // The box says the contacts and the groups that went in.
            const auto lines = [](const QStringList &book, QLatin1String kind) {
                return int(std::count_if(book.begin(), book.end(), [kind](const QString &l) { return l.startsWith(kind); }));
            };
            const int groupsThere = lines(part, QLatin1String("g:")) - lines(before, QLatin1String("g:"));
            QCOMPARE(stopped.counts().groupsAdded, groupsThere);
            QCOMPARE(OldVersionImport::messageFor(outcome, stopped.counts()),
                     ContactImporter::stoppedText(addedThere)
                         + (groupsThere > 0 ? QStringLiteral("\r\nEklenen grup sayısı : %1").arg(groupsThere)
                                            : QString()));
            // Ended under the program, the next start tells what went in; stopped by
            // the user, the box said it.
            // (A stop in the first look comes before the run is recorded.)
            const qint64 unsettled = count(QStringLiteral("SELECT count(*) FROM ImportRun"));
            // A stop by the user leaves no ImportRun record. A stop at program end that stored
            // contacts leaves one record with that row count. One that stored none may or may not
            // leave a record.
            const bool told = !ended ? unsettled == 0
                              : addedThere > 0
                                  ? unsettled == 1
                                        && count(QStringLiteral("SELECT rows FROM ImportRun")) == addedThere
                                  : unsettled <= 1;
            QVERIFY2(told, qPrintable(where + QStringLiteral(" unsettled %1").arg(unsettled)));
        } else {
            // Come to its end (a stop heard only as the helper ended finds every row in): nothing left to tell.
            QVERIFY2(part == whole, qPrintable(where));
            QVERIFY2(count(QStringLiteral("SELECT count(*) FROM ImportRun")) == 0, qPrintable(where));
        }

        // Run again to its end: as if it had never been stopped.
        OldVersionImport again(Db::DbConnection());
        QCOMPARE(again.run(path, {}), OldVersionImport::Outcome::Completed);
        QVERIFY2(phoneBook() == whole, qPrintable(where));
    }
    qInfo("%d of 10 runs stopped before their end", stops);
}

// A stop heard among the groups or the memberships comes after every contact:
// the box says the groups that went in as well as the contacts, as the phone
// book holds them; a stop among the contacts says the contacts alone.
void TestOldVersionImport::stopSaysTheGroupsItLeft_data()
{
    QTest::addColumn<int>("phase");   // 0 contacts, 1 groups, 2 memberships
    // "after" is a lower bound: the stop is asked for once the table holds at least that many
    // rows.
    QTest::addColumn<int>("after");   // rows of that phase in data.mdb when the stop is asked
    QTest::addColumn<int>("contacts"); // the box's contacts
    QTest::addColumn<int>("groups");   // the box's groups
    QTest::newRow("among the contacts") << 0 << 2 << 2 << 0;
    // A stop among the groups comes after all five contacts, with two groups in.
    QTest::newRow("among the groups") << 1 << 2 << 5 << 2;
    QTest::newRow("at the first group") << 1 << 0 << 5 << 0;
    // A stop among the memberships comes after every contact and all four groups.
    QTest::newRow("among the memberships") << 2 << 1 << 5 << 4;
}

void TestOldVersionImport::stopSaysTheGroupsItLeft()
{
    QFETCH(int, phase);
    QFETCH(int, after);
    QFETCH(int, contacts);
    QFETCH(int, groups);
    QList<QVariantList> people, memberships;
    for (int i = 1; i <= 5; ++i) {
        people << contact(i, QStringLiteral("53212345%1").arg(i, 2, 10, QLatin1Char('0')));
        // Contact i joins group 1 + i % 4, so contacts 1 to 5 go to groups 2, 3, 4, 1 and 2.
        memberships << QVariantList{i, i, 1 + i % 4};
    }
    const QString path = writeOld(people,
                                  {{1, QStringLiteral("Müşteriler")}, {2, QStringLiteral("Bayiler")},
                                   {3, QStringLiteral("İzmir")}, {4, QStringLiteral("Aile")}},
                                  memberships);
    const char *tables[] = {"TelDef", "Grup", "KisiGrup"};
    const QString texts[] = {OldVersionImport::contactsText(), OldVersionImport::groupsText(),
                             OldVersionImport::membershipsText()};
    QString now;
    OldVersionImport::Hooks hooks;
    hooks.phase = [&now](const QString &text) { now = text; };
    // The rows the run wrote are seen on its own connection, committed or not.
    hooks.stopped = [&] {
        // True once the run is in the chosen phase and that table holds `after` rows. With after =
        // 0 in the groups phase, the first ask there stops the run before any group.
        return now == texts[phase]
               && count(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(tables[phase]))) >= after;
    };
    OldVersionImport import(Db::DbConnection());
    QCOMPARE(import.run(path, hooks), OldVersionImport::Outcome::Stopped);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM TelDef")), qint64(contacts));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Grup")), qint64(groups));
    QCOMPARE(import.counts().added, contacts);
    QCOMPARE(import.counts().groupsAdded, groups);
    const QString said = OldVersionImport::messageFor(OldVersionImport::Outcome::Stopped, import.counts());
    QVERIFY2(said.startsWith(ContactImporter::stoppedText(contacts)), qPrintable(said));
    if (groups > 0)
        QVERIFY2(said.endsWith(QStringLiteral("\r\nEklenen grup sayısı : %1").arg(groups)), qPrintable(said));
    else
        QCOMPARE(said, ContactImporter::stoppedText(contacts));
    // Run again to its end: every group and membership in, none twice.
    OldVersionImport again(Db::DbConnection());
    QCOMPARE(again.run(path, {}), OldVersionImport::Outcome::Completed);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM TelDef")), qint64(5));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Grup")), qint64(4));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM KisiGrup")), qint64(5));
    QCOMPARE(again.counts().groupsAdded, 4 - groups);
}

// A file the helper is slow on (or stuck in): it says nothing for half a
// minute, in the first look or after some rows. A stop asked meanwhile ends the
// helper there, before it speaks again: the run ends as stopped with the rows
// it had written, and nothing of the file comes after.
void TestOldVersionImport::stopHeardWhileTheHelperIsSilent_data()
{
    // Where the helper falls silent: in the first look, after ten rows of the
    // reading, or after its whole answer (a helper slow to end).
    QTest::addColumn<int>("silentAt");
    QTest::newRow("first look") << 0;
    QTest::newRow("reading") << 1;
    QTest::newRow("after the answer") << 2;
}

void TestOldVersionImport::stopHeardWhileTheHelperIsSilent()
{
    QFETCH(int, silentAt);
    const QString marker = m_dir.filePath(QStringLiteral("sustu-ve-konustu"));
    QFile::remove(marker);
    // 600 sleeps of 0.05 s make about 30 s of silence. Only then is the marker touched, so the
    // marker's absence proves the helper was ended during its silence.
    const QByteArray silence = "i=0; while [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done; touch '"
                               + marker.toUtf8() + "'";
    // The rest of a complete reading after TelDef's rows: the group, the membership and the end
    // line.
    const QByteArray rest = "\n" + grupTable + "\n" + kisiGrupTable + "\n" + endLine;
    const QByteArray look = contactRows(10) + "\n" + grupTable + "\n" + endLine;
    // Indexed by silentAt: a plain reading; ten rows, silence, then rows 11 to 15 and the rest; or
    // the whole answer followed by silence.
    const QByteArray read[] = {contactRows(10) + rest,
                               contactRows(10) + "\n" + silence + "\n" + contactRows(5, 11) + rest,
                               contactRows(10) + rest + "\n" + silence};
    // For silentAt 0 the silence comes before the first look prints anything.
    const QString helper = standIn(silentAt == 0 ? silence + "\n" + look : look, read[silentAt]);
    const QString path = m_dir.filePath(QStringLiteral("yavas.mdb"));
    QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    OldMdbReader::Options reading;
    reading.helper = helper;
    reading.timeoutMs = 120'000; // the silence is no damage here
    QString phase;
    int asksInSilence = 0;
    OldVersionImport::Hooks hooks;
    hooks.phase = [&phase](const QString &text) { phase = text; };
    // An empty yield still lets the import poll stopped while the helper is silent.
    hooks.yield = [] {}; // as the wizard's, which draws the window
    hooks.stopped = [&] {
        // The silence is recognized by the opening phase, by ten stored contacts, or by the one
        // stored membership.
        const bool silent = silentAt == 0   ? phase == OldVersionImport::openingText()
                            : silentAt == 1 ? count(QStringLiteral("SELECT count(*) FROM TelDef")) == 10
                                            : count(QStringLiteral("SELECT count(*) FROM KisiGrup")) == 1;
        // The third ask during the silence answers true.
        return silent && ++asksInSilence >= 3;
    };
    OldVersionImport import(Db::DbConnection(), reading);
    // Stopped where rows were still to come; once every row was in, the
    // import came to its end whatever the helper did after.
    const OldVersionImport::Outcome outcome = import.run(path, hooks);
    QCOMPARE(outcome, silentAt == 2 ? OldVersionImport::Outcome::Completed : OldVersionImport::Outcome::Stopped);
    // Exactly three asks: once stopped answers true, it is not asked again.
    QCOMPARE(asksInSilence, 3); // heard at once, asked no more
    QVERIFY(!QFile::exists(marker)); // the helper was ended in its silence
    // Contacts 11 to 15 come only after the silence, so a stop there keeps only the first ten.
    const int added = silentAt == 0 ? 0 : 10;
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM TelDef")), qint64(added));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Grup")), qint64(silentAt == 2 ? 1 : 0));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM KisiGrup")), qint64(silentAt == 2 ? 1 : 0));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM ImportRun")), qint64(0));
    QCOMPARE(import.counts().added, added);
    // A stopped run's box is the contact importer's stopped text alone, since no group went in. A
    // completed run's box must not contain "durduruldu".
    if (silentAt < 2)
        QCOMPARE(OldVersionImport::messageFor(outcome, import.counts()), ContactImporter::stoppedText(added));
    else
        QVERIFY(!OldVersionImport::messageFor(outcome, import.counts()).contains(QStringLiteral("durduruldu")));
}

// Creates a QCoreApplication, with no GUI, and runs every test slot of the class.
QTEST_GUILESS_MAIN(TestOldVersionImport)
#include "tst_oldversionimport.moc"

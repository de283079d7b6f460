// The contact row rule and the spreadsheet import, against a fresh data.mdb.
#include "core/appstate.h"
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/sheets/cellformat.h"
#include "core/sheets/sendfile.h"
#include "import/contactimport.h"
#include "import/spreadsheetimport.h"
#include "importfixtures.h"
#include "../core/sheets/xlsxparts.h"
#include "support/testdatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// Builds a row of cells from C strings, read as UTF-8; a nullptr becomes a null QString, so a test
// can hand the importer a cell that is null rather than merely empty, as `row({nullptr, "Adsız"})`
// does for a missing number.
QStringList row(std::initializer_list<const char *> cells)
{
    QStringList out;
    for (const char *c : cells)
        out << (c ? QString::fromUtf8(c) : QString());
    return out;
}

// Builds a full twenty-cell row: the number, the name, then "v3" to "v20", so index i holds "v"
// followed by i+1 (index 10 holds "v11"). Indexes 8 and 9, the two fixed date columns, get valid
// digit dates so that a full row adds nothing to BadDates.
QStringList fullRow(const QString &number, const QString &name)
{
    QStringList r{number, name};
    // Runs eighteen times, from i = 3 to 20, taking the list from two cells to twenty.
    for (int i = 3; i <= 20; ++i)
        r << QStringLiteral("v%1").arg(i);
    r[8] = QStringLiteral("01011980");
    r[9] = QStringLiteral("02022002");
    return r;
}

// Inserts a group by name and returns its new id from the same connection's last insert, so the
// caller can pass it to `start` or delete it again.
qint64 addGroup(const QSqlDatabase &db, const QString &name)
{
    Sql::exec(db, QStringLiteral("INSERT INTO Grup (Grup) VALUES (?)"), {name});
    return Sql::lastInsertId(db);
}

// Seeds an existing contact with fixed values in cf01, resim and RejectedNumber. The tests read
// these back at indexes 10, 20 and 21 of `storedContact` to see which columns an import writes
// over and which it keeps. The new row's id is returned for membership checks.
qint64 addContact(const QSqlDatabase &db, const QString &number, const QString &name)
{
    Sql::exec(db,
              QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, cf01, resim, RejectedNumber) VALUES (?, ?, 'eski', "
                             "'pictures/a.jpg', '1')"),
              {number, name});
    return Sql::lastInsertId(db);
}

// A fresh data.mdb and the file to import in a scratch folder, opened by the
// spreadsheet import.
struct FileImportRig {
    // Owns the fresh database for the rig's lifetime. `db` is declared after it, so it is
    // initialised from an already built `tdb`.
    TestDatabase tdb;
    QSqlDatabase db = tdb.db();
    // Scratch folder; it is removed with the rig, and the imported file goes with it.
    QTemporaryDir dir;
    // The last file written or made. Tests that build a workbook by hand set it themselves before
    // opening `source`.
    QString path;
    SpreadsheetImport source;
    // Receives the text that `checkSheets` and `run` hand back, whether a summary or a refusal.
    QString message;

    // Writes `bytes` as `name` and opens it; the failure's text, or empty.
    QString open(const QString &name, const QByteArray &bytes)
    {
        // Set before writing, so a failure text and `openPath` both refer to the file just named.
        path = dir.filePath(name);
        if (!writeBytes(path, bytes))
            return QStringLiteral("cannot write %1").arg(path);
        return openPath();
    }
    // Lets Debian's Python make `name` (`script` saves its workbook to sys.argv[1]) and opens it.
    QString openMadeBy(const QString &name, const QString &script)
    {
        path = dir.filePath(name);
        // An empty reply means the script ran and saved the workbook. Any other text is the reason
        // it did not, and it is returned unchanged instead of opening a file that may not exist.
        const QString why = runDebianPython(script, {path});
        return why.isEmpty() ? openPath() : why;
    }

private:
    // Opens `path` with the reader's default bounds. An empty string means success; on failure the
    // reader's own error text is appended to a fixed prefix, so a QVERIFY2 shows why.
    QString openPath() { return source.open(path) ? QString() : QStringLiteral("not opened: ") + source.errorText(); }
};

} // namespace

// Qt Test class. Each private slot is a test, and a slot ending in `_data` fills the table that
// its namesake reads row by row with QFETCH.
class TestContactImport : public QObject
{
    Q_OBJECT
private slots:
    void gsmNo_data();
    void gsmNo();
    void dateText_data();
    void dateText();
    void summaryLines();
    void newAndExistingContacts();
    void numberTwiceAndSharedNumber();
    void tenColumnsKeepCustomValues();
    void datesCountedAndConverted();
    void dateFieldValuesNamedByRow();
    void groupMembership();
    void manyMembershipsWrittenTogether();
    void groupGoneWritesNothing();
    void failureKeepsCommittedRowsComplete();
    void secondWriterDuringLargeImport();
    void xlsxTwoSheetsOneSummary();
    void secondSheetEmptyWritesNothing();
    void xlsFile();
    void textFiles_data();
    void textFiles();
    void millionLinesWithoutHoldingThem();
    void workbookTooLargeTogether();
    void textTooManyCells();
    void cutSheetSaysWhatWasWritten_data();
    void cutSheetSaysWhatWasWritten();
    void notANumberNamesSheetAndRow_data();
    void notANumberNamesSheetAndRow();
    void sendFileWorkbookPastItsColumns_data();
    void sendFileWorkbookPastItsColumns();
};

// Cases for `ImportGsmNo`: the raw cell, the text it returns, whether `isValidImportNumber`
// accepts that text, and how much NoNumber rose. A leading "0", "90" or "+90" is dropped, leaving
// the ten digits "5321234567". Values that are too short or too long come back as "00" without
// counting as no number. Only empty or null input returns "00" and adds one to NoNumber.
void TestContactImport::gsmNo_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("noNumber");
    QTest::newRow("ten") << "5321234567" << "5321234567" << true << 0;
    QTest::newRow("zero") << "05321234567" << "5321234567" << true << 0;
    QTest::newRow("ninety") << "905321234567" << "5321234567" << true << 0;
    QTest::newRow("plus_ninety") << "+905321234567" << "5321234567" << true << 0;
    QTest::newRow("nine_digits") << "532123456" << "00" << false << 0;
    QTest::newRow("fourteen") << "90532123456789" << "00" << false << 0;
    // "0532 123 4567" has thirteen characters; the last ten, "2 123 4567", come back with their
    // blanks and are not valid.
    QTest::newRow("blanks_in_13") << "0532 123 4567" << "2 123 4567" << false << 0;
    QTest::newRow("empty") << "" << "00" << false << 1;
    QTest::newRow("null") << QString() << "00" << false << 1;
    // Ten characters come back unchanged, letters included. Validity is judged on the result, so
    // letters and a first digit other than 5 both fail.
    QTest::newRow("letters") << "5abcdefghi" << "5abcdefghi" << false << 0;
    QTest::newRow("not_five") << "4321234567" << "4321234567" << false << 0;
    QTest::newRow("numeric_cell_text") << "5051234567" << "5051234567" << true << 0;
}

void TestContactImport::gsmNo()
{
    QFETCH(QString, value);
    QFETCH(QString, number);
    QFETCH(bool, valid);
    QFETCH(int, noNumber);
    // A fresh tally for each case, so NoNumber shows only what this one value added.
    ImportTally tally;
    const QString got = ImportGsmNo(value, tally);
    QCOMPARE(got, number);
    QCOMPARE(isValidImportNumber(got), valid);
    QCOMPARE(tally.NoNumber, noNumber);
}

// Cases for `importDateText`, which stores dates as eight digits, day, month, year. "7.3.1980" is
// padded to "07031980", and a time after a blank or "T" is dropped. Text that is not a whole date
// with a four-digit year, including a day that does not exist such as 31 February, is returned
// unchanged and fails `isImportDateOk`. An empty value stays empty and counts as fine.
void TestContactImport::dateText_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("ok");
    QTest::newRow("date_cell") << "07.03.1980" << "07031980" << true;
    QTest::newRow("date_cell_time") << "07.03.1980 10:20:00" << "07031980" << true;
    QTest::newRow("short") << "7.3.1980" << "07031980" << true;
    QTest::newRow("digits") << "07031980" << "07031980" << true;
    QTest::newRow("no_such_day") << "31.02.1980" << "31.02.1980" << false;
    QTest::newRow("digits_no_day") << "31021980" << "31021980" << false;
    QTest::newRow("words") << "mart" << "mart" << false;
    QTest::newRow("iso_time") << "7.3.1980T10:20" << "07031980" << true;
    QTest::newRow("two_digit_year") << "7.3.80" << "7.3.80" << false;
    QTest::newRow("five_digit_year") << "7.3.19801" << "7.3.19801" << false;
    QTest::newRow("three_digit_day") << "107.3.1980" << "107.3.1980" << false;
    QTest::newRow("letter_after") << "7.3.1980x" << "7.3.1980x" << false;
    QTest::newRow("missing_month") << "7..1980" << "7..1980" << false;
    QTest::newRow("empty") << "" << "" << true;
}

void TestContactImport::dateText()
{
    QFETCH(QString, value);
    QFETCH(QString, stored);
    QFETCH(bool, ok);
    QCOMPARE(importDateText(value), stored);
    // Validity is judged on the converted text, as the importer stores it, not on the raw cell.
    QCOMPARE(isImportDateOk(importDateText(value)), ok);
}

// An empty tally gives only the completion line. Each non-zero count adds its own CRLF-separated
// line, in the order no number, duplicates, bad numbers, bad dates; the numbers are the counts
// themselves.
void TestContactImport::summaryLines()
{
    ImportTally t;
    QCOMPARE(ImportSummary(t, ImportProfile::spreadsheet()), QStringLiteral("Yükleme Tamamlandı"));
    t.NoNumber = 2;
    t.Duplicates = 3;
    t.DuplicateList = QStringLiteral(";5321234567");
    t.BadNumbers = 4;
    t.BadDates = 5;
    QCOMPARE(ImportSummary(t, ImportProfile::spreadsheet()),
             QStringLiteral("Yükleme Tamamlandı\r\n2 Adet Kayıtta GSM numarası bilgisi bulunamadı, Sisteme Eklenmedi"
                            "\r\n3 Adet Kayıt Mükerrer bulundu, Excel dosyasındaki kayıtlarla güncellendi"
                            "\r\n4 Adet Kayıdın Düzgün Cep Telefonu Numarası Olmadığı Tespit Edildi"
                            "\r\n5 Adet Kaydın Doğum Günü ya da Evlilik Yıldönümü bilgilerinin eksik ya da yanlış "
                            "formatta olduğu tespit edildi ama sisteme eklendi"));
    t.DuplicateList.clear(); // the duplicate line follows the list, not the count
    // Duplicates is still 3 here, but with the list empty no duplicate line is written.
    QVERIFY(!ImportSummary(t, ImportProfile::outsideTable()).contains(QStringLiteral("Mükerrer")));
    // The outside-table profile closes with its own date line instead of the spreadsheet one.
    QVERIFY(ImportSummary(t, ImportProfile::outsideTable()).endsWith(ImportProfile::outsideTable().dateLine));
}

// Inserts a new contact given with the +90 prefix, updates a seeded contact given with a leading
// 0, and skips a row with a null number. It then checks the stored columns, the tally and the
// progress counter.
void TestContactImport::newAndExistingContacts()
{
    TestDatabase tdb;
    QVERIFY(tdb.isValid());
    const QSqlDatabase db = tdb.db();
    addContact(db, QStringLiteral("5329998877"), QStringLiteral("Eski"));
    AppState state;
    // The AppState receives progress. ProgressDone counts every row handed over, the skipped one
    // too, hence 3 below.
    ContactImporter imp(db, ImportProfile::spreadsheet(), {.progress = &state});
    QVERIFY(imp.start(0));
    QVERIFY(imp.importRow(fullRow(QStringLiteral("+905321234567"), QStringLiteral("O'Neil"))));
    QStringList updated = fullRow(QStringLiteral("05329998877"), QStringLiteral("Yeni"));
    updated[3] = QString(); // an empty cell empties its field
    updated[4] = QStringLiteral(" İzmir ");
    QVERIFY(imp.importRow(updated));
    // The null number yields "00": no insert, one NoNumber, and one BadNumbers as well.
    QVERIFY(imp.importRow(row({nullptr, "Adsız"})));
    QVERIFY(imp.finish());

    // The new contact reads back as the full row with the bare number, plus two empty trailing
    // columns (resim and RejectedNumber, indexes 20 and 21), which the import does not fill for a
    // new contact.
    QStringList expected = fullRow(QStringLiteral("5321234567"), QStringLiteral("O'Neil"));
    expected << QString() << QString();
    // Null cells become empty strings, as they are stored and read back.
    for (QString &s : expected)
        if (s.isNull())
            s = QLatin1String("");
    QCOMPARE(storedContact(db, QStringLiteral("5321234567")), expected);

    const QStringList old = storedContact(db, QStringLiteral("5329998877"));
    // On update the name is replaced, the emptied cell empties its field, and the blanks around "
    // İzmir " survive because values are not trimmed.
    QCOMPARE(old.at(1), QStringLiteral("Yeni"));
    QCOMPARE(old.at(3), QString(QLatin1String("")));
    QCOMPARE(old.at(4), QStringLiteral(" İzmir "));
    QCOMPARE(old.at(10), QStringLiteral("v11")); // cf01 written over
    // resim and RejectedNumber are not import columns, so the values the seeded contact had stay.
    QCOMPARE(old.at(20), QStringLiteral("pictures/a.jpg"));
    QCOMPARE(old.at(21), QStringLiteral("1"));

    QCOMPARE(imp.tally().Duplicates, 1);
    QCOMPARE(imp.tally().NoNumber, 1);
    // The one bad number is the null row's "00"; the two valid numbers count nothing.
    QCOMPARE(imp.tally().BadNumbers, 1);
    QCOMPARE(imp.tally().BadDates, 0); // the null number leaves nothing for the next row
    QCOMPARE(state.ProgressDone, 3);
    // Only the new and the updated contact exist; the null-number row was never inserted.
    QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM TelDef")), 2);
}

// One number given twice in one run, and a number held by two existing contacts. A repeat within
// the run updates the row inserted a moment before, so one row remains with the later name. The
// shared number updates both holders, so two rows are named "Ortak".
void TestContactImport::numberTwiceAndSharedNumber()
{
    TestDatabase tdb;
    const QSqlDatabase db = tdb.db();
    const qint64 first = addContact(db, QStringLiteral("5551112233"), QStringLiteral("Bir"));
    const qint64 second = addContact(db, QStringLiteral("5551112233"), QStringLiteral("İki"));
    const qint64 group = addGroup(db, QStringLiteral("Müşteriler"));
    ContactImporter imp(db, ImportProfile::spreadsheet(), {});
    QVERIFY(imp.start(group));
    QVERIFY(imp.importRow(row({"5321234567", "A"})));
    QVERIFY(imp.importRow(row({"5321234567", "B"})));
    QVERIFY(imp.importRow(row({"5551112233", "Ortak"})));
    QVERIFY(imp.finish());
    QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM TelDef WHERE GsmNo='5321234567'")), 1);
    QCOMPARE(storedContact(db, QStringLiteral("5321234567")).at(1), QStringLiteral("B"));
    QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM TelDef WHERE Ad='Ortak'")), 2);
    // Two duplicates: the second "5321234567" and the shared number. Each is added to
    // DuplicateList once, behind a semicolon.
    QCOMPARE(imp.tally().Duplicates, 2);
    QCOMPARE(imp.tally().DuplicateList, QStringLiteral(";5321234567;5551112233"));
    // The shared number joins the group once, by its lowest id.
    QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM KisiGrup WHERE kisiid=? AND grupid=?"), {first, group}), 1);
    QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM KisiGrup WHERE kisiid=?"), {second}), 0);
    // Two memberships in all: the new contact, and the lower-id holder of the shared number.
    QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM KisiGrup")), 2);
}

void TestContactImport::tenColumnsKeepCustomValues()
{
    TestDatabase tdb;
    const QSqlDatabase db = tdb.db();
    addContact(db, QStringLiteral("5321234567"), QStringLiteral("Eski"));
    ContactImporter imp(db, ImportProfile::spreadsheet(), {});
    QVERIFY(imp.start(0));
    // Tells the importer the sheet has ten columns. Fields past them, such as cf01 at index 10,
    // are not touched on update and are empty on insert.
    imp.setPresentColumns(10);
    // A row shorter than the present columns fills what it has; the missing cells are not treated
    // as empty dates.
    QVERIFY(imp.importRow(row({"5321234567", "Yeni", "Soyad"})));
    QVERIFY(imp.importRow(row({"5339876543", "Yepyeni"})));
    QVERIFY(imp.finish());
    const QStringList c = storedContact(db, QStringLiteral("5321234567"));
    QCOMPARE(c.at(1), QStringLiteral("Yeni"));
    QCOMPARE(c.at(10), QStringLiteral("eski")); // cf01 not in the sheet: kept
    QCOMPARE(storedContact(db, QStringLiteral("5339876543")).at(10), QString(QLatin1String("")));
    QCOMPARE(imp.tally().BadDates, 0); // missing columns are no date fault
}

// Three rows inserted, then one repeated as an update. The date cell "07.03.1980" and the short
// "7.3.1980" are both stored as "07031980". "31.02.1980" is kept as it was and counted. An empty
// date plus a valid digit date counts nothing. The bad row given again counts again, so BadDates
// ends at 2.
void TestContactImport::datesCountedAndConverted()
{
    TestDatabase tdb;
    const QSqlDatabase db = tdb.db();
    ContactImporter imp(db, ImportProfile::spreadsheet(), {});
    QVERIFY(imp.start(0));
    QStringList a = fullRow(QStringLiteral("5320000001"), QStringLiteral("A"));
    a[8] = QStringLiteral("07.03.1980"); // a date cell as read
    a[9] = QStringLiteral("7.3.1980");
    QStringList b = fullRow(QStringLiteral("5320000002"), QStringLiteral("B"));
    b[8] = QStringLiteral("31.02.1980");
    QStringList c = fullRow(QStringLiteral("5320000003"), QStringLiteral("C"));
    c[9] = QStringLiteral("07031980");
    c[8] = QString();
    // && stops at the first failing row, so a false here also means later rows were not imported.
    QVERIFY(imp.importRow(a) && imp.importRow(b) && imp.importRow(c));
    QVERIFY(imp.importRow(b)); // the same bad date on an update counts too
    QVERIFY(imp.finish());
    QCOMPARE(storedContact(db, QStringLiteral("5320000001")).mid(8, 2), QStringList({"07031980", "07031980"}));
    QCOMPARE(storedContact(db, QStringLiteral("5320000002")).at(8), QStringLiteral("31.02.1980"));
    QCOMPARE(imp.tally().BadDates, 2);
}

// A custom field of type "Tarih" takes dates in the stored form like the two fixed
// ones; the values of the date columns that are no date are kept, counted and
// their rows named (the first twenty, then how many more).
void TestContactImport::dateFieldValuesNamedByRow()
{
    // Makes cf02 a date field and cf03 a text field, to show that date conversion follows the
    // field type and not the value's look.
    TestDatabase tdb;
    const QSqlDatabase db = tdb.db();
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption = 'Randevu', type = 'Tarih' WHERE name = 'cf02'")));
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption = 'Not', type = 'Text' WHERE name = 'cf03'")));
    ContactImporter imp(db, ImportProfile::spreadsheet(), {});
    QVERIFY(imp.start(0));
    QStringList good = fullRow(QStringLiteral("5320000001"), QStringLiteral("A"));
    // The ISO form "2026-12-17" in the birthday column is also stored as "17122026".
    good[8] = QStringLiteral("2026-12-17");
    good[11] = QStringLiteral("17/12/2026"); // cf02
    good[12] = QStringLiteral("17/12/2026"); // cf03, a text field
    // The second argument is the sheet row. Only the names of rows with undated values use it.
    QVERIFY(imp.importRow(good, 2));
    // Twenty-four rows, sheet rows 3 to 26, each with "yarın" in cf02. The numbers run
    // "5320000100" to "5320000123", since i is padded to two digits after "53200001".
    for (int i = 0; i < 24; ++i) {
        QStringList bad = fullRow(QStringLiteral("53200001%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("B"));
        bad[11] = QStringLiteral("yarın");
        if (i == 0)
            bad[9] = QStringLiteral("17.12.26"); // two in one row: the row is named once
        QVERIFY(imp.importRow(bad, 3 + i));
    }
    QVERIFY(imp.finish());
    const QStringList a = storedContact(db, QStringLiteral("5320000001"));
    QCOMPARE(a.at(8), QStringLiteral("17122026"));
    QCOMPARE(a.at(11), QStringLiteral("17122026"));
    QCOMPARE(a.at(12), QStringLiteral("17/12/2026"));
    // Row 3's two-digit-year date is kept as it was, like the cf02 value beside it.
    QCOMPARE(storedContact(db, QStringLiteral("5320000100")).at(9), QStringLiteral("17.12.26"));
    QCOMPARE(storedContact(db, QStringLiteral("5320000100")).at(11), QStringLiteral("yarın"));
    // 25 = one undated cf02 value in each of 24 rows, plus row 3's birthday cell. Cells are
    // counted, not rows.
    QCOMPARE(imp.tally().NotDateCells, 25);
    QString rows;
    // The summary names rows 3 to 22, the first twenty, then "4 satır daha" for rows 23 to 26. Row
    // 3 is named once although it has two bad cells.
    for (int r = 3; r < 23; ++r)
        rows += QString::number(r) + (r < 22 ? QStringLiteral(", ") : QString());
    QVERIFY2(ImportSummary(imp.tally(), imp.profile())
                 .endsWith(QStringLiteral("\r\n25 Adet Tarih Alanı Değeri Tarih Olarak Okunamadı, Geldiği Gibi "
                                          "Kaydedildi (Satır: %1 ve 4 satır daha)")
                               .arg(rows)),
             qPrintable(ImportSummary(imp.tally(), imp.profile())));
}

// Runs the same import into one group twice: an existing non-member, an existing member and a new
// contact. The group ends with three memberships and none doubled, so an existing member is not
// added again and a second run adds nothing. The updated non-member joins too.
void TestContactImport::groupMembership()
{
    TestDatabase tdb;
    const QSqlDatabase db = tdb.db();
    const qint64 group = addGroup(db, QStringLiteral("G"));
    const qint64 existing = addContact(db, QStringLiteral("5321111111"), QStringLiteral("Var"));
    const qint64 member = addContact(db, QStringLiteral("5322222222"), QStringLiteral("Üye"));
    Sql::exec(db, QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) VALUES (?, ?)"), {member, group});
    for (int run = 0; run < 2; ++run) {
        ContactImporter imp(db, ImportProfile::spreadsheet(), {});
        QVERIFY(imp.start(group));
        QVERIFY(imp.importRow(row({"5321111111"})));
        QVERIFY(imp.importRow(row({"5322222222"})));
        QVERIFY(imp.importRow(row({"5323333333", "Yeni"})));
        QVERIFY(imp.finish());
    }
    QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM KisiGrup WHERE grupid=?"), {group}), 3);
    QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM KisiGrup WHERE kisiid=?"), {existing}), 1);

    // The outside-table profile: an updated contact joins as well.
    const qint64 other = addGroup(db, QStringLiteral("Diğer"));
    // The same check under the outside-table profile, into a second group: both the updated and
    // the new contact join it.
    ContactImporter outside(db, ImportProfile::outsideTable(), {});
    QVERIFY(outside.start(other));
    QVERIFY(outside.importRow(row({"5321111111"})));
    QVERIFY(outside.importRow(row({"5324444444"})));
    QVERIFY(outside.finish());
    QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM KisiGrup WHERE grupid=?"), {other}), 2);
    QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM KisiGrup WHERE kisiid=? AND grupid=?"), {existing, other}),
             1);
}

// Memberships go in by the batch: more rows than one batch holds, a number
// twice inside a batch, a contact already in the group, and a failure in the
// middle of a later batch, which takes the whole open transaction back.
void TestContactImport::manyMembershipsWrittenTogether()
{
    // Ten-digit numbers: "532" then i padded to seven digits, so 5 gives "5320000005".
    const auto number = [](int i) { return QStringLiteral("532%1").arg(i, 7, 10, QLatin1Char('0')); };
    {
        TestDatabase tdb;
        const QSqlDatabase db = tdb.db();
        const qint64 group = addGroup(db, QStringLiteral("G"));
        // number(5) exists and is already in the group before the import, so the import must
        // neither double its membership nor miss it.
        const qint64 member = addContact(db, number(5), QStringLiteral("Üye"));
        Sql::exec(db, QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) VALUES (?, ?)"), {member, group});
        ContactImporter imp(db, ImportProfile::spreadsheet(), {});
        QVERIFY(imp.start(group));
        for (int i = 0; i < 150; ++i) {
            QVERIFY(imp.importRow({number(i), QStringLiteral("Ad")}));
            if (i == 40)
                QVERIFY(imp.importRow({number(3), QStringLiteral("Tekrar")}));
        }
        QVERIFY2(imp.finish(), qPrintable(imp.message()));
        QCOMPARE(imp.tally().Duplicates, 2);
        // 150 distinct numbers, 150 memberships, the same number in the whole table, and no
        // contact left outside the group.
        QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM KisiGrup WHERE grupid=?"), {group}), 150);
        QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM KisiGrup")), 150);
        QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM TelDef t WHERE NOT EXISTS (SELECT 1 FROM "
                                              "KisiGrup k WHERE k.kisiid = t.id AND k.grupid = ?)"),
                           {group}),
                 0);
    }
    {
        TestDatabase tdb;
        const QSqlDatabase db = tdb.db();
        const qint64 group = addGroup(db, QStringLiteral("G"));
        // The trigger aborts the membership insert for number(170). With batches of 100 rows, rows
        // 0 to 99 are committed, and the failure arrives inside the second open batch.
        QVERIFY(Sql::exec(db, QStringLiteral("CREATE TRIGGER fail_row BEFORE INSERT ON KisiGrup WHEN "
                                             "(SELECT GsmNo FROM TelDef WHERE id = NEW.kisiid) = '%1' "
                                             "BEGIN SELECT RAISE(ABORT, 'disk dolu'); END")
                                  .arg(number(170))));
        // The generous time limit leaves the row count as the only thing that ends a transaction,
        // so the first commit falls after exactly 100 rows.
        ContactImporter imp(db, ImportProfile::spreadsheet(), {.maxRowsPerTransaction = 100, .maxMsPerTransaction = 60000});
        QVERIFY(imp.start(group));
        bool ok = true;
        for (int i = 0; i < 250 && ok; ++i)
            ok = imp.importRow({number(i), QStringLiteral("Ad")});
        // The abort may surface from `importRow` or only at `finish`; either counts as failure.
        QVERIFY(!ok || !imp.finish());
        QCOMPARE(imp.committedRows(), 100);
        // Rows 100 to 170 went back with the open transaction, their contacts and memberships
        // alike, leaving the 100 committed rows.
        QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM TelDef")), 100);
        QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM KisiGrup")), 100);
    }
}

void TestContactImport::groupGoneWritesNothing()
{
    FileImportRig rig;
    // Creates a group and deletes it at once, giving an id that no longer exists.
    const qint64 group = addGroup(rig.db, QStringLiteral("Silinecek"));
    Sql::exec(rig.db, QStringLiteral("DELETE FROM Grup WHERE id=?"), {group});
    const QString why = rig.open(QStringLiteral("k.csv"), "GsmNo;Ad\n5321234567;A\n");
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // The sheet check does not look at the group; only `run` does, and it refuses before writing
    // any contact.
    QVERIFY(rig.source.checkSheets(rig.source.sheetNames(), &rig.message));
    QVERIFY(!rig.source.run(rig.db, group, nullptr, {}, &rig.message));
    QCOMPARE(rig.message, ContactImporter::groupGoneText());
    QCOMPARE(countRows(rig.db, QStringLiteral("SELECT count(*) FROM TelDef")), 0);
}

// Ten rows, batches of three, and a trigger failing the membership of the eighth number. Rows 1 to
// 3 and 4 to 6 are committed; the batch holding 7 and 8 is rolled back whole. The message tells
// the count written and the trigger's own text. A second run without the trigger completes all ten
// without doubling a number.
void TestContactImport::failureKeepsCommittedRowsComplete()
{
    TestDatabase tdb;
    const QSqlDatabase db = tdb.db();
    const qint64 group = addGroup(db, QStringLiteral("G"));
    QVERIFY(Sql::exec(db, QStringLiteral("CREATE TRIGGER fail_row BEFORE INSERT ON KisiGrup WHEN "
                                         "(SELECT GsmNo FROM TelDef WHERE id = NEW.kisiid) = '5320000008' "
                                         "BEGIN SELECT RAISE(ABORT, 'disk dolu'); END")));
    QList<QStringList> rows;
    // Numbers "5320000001" to "5320000010": i padded to two digits after "53200000".
    for (int i = 1; i <= 10; ++i)
        rows << row({qPrintable(QStringLiteral("53200000%1").arg(i, 2, 10, QLatin1Char('0'))), "Ad"});
    // Stops at the first failure; `finish` is reached only if every row went in.
    const auto runAll = [&](ContactImporter &imp) {
        if (!imp.start(group))
            return false;
        for (const QStringList &r : rows)
            if (!imp.importRow(r))
                return false;
        return imp.finish();
    };
    ContactImporter first(db, ImportProfile::spreadsheet(), {.maxRowsPerTransaction = 3, .maxMsPerTransaction = 60000});
    QVERIFY(!runAll(first));
    QCOMPARE(first.committedRows(), 6);
    QVERIFY(first.message().contains(QStringLiteral("6 kayıt aktarıldı")));
    QVERIFY(first.message().contains(QStringLiteral("disk dolu")));
    // Rows 1-6 with their memberships, nothing of 7 and 8.
    QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM TelDef")), 6);
    QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM KisiGrup")), 6);

    QVERIFY(Sql::exec(db, QStringLiteral("DROP TRIGGER fail_row")));
    ContactImporter again(db, ImportProfile::spreadsheet(), {.maxRowsPerTransaction = 3, .maxMsPerTransaction = 60000});
    QVERIFY2(runAll(again), qPrintable(again.message()));
    QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM TelDef")), 10);
    QCOMPARE(countRows(db, QStringLiteral("SELECT count(DISTINCT GsmNo) FROM TelDef")), 10);
    QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM KisiGrup")), 10);
    // The six committed rows are met again and updated, so six duplicates, and every number stays
    // unique.
    QCOMPARE(again.tally().Duplicates, 6);
}

// A second connection, on its own thread, inserts into Ajanda every 5 ms while 100000 contacts are
// imported. None of its inserts may fail and at least one must land, so the import's transactions
// must leave the database open to another writer.
void TestContactImport::secondWriterDuringLargeImport()
{
    TestDatabase tdb;
    const QSqlDatabase db = tdb.db();
    const QString path = tdb.path();
    std::atomic<bool> running{true};
    std::atomic<int> written{0};
    std::atomic<int> failed{0};
    std::thread writer([&] {
        {
            const QString name = QStringLiteral("second_writer");
            if (!Db::openConnection(name, path)) {
                // An open failure is marked with a large count so that the zero check below fails
                // and is not mistaken for a pass.
                failed = 1000;
                return;
            }
            QSqlDatabase other = QSqlDatabase::database(name);
            while (running) {
                if (Sql::exec(other, QStringLiteral("INSERT INTO Ajanda (msgdate,gsmno,msg,status) VALUES "
                                                    "('2024-01-01 00:00:00','5321234567','x','0')")))
                    ++written;
                else
                    ++failed;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("second_writer"));
    });
    ContactImporter imp(db, ImportProfile::spreadsheet(), {});
    QVERIFY(imp.start(0));
    for (int i = 0; i < 100000; ++i) {
        // Numbers "53" plus i padded to eight digits: "5300000000" to "5300099999", all valid and
        // distinct.
        const QString n = QStringLiteral("53%1").arg(i, 8, 10, QLatin1Char('0'));
        if (!imp.importRow({n, QStringLiteral("Ad"), QStringLiteral("Soyad")}))
            break;
    }
    const bool ok = imp.finish();
    // Cleared only after `finish`, so the writer runs through the whole import, including its last
    // commit.
    running = false;
    writer.join();
    QVERIFY2(ok, qPrintable(imp.message()));
    QCOMPARE(failed.load(), 0);
    QVERIFY(written > 0);
    QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM TelDef")), 100000);
}

void TestContactImport::xlsxTwoSheetsOneSummary()
{
    FileImportRig rig;
    // Liste1 has a heading and two rows. The first gives the number as a numeric cell with a date
    // cell at index 8; the second fills 22 cells, with "c9" and "c10" in the two date columns.
    // Liste2 updates Ayşe and adds a three-digit number. Okunmaz is not chosen and must stay
    // unread.
    const QString why = rig.openMadeBy(QStringLiteral("kisiler.xlsx"), QStringLiteral(R"(
import sys, datetime, openpyxl
wb = openpyxl.Workbook()
a = wb.active; a.title = 'Liste1'
a.append(['Numara', 'İsim', 'x'])
a.append([5321234567, 'Ayşe', None, None, None, None, None, None, datetime.datetime(1980, 3, 7)])
a.append(['05329876543', 'Şule'] + ['c%d' % i for i in range(3, 23)])  # 'c9', 'c10' as dates: counted
b = wb.create_sheet('Liste2')
b.append(['GsmNo'])
b.append(['5321234567', 'Ayşe Yeni'])
b.append(['123', 'Kısa'])
c = wb.create_sheet('Okunmaz')
c.append(['GsmNo']); c.append(['5551234567', 'Okunmamalı'])
wb.save(sys.argv[1])
)"));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(rig.source.sheetNames(), QStringList({"Liste1", "Liste2", "Okunmaz"}));
    QVERIFY(rig.source.checkSheets({QStringLiteral("Liste1"), QStringLiteral("Liste2")}, &rig.message));
    AppState state;
    QList<int> started, finished;
    SpreadsheetImport::Hooks hooks;
    // Called once per sheet with its data-row count, heading excluded. Progress is back at zero at
    // each sheet start.
    hooks.sheetStarted = [&](int rows) {
        started << rows;
        QCOMPARE(state.ProgressDone, 0);
    };
    // ProgressDone at each sheet's end: 2 for both, so progress counts within a sheet, not across
    // the run.
    hooks.sheetFinished = [&] { finished << state.ProgressDone; };
    QVERIFY2(rig.source.run(rig.db, 0, &state, hooks, &rig.message), qPrintable(rig.message));
    QCOMPARE(started, QList<int>({2, 2}));
    QCOMPARE(finished, QList<int>({2, 2}));
    // One summary for both sheets. Ayşe in Liste2 is the duplicate, "123" the bad number, and
    // Şule's row the one bad-date row. Her two undated cells give a count of 2 but one row name,
    // "Liste1 3".
    QCOMPARE(rig.message, QStringLiteral("Yükleme Tamamlandı\r\n1 Adet Kayıt Mükerrer bulundu, Excel dosyasındaki "
                                         "kayıtlarla güncellendi\r\n1 Adet Kayıdın Düzgün Cep Telefonu Numarası Olmadığı "
                                         "Tespit Edildi\r\n1 Adet Kaydın Doğum Günü ya da Evlilik Yıldönümü bilgilerinin "
                                         "eksik ya da yanlış formatta olduğu tespit edildi ama sisteme eklendi"
                                         // 'c9' and 'c10', named by their sheet and row
                                         "\r\n2 Adet Tarih Alanı Değeri Tarih Olarak Okunamadı, Geldiği Gibi "
                                         "Kaydedildi (Satır: Liste1 3)"));
    const QStringList ayse = storedContact(rig.db, QStringLiteral("5321234567"));
    QCOMPARE(ayse.at(1), QStringLiteral("Ayşe Yeni"));
    QCOMPARE(ayse.at(8), QStringLiteral("07031980")); // the date cell; Liste2 has one column only
    const QStringList sule = storedContact(rig.db, QStringLiteral("5329876543"));
    // Cells past the twentieth column are dropped, so "c21" and "c22" reach no field.
    QCOMPARE(sule.at(19), QStringLiteral("c20")); // cf10 from column 20; 21 and 22 ignored
    QCOMPARE(countRows(rig.db, QStringLiteral("SELECT count(*) FROM TelDef WHERE GsmNo='5551234567'")), 0);
}

void TestContactImport::secondSheetEmptyWritesNothing()
{
    FileImportRig rig;
    const QString why = rig.openMadeBy(QStringLiteral("iki.xlsx"), QStringLiteral(R"(
import sys, openpyxl
wb = openpyxl.Workbook()
a = wb.active; a.title = 'Dolu'
a.append(['GsmNo']); a.append(['5321234567'])
b = wb.create_sheet('Bos'); b.append(['GsmNo', 'Ad'])
wb.save(sys.argv[1])
)"));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // One chosen sheet without data refuses the whole choice. The message starts with the no-data
    // text and names the empty sheet.
    QVERIFY(!rig.source.checkSheets({QStringLiteral("Dolu"), QStringLiteral("Bos")}, &rig.message));
    QVERIFY(rig.message.startsWith(SpreadsheetImport::noDataText()));
    QVERIFY(rig.message.contains(QStringLiteral("Bos")));
    // Whether `run` refuses or runs, no contact may be written from this choice.
    QVERIFY(!rig.source.run(rig.db, 0, nullptr, {}, &rig.message)
            || countRows(rig.db, QStringLiteral("SELECT count(*) FROM TelDef")) == 0);
    QCOMPARE(countRows(rig.db, QStringLiteral("SELECT count(*) FROM TelDef")), 0);
    // An unknown sheet name is refused too, and named in the message.
    QVERIFY(!rig.source.checkSheets({QStringLiteral("Yok")}, &rig.message));
    QVERIFY(rig.message.contains(QStringLiteral("Yok")));
}

void TestContactImport::xlsFile()
{
    FileImportRig rig;
    // Legacy .xls written by xlwt: a numeric number cell, and at index 8 a real date formatted
    // DD.MM.YYYY, which must be stored as "01121975".
    const QString why = rig.openMadeBy(QStringLiteral("eski.xls"), QStringLiteral(R"(
import sys, datetime, xlwt
wb = xlwt.Workbook(encoding='utf-8')
ws = wb.add_sheet('Kişiler')
ws.write(0, 0, 'GsmNo'); ws.write(0, 1, 'Ad')
ws.write(1, 0, 5321234567); ws.write(1, 1, 'Çağlar')
ws.write(1, 8, datetime.date(1975, 12, 1), xlwt.easyxf(num_format_str='DD.MM.YYYY'))
wb.save(sys.argv[1])
)"));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(rig.source.checkSheets(rig.source.sheetNames(), &rig.message));
    QVERIFY2(rig.source.run(rig.db, 0, nullptr, {}, &rig.message), qPrintable(rig.message));
    const QStringList c = storedContact(rig.db, QStringLiteral("5321234567"));
    QCOMPARE(c.value(1), QStringLiteral("Çağlar"));
    QCOMPARE(c.value(8), QStringLiteral("01121975"));
}

// One text file per case, with the name and city expected back. The delimiter differs per case,
// and a delimiter of another case sits inside a value, so it must be taken as text. Quoted fields
// with doubled quotes, single-byte Windows-1254 text, and UTF-16 in either byte order with a byte
// order mark are covered.
void TestContactImport::textFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("city");
    QTest::newRow("semicolon") << QByteArray("GsmNo;Ad;Soyad;Adres;Sehir\r\n5321234567;Ali, Veli;X;Y;Ankara\r\n")
                               << "Ali, Veli" << "Ankara";
    QTest::newRow("comma_quoted") << QByteArray("GsmNo,Ad,Soyad,Adres,Sehir\n5321234567,\"Demir, \"\"Ali\"\"\",X,Y,Bursa")
                                  << "Demir, \"Ali\"" << "Bursa";
    QTest::newRow("tab") << QByteArray("GsmNo\tAd\tSoyad\tAdres\tSehir\n5321234567\tA;B\tX\tY\tVan\n") << "A;B" << "Van";
    QTest::newRow("windows1254") << QByteArray("GsmNo;Ad;Soyad;Adres;Sehir\n5321234567;\xDE\xFCkr\xFC;X;Y;\xC7orum\n")
                                 << "Şükrü" << "Çorum";
    // "Unicode Text" as spreadsheet programs save it: UTF-16 with its byte order mark, tabs between cells.
    const QString unicodeText = QStringLiteral("GsmNo\tAd\tSoyad\tAdres\tSehir\r\n5321234567\tAyşe Çağrı\tX\tY\tİğdır\r\n");
    for (const auto &[tag, encoding] : {std::pair{"utf16le_bom", QStringConverter::Utf16LE},
                                        std::pair{"utf16be_bom", QStringConverter::Utf16BE}}) {
        QStringEncoder encode(encoding, QStringConverter::Flag::WriteBom);
        QTest::newRow(tag) << QByteArray(encode(unicodeText)) << "Ayşe Çağrı" << "İğdır";
    }
    // NUL bytes in a line are no letters: dropped, in every encoding.
    QTest::newRow("nul_bytes_utf8") << QByteArray("GsmNo;Ad;Soyad;Adres;Sehir\n53212\0" "34567;Ay\0\0\xc5\x9f" "e;X;Y;Van\0\n", 56)
                                    << "Ayşe" << "Van";
    QTest::newRow("nul_bytes_windows1254")
        << QByteArray("GsmNo;Ad;Soyad;Adres;Sehir\n5321234567;\0\xDE\xFCkr\xFC;X;Y;\xC7orum\n", 55) << "Şükrü" << "Çorum";
    QStringEncoder encode(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QTest::newRow("nul_in_utf16le") << QByteArray(encode(QStringLiteral("GsmNo\tAd\tSoyad\tAdres\tSehir\r\n5321234567\tAy")
                                                          + QChar(0) + QStringLiteral("şe\tX\tY\tMuş\r\n")))
                                    << "Ayşe" << "Muş";
}

// A text file yields exactly one sheet. Its heading line is neither a contact nor a bad number, so
// the summary is the completion line alone. Index 4 is the fifth column, Sehir.
void TestContactImport::textFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, city);
    FileImportRig rig;
    const QString why = rig.open(QStringLiteral("kisiler.csv"), bytes);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(rig.source.sheetNames().size(), 1);
    QVERIFY(rig.source.checkSheets(rig.source.sheetNames(), &rig.message));
    QVERIFY2(rig.source.run(rig.db, 0, nullptr, {}, &rig.message), qPrintable(rig.message));
    QCOMPARE(rig.message, QStringLiteral("Yükleme Tamamlandı")); // the heading line is no contact
    const QStringList c = storedContact(rig.db, QStringLiteral("5321234567"));
    QCOMPARE(c.value(1), name);
    QCOMPARE(c.value(4), city);
    QCOMPARE(countRows(rig.db, QStringLiteral("SELECT count(*) FROM TelDef")), 1);
}

// A text file of a million contacts is imported in a process whose memory is
// bounded far below what the file would take held whole (a byte of text takes
// some fifty in cells): rows go to the row rule as they are read.
void TestContactImport::millionLinesWithoutHoldingThem()
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("milyon.csv"));
    {
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray block = "GsmNo;Ad;Soyad;Adres;Sehir\r\n";
        // Writes in blocks of about a megabyte, so the writing test itself never holds the file
        // whole. The last row, i = 999999, gives "5300999999", "Yılmaz26" (999999 mod 97 = 26) and
        // "Cad. No:99" (999999 mod 300 = 99).
        for (int i = 0; i < 1000000; ++i) {
            block += "53" + QByteArray::number(i).rightJustified(8, '0') + ";Ay\xc5\x9f" "e;Y\xc4\xb1lmaz"
                     + QByteArray::number(i % 97) + ";Cad. No:" + QByteArray::number(i % 300) + ";\xc4\xb0zmir\r\n";
            if (block.size() > (1 << 20)) {
                QVERIFY(f.write(block) == block.size());
                block.clear();
            }
        }
        QVERIFY(f.write(block) == block.size());
        // The file must pass 40 MB, so holding it whole would exceed the child's bound.
        QVERIFY(f.size() > 40'000'000);
    }
    const QString mdb = dir.filePath(QStringLiteral("data.mdb"));
    QProcess child;
    // The import runs in a separate helper process next to this test binary, given "400", the file
    // and the database path. It prints the summary on standard output and signals failure through
    // its exit code.
    child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/importunderlimit"),
                {QStringLiteral("400"), csv, mdb});
    // Five minutes at most; a helper still running then fails the test.
    QVERIFY(child.waitForFinished(300000));
    const QString said = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(said));
    QCOMPARE(said, QStringLiteral("Yükleme Tamamlandı"));
    QVERIFY(Db::openConnection(QStringLiteral("milyon"), mdb));
    {
        // Scoped so that the handle is released before removeDatabase.
        const QSqlDatabase db = QSqlDatabase::database(QStringLiteral("milyon"));
        QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM TelDef")), 1000000);
        QCOMPARE(storedContact(db, QStringLiteral("5300999999")).mid(0, 5),
                 (QStringList{"5300999999", "Ayşe", "Yılmaz26", "Cad. No:99", "İzmir"}));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("milyon"));
}

// The sheets of one run count together: each fits, all of them together do
// not, and the run ends with the reader's "too large" before a row is written.
void TestContactImport::workbookTooLargeTogether()
{
    FileImportRig rig;
    QByteArray rows;
    // 2000 rows with one numeric cell each; the same sheet XML goes into both sheets.
    for (int r = 1; r <= 2000; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>"
                + QByteArray::number(5320000000LL + r) + "</v></c></row>";
    const QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                             "<sheetData>" + rows + "</sheetData></worksheet>";
    rig.path = rig.dir.filePath(QStringLiteral("iki.xlsx"));
    QVERIFY(XlsxParts::writeWorkbook(rig.path, {{QStringLiteral("Bir"), sheet}, {QStringLiteral("İki"), sheet}}));
    SpreadsheetReader::Options bounds;
    // One and a half times one sheet's bytes: one sheet fits, two together do not.
    bounds.maxWorkbookBytes = sheet.size() * 3 / 2;
    QVERIFY(rig.source.open(rig.path, bounds));
    QVERIFY2(rig.source.checkSheets({QStringLiteral("Bir")}, &rig.message), qPrintable(rig.message));
    // Opened again, so the second check starts from a fresh open with the same bounds.
    QVERIFY(rig.source.open(rig.path, bounds));
    QVERIFY(!rig.source.checkSheets({QStringLiteral("Bir"), QStringLiteral("İki")}, &rig.message));
    // The box leads with the cause.
    QVERIFY2(rig.message.startsWith(SpreadsheetErrors::tooLarge(rig.path) + QLatin1Char('\n')
                                    + SpreadsheetImport::noDataText()),
             qPrintable(rig.message));
    QVERIFY(!rig.source.run(rig.db, 0, nullptr, {}, &rig.message)
            || countRows(rig.db, QStringLiteral("SELECT count(*) FROM TelDef")) == 0);
    QCOMPARE(countRows(rig.db, QStringLiteral("SELECT count(*) FROM TelDef")), 0);
}

// A text file holds at most so many cells, empty ones counted: past that, the
// reader's "too large" before anything is written.
void TestContactImport::textTooManyCells()
{
    FileImportRig rig;
    QByteArray lines = "GsmNo;Ad\r\n";
    for (int r = 0; r < 1000; ++r)
        lines += "53212" + QByteArray::number(10000 + r) + ";;;\r\n"; // four cells a line
    rig.path = rig.dir.filePath(QStringLiteral("hucre.csv"));
    QVERIFY(writeBytes(rig.path, lines));
    SpreadsheetReader::Options bounds;
    // 1000 lines of four cells plus the two heading cells make 4002, well past 3000.
    bounds.maxTextCells = 3000;
    QVERIFY(rig.source.open(rig.path, bounds));
    QVERIFY(!rig.source.checkSheets(rig.source.sheetNames(), &rig.message));
    QVERIFY2(rig.message.contains(SpreadsheetErrors::tooLarge(rig.path)), qPrintable(rig.message));
    // Exactly 4002 is let through, so the bound counts the heading and empty cells and admits a
    // file that reaches it.
    bounds.maxTextCells = 4002;
    QVERIFY(rig.source.open(rig.path, bounds));
    QVERIFY2(rig.source.checkSheets(rig.source.sheetNames(), &rig.message), qPrintable(rig.message));
    QVERIFY(rig.source.run(rig.db, 0, nullptr, {}, &rig.message));
    QCOMPARE(countRows(rig.db, QStringLiteral("SELECT count(*) FROM TelDef")), 1000);
}

// Either every sheet S01 to S30 is chosen with good rows before the cut, or only S17 is chosen and
// each of its rows holds the invalid number "12".
void TestContactImport::cutSheetSaysWhatWasWritten_data()
{
    QTest::addColumn<bool>("cutRowsValid"); // whether the rows of the cut sheet before its cut have a valid number
    QTest::addColumn<QStringList>("chosen");
    QStringList all;
    for (int s = 1; s <= 30; ++s)
        all << QStringLiteral("S%1").arg(s, 2, 10, QLatin1Char('0'));
    QTest::newRow("rows_written_before_the_cut") << true << all;
    QTest::newRow("nothing_written_before_the_cut") << false << QStringList{QStringLiteral("S17")};
}

// A workbook as Excel writes it (each sheet with its dimension), one sheet cut
// halfway: its first look passes, its reading ends at the cut. The box says
// what was written, sheet by sheet, and from which row on the cut sheet could
// not be read; data.mdb holds exactly that, and so did the run's record at its
// last commit. "No data" only when nothing was written.
void TestContactImport::cutSheetSaysWhatWasWritten()
{
    QFETCH(bool, cutRowsValid);
    QFETCH(QStringList, chosen);
    // Each sheet has 200 data rows below a heading, and its dimension says so. The cut sheet S17
    // has 99 whole rows.
    constexpr int rowsPerSheet = 200;
    constexpr int rowsBeforeCut = 99;
    QList<std::pair<QString, QByteArray>> sheets;
    for (int s = 1; s <= 30; ++s) {
        const bool cut = s == 17;
        QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>GsmNo</t></is></c>"
                          "<c r=\"B1\" t=\"inlineStr\"><is><t>Ad</t></is></c></row>";
        for (int r = 1; r <= rowsPerSheet; ++r) {
            const QByteArray line = QByteArray::number(r + 1);
            // One row of S03 has no valid number: taken, but not written.
            QByteArray number = QByteArray::number(5300000000LL + s * 1000 + r);
            if ((s == 3 && r == 5) || (cut && !cutRowsValid))
                number = "12";
            rows += "<row r=\"" + line + "\"><c r=\"A" + line + "\"><v>" + number + "</v></c><c r=\"B" + line
                    + "\" t=\"inlineStr\"><is><t>Ki\xc5\x9fi " + line + "</t></is></c></row>";
            // The hundredth row is added, then broken below, so that 99 whole rows stand before
            // it.
            if (cut && r == rowsBeforeCut + 1)
                break;
        }
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
                         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><dimension ref=\"A1:B"
                         + QByteArray::number(rowsPerSheet + 1) + "\"/><sheetData>" + rows
                         + "</sheetData></worksheet>";
        if (cut) // halfway through the row after the last whole one
            xml.truncate(xml.lastIndexOf("<v>") + 5);
        sheets.append({QStringLiteral("S%1").arg(s, 2, 10, QLatin1Char('0')), xml});
    }
    FileImportRig rig;
    // A contact from before the run. The file's rows are counted as the table minus this one.
    Sql::exec(rig.db, QStringLiteral("INSERT INTO TelDef (GsmNo, Ad) VALUES ('5999999999', 'Önceden')"));
    rig.path = rig.dir.filePath(QStringLiteral("otuz.xlsx"));
    QVERIFY(XlsxParts::writeWorkbook(rig.path, sheets));
    QVERIFY(rig.source.open(rig.path));
    QVERIFY2(rig.source.checkSheets(chosen, &rig.message), qPrintable(rig.message));

    // What a kill right after each commit would have told at the next start.
    int recorded = -1;
    SpreadsheetImport::Hooks hooks;
    // Called between transactions. It records the row count the run has stored in ImportRun, which
    // should match the rows committed so far.
    hooks.yield = [&] {
        const auto rows = Sql::scalar(rig.db, QStringLiteral("SELECT rows FROM ImportRun"));
        if (rows && rows->isValid())
            recorded = rows->toInt();
    };
    // Batches of 64 rows, so many commits fall before the cut and the recorded count is tested
    // repeatedly.
    QVERIFY(!rig.source.run(rig.db, 0, nullptr, hooks, &rig.message, {.maxRowsPerTransaction = 64}));
    const QString reason = rig.source.errorText();
    QVERIFY(!reason.isEmpty());
    const int inFile = countRows(rig.db, QStringLiteral("SELECT count(*) FROM TelDef")) - 1;
    if (!cutRowsValid) {
        // The cut sheet's rows were read but none had a valid number: the reason, the no-data text
        // and the sheet's name, and nothing written.
        QCOMPARE(rig.message, reason + QLatin1Char('\n') + SpreadsheetImport::noDataText() + QStringLiteral("\nS17"));
        QCOMPARE(inFile, 0);
        return;
    }
    // The rows of S17 up to the cut: the reader may keep back the last whole row before it.
    const int cutSheetRows =
        countRows(rig.db, QStringLiteral("SELECT count(*) FROM TelDef WHERE GsmNo BETWEEN '5300017000' AND '5300017999'"));
    QVERIFY2(cutSheetRows >= rowsBeforeCut - 1 && cutSheetRows <= rowsBeforeCut, qPrintable(QString::number(cutSheetRows)));
    // Sixteen full sheets of 200, less S03's invalid row, plus what S17 wrote: with 99 that is
    // 3299. S17's rows start at sheet row 2, so the first unread row is cutSheetRows + 2, for
    // example 101.
    QString expected = QStringLiteral("Aktarım yarıda kaldı: %1 kayıt telefon defterine yazıldı.")
                           .arg(16 * rowsPerSheet - 1 + cutSheetRows);
    for (int s = 1; s <= 16; ++s)
        expected += QStringLiteral("\r\nS%1 : %2 kayıt").arg(s, 2, 10, QLatin1Char('0')).arg(s == 3 ? 199 : 200);
    expected += QStringLiteral("\r\nS17 : %1 kayıt\r\nS17 sayfası %2. satırdan itibaren okunamadı.\r\n")
                    .arg(cutSheetRows)
                    .arg(cutSheetRows + 2)
                + reason + QStringLiteral("\r\n1 Adet Kayıdın Düzgün Cep Telefonu Numarası Olmadığı Tespit Edildi");
    QCOMPARE(rig.message, expected);
    QCOMPARE(inFile, 16 * rowsPerSheet - 1 + cutSheetRows);
    QCOMPARE(recorded, inFile);
    QCOMPARE(storedContact(rig.db, QStringLiteral("5300017098")).value(1), QStringLiteral("Kişi 99"));
    // Neither the cut row "5300017100" nor any later sheet was written.
    QCOMPARE(countRows(rig.db, QStringLiteral("SELECT count(*) FROM TelDef WHERE GsmNo BETWEEN '5300017100' AND '5300030999'")), 0);
    // Said now, so not again at the next start.
    QCOMPARE(countRows(rig.db, QStringLiteral("SELECT count(*) FROM ImportRun")), 0);
}

void TestContactImport::notANumberNamesSheetAndRow_data()
{
    // "xlsx-counted" is an xlsx sheet without a dimension element, so the reader must count its
    // rows itself.
    QTest::addColumn<QString>("format"); // xls, or xlsx with or without its dimension
    QTest::addColumn<int>("badRow");     // 1-based, as the sheet numbers it
    QTest::addColumn<int>("badColumn");  // 0-based; past the twenty imported columns it is read by no one
    // Column 2 is C, Soyad; column 24 is Y, past the twenty columns the import reads.
    QTest::newRow("xls, NaN with its sign bit in row 13") << "xls" << 13 << 2;
    QTest::newRow("xlsx, NaN in row 13") << "xlsx" << 13 << 2;
    QTest::newRow("xlsx without dimension, NaN in row 13") << "xlsx-counted" << 13 << 2;
    QTest::newRow("xls, NaN in the first data row") << "xls" << 2 << 2;
    QTest::newRow("xlsx, NaN in the first data row") << "xlsx" << 2 << 2;
    // An accounting program's sheet: a balance in column Y no import reads.
    QTest::newRow("xls, NaN in row 13 of an unread column") << "xls" << 13 << 24;
    QTest::newRow("xlsx, NaN in row 13 of an unread column") << "xlsx" << 13 << 24;
    QTest::newRow("xlsx without dimension, NaN in the first data row of an unread column")
        << "xlsx-counted" << 2 << 24;
}

// A contact list whose Soyad cell in one row holds a NaN: the same in either
// workbook format. The rows above it are written and kept, none below, and
// the box names the sheet and the row; a NaN in the first data row writes
// nothing and says why.
void TestContactImport::notANumberNamesSheetAndRow()
{
    QFETCH(QString, format);
    QFETCH(int, badRow);
    QFETCH(int, badColumn);
    // Thirty data rows. Sheet row r+1 holds number 5320000000 + r and the name "Kişi r".
    constexpr int rows = 30; // data rows, below the heading
    FileImportRig rig;
    QString why;
    if (format == u"xls") {
        // The script writes a known double in the bad cell, checks that its eight bytes occur once
        // in the file, then swaps them for a NaN bit pattern, so only that cell changes.
        why = rig.openMadeBy(QStringLiteral("nan.xls"), QStringLiteral(R"(
import sys, struct, xlwt
wb = xlwt.Workbook(encoding='utf-8')
ws = wb.add_sheet('Kişiler')
ws.write(0, 0, 'GsmNo'); ws.write(0, 1, 'Ad'); ws.write(0, 2, 'Soyad')
marker = 0.1234567890123
for r in range(1, %1 + 1):
    ws.write(r, 0, 5320000000 + r); ws.write(r, 1, 'Kişi %d' % r)
    if r != %2 - 1 or %3 != 2: ws.write(r, 2, 'Soy')
    if r == %2 - 1: ws.write(r, %3, marker)
wb.save(sys.argv[1])
data = open(sys.argv[1], 'rb').read()
assert data.count(struct.pack('<d', marker)) == 1
open(sys.argv[1], 'wb').write(data.replace(struct.pack('<d', marker), struct.pack('<Q', 0xFFF8000000000000)))
)").arg(rows).arg(badRow).arg(badColumn));
    } else {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet "
                         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
        // With a dimension, it reaches at least column C, or the unread column when that is
        // further right.
        if (format == u"xlsx")
            xml += "<dimension ref=\"A1:" + CellFormat::cellRef(std::max(2, badColumn), rows).toLatin1() + "\"/>";
        xml += "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>GsmNo</t></is></c><c r=\"B1\" "
               "t=\"inlineStr\"><is><t>Ad</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>Soyad</t></is></c></row>";
        for (int r = 1; r <= rows; ++r) {
            const QByteArray n = QByteArray::number(r + 1);
            xml += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + QByteArray::number(5320000000LL + r)
                   + "</v></c><c r=\"B" + n + "\" t=\"inlineStr\"><is><t>Ki\xc5\x9fi " + QByteArray::number(r)
                   + "</t></is></c>"
                   + (r + 1 == badRow && badColumn == 2
                          ? "<c r=\"C" + n + "\"><v>NaN</v></c>"
                          : "<c r=\"C" + n + "\" t=\"inlineStr\"><is><t>Soy</t></is></c>")
                   + (r + 1 == badRow && badColumn != 2
                          ? "<c r=\"" + CellFormat::cellRef(badColumn, r).toLatin1() + "\"><v>NaN</v></c>"
                          : QByteArray())
                   + "</row>";
        }
        xml += "</sheetData></worksheet>";
        rig.path = rig.dir.filePath(QStringLiteral("nan.xlsx"));
        why = XlsxParts::writeWorkbook(rig.path, {{QStringLiteral("Kişiler"), xml}}) && rig.source.open(rig.path)
                  ? QString()
                  : QStringLiteral("not written or opened: ") + rig.source.errorText();
    }
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const QString sheet = QStringLiteral("Kişiler");
    // A NaN past the twentieth column is never read: all thirty rows are written whole, with
    // Soyad. The checks cover the two data rows around the bad sheet row and the last one; r > 0
    // skips the missing row above when badRow is 2.
    if (badColumn >= 20) {
        // Nothing there matters: every row is written, whole.
        QVERIFY2(rig.source.checkSheets({sheet}, &rig.message), qPrintable(rig.message));
        QVERIFY2(rig.source.run(rig.db, 0, nullptr, {}, &rig.message), qPrintable(rig.message));
        QVERIFY2(rig.message.startsWith(QStringLiteral("Yükleme Tamamlandı")), qPrintable(rig.message));
        QCOMPARE(countRows(rig.db, QStringLiteral("SELECT count(*) FROM TelDef")), rows);
        for (const int r : {badRow - 2, badRow - 1, rows})
            if (r > 0) {
                QCOMPARE(storedContact(rig.db, QString::number(5320000000LL + r)).value(1), QStringLiteral("Kişi %1").arg(r));
                QCOMPARE(storedContact(rig.db, QString::number(5320000000LL + r)).value(2), QStringLiteral("Soy"));
            }
        return;
    }
    // The reason names the file, the sheet and the bad cell's position, with column C always,
    // since only badColumn 2 reaches this point.
    const QString reason =
        SpreadsheetErrors::notANumber(rig.path, QStringLiteral("Kişiler"), {badRow - 1, 2});
    const int above = badRow - 2; // data rows above the damaged one
    // The NaN is in the first data row: refused at the check or at the run, nothing written, and
    // the message gives the reason, the no-data text and the sheet.
    if (above == 0) {
        QVERIFY(!rig.source.checkSheets({sheet}, &rig.message)
                || !rig.source.run(rig.db, 0, nullptr, {}, &rig.message));
        QCOMPARE(rig.message, reason + QLatin1Char('\n') + SpreadsheetImport::noDataText() + QLatin1Char('\n') + sheet);
        QCOMPARE(countRows(rig.db, QStringLiteral("SELECT count(*) FROM TelDef")), 0);
        return;
    }
    QVERIFY2(rig.source.checkSheets({sheet}, &rig.message), qPrintable(rig.message));
    QVERIFY(!rig.source.run(rig.db, 0, nullptr, {}, &rig.message));
    // For badRow 13, data rows 1 to 11 (sheet rows 2 to 12) are written, and the message says
    // reading stopped at row 13 of Kişiler.
    QCOMPARE(rig.message, QStringLiteral("Aktarım yarıda kaldı: %1 kayıt telefon defterine yazıldı.\r\n"
                                         "Kişiler : %1 kayıt\r\nKişiler sayfası %2. satırdan itibaren okunamadı.\r\n")
                                  .arg(above)
                                  .arg(badRow)
                              + reason);
    QCOMPARE(countRows(rig.db, QStringLiteral("SELECT count(*) FROM TelDef")), above);
    // The last row written is the one above the NaN, whole; no larger number was stored.
    QCOMPARE(storedContact(rig.db, QString::number(5320000000LL + above)).value(1), QStringLiteral("Kişi %1").arg(above));
    QCOMPARE(storedContact(rig.db, QString::number(5320000000LL + above)).value(2), QStringLiteral("Soy"));
    QCOMPARE(countRows(rig.db, QStringLiteral("SELECT count(*) FROM TelDef WHERE GsmNo > ?"),
                       {QString::number(5320000000LL + above)}),
             0);
}

void TestContactImport::sendFileWorkbookPastItsColumns_data()
{
    QTest::addColumn<QString>("column"); // where row 3 holds a NaN
    QTest::addColumn<bool>("read");      // whether the sheet still comes whole
    QTest::newRow("a NaN in column D, read by no one") << "D" << true;
    QTest::newRow("a NaN in the message column") << "B" << false;
}

// Sending from a workbook reads its first two columns (number, message): a
// damaged number in a column past them leaves the sheet whole, one in them
// refuses it as before.
void TestContactImport::sendFileWorkbookPastItsColumns()
{
    QFETCH(QString, column);
    QFETCH(bool, read);
    // Five rows with no text heading. Row n holds "53200000" + n + "0", so row 2 is 5320000020,
    // and "Mesaj n". Row 3 gets a NaN in the given column.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet "
                     "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (int r = 1; r <= 5; ++r) {
        const QByteArray n = QByteArray::number(r);
        xml += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>53200000" + n + "0</v></c>";
        xml += r == 3 && column == u"B" ? "<c r=\"B3\"><v>NaN</v></c>"
                                        : "<c r=\"B" + n + "\" t=\"inlineStr\"><is><t>Mesaj " + n + "</t></is></c>";
        if (r == 3 && column != u"B")
            xml += "<c r=\"" + column.toLatin1() + "3\"><v>NaN</v></c>";
        xml += "</row>";
    }
    xml += "</sheetData></worksheet>";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gonder.xlsx"));
    QVERIFY(XlsxParts::writeWorkbook(path, {{QStringLiteral("Sayfa1"), xml}}));
    // Reads the workbook as a send file; the result's outcome and table are checked.
    const SendFileTable file = SendFileTable::read(path, true, {QString(), 2});
    if (!read) {
        // A NaN in the message column leaves nothing that can be read.
        QCOMPARE(file.outcome, SendFileTable::Outcome::NothingFound);
        return;
    }
    QCOMPARE(file.outcome, SendFileTable::Outcome::Read);
    // The first line is the sheet's heading; the four below it come whole.
    QCOMPARE(file.table.rows.size(), 4);
    for (int r = 0; r < 4; ++r) {
        // Row index r is sheet row r + 2, so its number is 5320000000 + (r + 2) × 10.
        QCOMPARE(file.table.rows.at(r).value(0), QString::number(5320000000LL + (r + 2) * 10));
        QCOMPARE(file.table.rows.at(r).value(1), QStringLiteral("Mesaj %1").arg(r + 2));
    }
}

// Qt Test main without a GUI; it creates the QCoreApplication that applicationDirPath needs when
// the million-line test starts its helper.
QTEST_GUILESS_MAIN(TestContactImport)
#include "tst_contactimport.moc"

// Contacts from an outside table: the wizard's connection tab, the mapping window
// and a whole run, per driver (PostgreSQL from the test cluster, ODBC over a SQLite file).
#include "core/appstate.h"
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/platform/prompt.h"
#include "import/frmverial.h"
#include "import/outsidetableimport.h"
#include "import/verial2.h"
#include "figureswatch.h"
#include "importfixtures.h"
#include "support/outsidesources.h"
#include "support/testdatabase.h"
#include "ui/appcontext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QTemporaryDir>

#include "support/seededrun.h"
#include <QtTest>

namespace {

// The name holds a blank and a quote, the same as the table that addRehber creates; run() looks it
// up in the wizard's list by this exact text, so the list must show the name without quoting.
const QString sourceTable = QStringLiteral("Reh ber 'X");

// Chooses a source by driver name. Any name other than "postgres" or "odbc" gives a SQLite file.
// The ODBC and SQLite sources both use kaynak.db inside dir, so the file goes away when the
// QTemporaryDir is destroyed.
OutsideSources::Source makeSource(const QString &driver, const QTemporaryDir &dir)
{
    if (driver == QLatin1String("postgres"))
        return OutsideSources::postgres();
    if (driver == QLatin1String("odbc"))
        return OutsideSources::odbc(dir.filePath(QStringLiteral("kaynak.db")));
    return OutsideSources::sqlite(dir.filePath(QStringLiteral("kaynak.db")));
}

// A table whose name holds a blank and a quote: a number column of each kind, a
// date, an apostrophe and a value written to break concatenated SQL.
bool addRehber(const OutsideSources::Source &s, bool postgres)
{
    // PostgreSQL gets real DATE and DOUBLE PRECISION columns with an ISO date literal. Other
    // drivers get TEXT and REAL with a dd.mm.yyyy text date. run() expects both date forms to be
    // stored as the same "21031985".
    const QString date = postgres ? QStringLiteral("DATE") : QStringLiteral("TEXT");
    const QString d1 = postgres ? QStringLiteral("'1985-03-21'") : QStringLiteral("'21.03.1985'");
    const QString real = postgres ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL");
    // The four rows are a full row, a row with no number in any column, a row whose number matches
    // the contact that run() stores beforehand, and a row whose Ad is hostile text. Doubled quotes
    // in the literals store single apostrophes.
    return OutsideSources::exec(
        s, {QStringLiteral("CREATE TABLE \"Reh ber 'X\" (\"Tel\" TEXT, \"Ad\" TEXT, \"Soyad\" TEXT, \"Buyuk\" BIGINT, "
                           "\"Tutar\" %1, \"Tarih\" %2)")
                .arg(real, date),
            QStringLiteral("INSERT INTO \"Reh ber 'X\" VALUES "
                           "('5321234567', 'O''Neil', 'Yeni', 5331234567, 5341234567, %1), "
                           "(NULL, 'Numarasız', NULL, NULL, NULL, NULL), "
                           "('5359998877', 'Güncel', 'Kaynakta', 5359998877, 5359998877, NULL), "
                           "('5441112233', 'x''); DROP TABLE TelDef; --', NULL, 5441112233, 5441112233, %1)")
                .arg(d1)});
}

// The returned asker never cancels: it answers with the source's connection and password every
// time. It captures s by value, so it stays usable after s is gone. When asked is given, each call
// is counted there, and that int must outlive the asker.
OutsideConnectionDialog::Asker askerFor(const OutsideSources::Source &s, int *asked = nullptr)
{
    return [s, asked](QWidget *) -> std::optional<OutsideConnectionDialog::Result> {
        if (asked)
            ++*asked;
        return OutsideConnectionDialog::Result{s.connection, s.password};
    };
}

// Returns the item texts in index order, and an empty list for an empty box.
QStringList items(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Finds the child check box named Check<n>. It yields null when there is none, and callers
// dereference it without testing.
QCheckBox *check(VeriAl2 &w, int n)
{
    return w.findChild<QCheckBox *>(QStringLiteral("Check%1").arg(n));
}

// Finds the child combo named Combo<n>. mappingWindowOverATable ends its loop at the first n for
// which this returns null.
QComboBox *list(VeriAl2 &w, int n)
{
    return w.findChild<QComboBox *>(QStringLiteral("Combo%1").arg(n));
}

// The numbers differ because the group check box (Check11) has no combo, so Check13 pairs with
// Combo12. When column is not in the list, findText gives -1 and the selection is cleared; an
// empty column name is used that way to leave a field without a column.
void map(VeriAl2 &w, int checkNo, int comboNo, const QString &column)
{
    check(w, checkNo)->setChecked(true);
    list(w, comboNo)->setCurrentIndex(list(w, comboNo)->findText(column));
}

// Gives an empty array when the file cannot be opened, so a missing data.mdb-wal counts as not
// holding the password.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Qt Test class: each private slot is a test function, and each *_data slot supplies the rows for
// the slot of the same name without the suffix.
class TestOutsideImport : public QObject
{
    Q_OBJECT
private slots:
    void connectionTab_data();
    void connectionTab();
    void refusedConnectionKeepsList();
    void nextWithoutChoice();
    void mappingLists();
    void droppedAfterListing();
    void alanGetir_data();
    void alanGetir();
    void checks_data();
    void checks();
    void run_data();
    void run();
    void mappingWindowOverATable();
    void tablesThatShowAlikeHandOverTheirOwn();
    void waitBoxShowsTheWindowsFigures();
};

void TestOutsideImport::connectionTab_data()
{
    // Each row gives a driver and the tables the wizard must list for it, in the catalog's order.
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QStringList>("tables");
    QTest::newRow("sqlite") << "sqlite" << QStringList{"Kisiler", "Gencler"};
    QTest::newRow("postgres") << "postgres" << QStringList{"Kisiler", "Gencler"};
    // The SQLite ODBC driver calls sqlite_sequence a table.
    QTest::newRow("odbc") << "odbc" << QStringList{"Kisiler", "sqlite_sequence", "Gencler"};
}

// Tables and views only, in the catalog's order, the first chosen; cancelling
// empties the description and the list; the password stays out of Text3 and data.mdb.
void TestOutsideImport::connectionTab()
{
    QFETCH(QString, driver);
    QFETCH(QStringList, tables);
    QTemporaryDir dir;
    const auto s = makeSource(driver, dir);
    QVERIFY2(s.ok(), qPrintable(s.error));
    ImportWindowRig rig;
    frmVeriAl w(rig.ctx);
    // Switches to the tab at index 2 before connecting, the same as the other wizard tests do.
    w.ui()->SSTab1->setCurrentIndex(2);
    w.setConnectionAsker(askerFor(s));
    // Emitting Click runs the connect handler at once, and the asker answers with the source
    // instead of showing a dialog.
    emit w.ui()->cmdBaglanti->Click();
    QCOMPARE(items(w.ui()->Combo1), tables);
    QCOMPARE(w.ui()->Combo1->currentText(), tables.first());
    QVERIFY(w.isEnabled());
    QVERIFY(!w.ui()->Text3->text().isEmpty());
    // Text3 holds the connection as text that OutsideConnection::fromText parses back. Only its
    // kind is compared here.
    QCOMPARE(OutsideConnection::fromText(w.ui()->Text3->text())->kind, s.connection.kind);
    if (!s.password.isEmpty()) {
        QVERIFY(!w.ui()->Text3->text().contains(s.password));
        // The application database is closed first, so the raw files, the WAL file included, are
        // read without the database holding them.
        Db::CloseDatabase();
        for (const QString &f : {QStringLiteral("data.mdb"), QStringLiteral("data.mdb-wal")})
            QVERIFY(!fileBytes(QDir(rig.tdb.folder()).filePath(f)).contains(s.password.toUtf8()));
    }
    QVERIFY(rig.prompt.texts().isEmpty());

    // An empty optional stands for the user cancelling the connection dialog.
    w.setConnectionAsker([](QWidget *) { return std::optional<OutsideConnectionDialog::Result>(); });
    emit w.ui()->cmdBaglanti->Click();
    QVERIFY(w.ui()->Text3->text().isEmpty());
    QCOMPARE(w.ui()->Combo1->count(), 0);
    QVERIFY(w.isEnabled());
}

// A second connection fails because it points into a folder that does not exist. A critical prompt
// is shown and the two tables from the first connection stay listed. Text3, however, already holds
// the refused file path.
void TestOutsideImport::refusedConnectionKeepsList()
{
    QTemporaryDir dir;
    const auto s = makeSource(QStringLiteral("sqlite"), dir);
    QVERIFY2(s.ok(), qPrintable(s.error));
    ImportWindowRig rig;
    frmVeriAl w(rig.ctx);
    w.setConnectionAsker(askerFor(s));
    emit w.ui()->cmdBaglanti->Click();
    QCOMPARE(w.ui()->Combo1->count(), 2);
    OutsideSources::Source gone = s;
    gone.connection.file = dir.filePath(QStringLiteral("yok/kaynak.db"));
    w.setConnectionAsker(askerFor(gone));
    emit w.ui()->cmdBaglanti->Click();
    QCOMPARE(rig.prompt.texts(), QStringList{QStringLiteral("Database Bağlantısı Oluşturulamıyor.")});
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Critical);
    QCOMPARE(w.ui()->Combo1->count(), 2);
    QCOMPARE(OutsideConnection::fromText(w.ui()->Text3->text())->file, gone.connection.file);
    QVERIFY(w.isEnabled());
}

// "a"."b.c" and "a.b"."c" both show as "a.b.c": the list tells them apart and
// the mapping window reads the one chosen.
void TestOutsideImport::tablesThatShowAlikeHandOverTheirOwn()
{
    // Runs against PostgreSQL only. Each key is the quoted schema-and-table form that the list
    // shows as text and also holds as item data.
    const auto s = OutsideSources::postgres();
    QVERIFY2(s.ok(), qPrintable(s.error));
    QString error;
    QVERIFY2(OutsideSources::addAwkwardTables(s, &error), qPrintable(error));
    for (const auto &[key, number] : {std::pair{"\"a\".\"b.c\"", "5553330001"}, std::pair{"\"a.b\".\"c\"", "5554440002"}}) {
        ImportWindowRig rig;
        frmVeriAl w(rig.ctx);
        w.ui()->SSTab1->setCurrentIndex(2);
        w.setConnectionAsker(askerFor(s));
        emit w.ui()->cmdBaglanti->Click();
        QVERIFY(items(w.ui()->Combo1).contains(QString::fromLatin1(key)));
        QVERIFY(!items(w.ui()->Combo1).contains(QStringLiteral("a.b.c")));
        // Selects the table by its item data, not by its shown text.
        w.ui()->Combo1->setCurrentIndex(w.ui()->Combo1->findData(QString::fromLatin1(key)));
        QStringList columns;
        QString first;
        // field 1 of fieldValue reads index 0 of the mapping's arrays, which here points at column
        // 0 (gsm). The number it reads differs between the two tables, so it proves which table
        // was opened.
        w.setMappingRunner([&](VeriAl2 &form) {
            columns = form.source().columnNames();
            OutsideTableImport::Mapping m;
            m.ticked[0] = true;
            m.column[0] = 0;
            first = form.source().fieldValue(m, 1);
        });
        w.next();
        QVERIFY2(rig.prompt.texts().isEmpty(), qPrintable(rig.prompt.texts().join('|')));
        QCOMPARE(columns, (QStringList{"gsm", "Ad"}));
        QCOMPARE(first, QString::fromLatin1(number));
    }
}

// No connection and no table: next() shows the two information prompts in this order, never opens
// the mapping window, keeps Frame2 hidden and leaves both buttons enabled.
void TestOutsideImport::nextWithoutChoice()
{
    ImportWindowRig rig;
    frmVeriAl w(rig.ctx);
    bool handedOver = false;
    w.setMappingRunner([&](VeriAl2 &) { handedOver = true; });
    w.ui()->SSTab1->setCurrentIndex(2);
    w.next();
    QCOMPARE(rig.prompt.texts(),
             (QStringList{QStringLiteral("Database Bağlantısı Oluşturunuz"), QStringLiteral("Kaynak Tablo Seçiniz")}));
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Information);
    QVERIFY(!handedOver);
    QVERIFY(w.ui()->Frame2->isHidden());
    QVERIFY(w.ui()->cmdIleri->isEnabled() && w.ui()->cmdVazgec->isEnabled());
    QVERIFY(w.result() != QDialog::Accepted);
}

// Twenty equal lists in the source's column order; captions found by the field's
// name, whatever order the rows are stored in, and a missing row shows its name;
// an "&" in a caption shows as written, no shortcut; each list is named by its field.
void TestOutsideImport::mappingLists()
{
    QTemporaryDir dir;
    const auto s = makeSource(QStringLiteral("sqlite"), dir);
    QVERIFY(s.ok());
    ImportWindowRig rig;
    const QSqlDatabase db = rig.tdb.db();
    // CustomFields is emptied, then rows are inserted from cf10 down to cf01 with cf03 left out.
    // The stored order is therefore the reverse of the field order. arg(k, 2, 10, '0') gives
    // "cf01" for k = 1.
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM CustomFields")));
    for (int k = 10; k >= 1; --k)
        if (k != 3)
            QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO CustomFields (name, caption, type) VALUES (?, ?, 'Text')"),
                              {QStringLiteral("cf%1").arg(k, 2, 10, QLatin1Char('0')),
                               k == 2 ? QStringLiteral("Ar&Ge Notu") : QStringLiteral("Alan %1").arg(k)}));
    VeriAl2 w(rig.ctx);
    w.strCon = s.connection.toText();
    w.strTable = QStringLiteral("Kisiler");
    QVERIFY(w.load());
    const QStringList columns{"id", "Ad", "Cep No", "Yas", "Buyuk", "Tutar"};
    for (int n = 1; n <= 20; ++n) {
        QCOMPARE(items(list(w, n)), columns);
        QCOMPARE(list(w, n)->currentIndex(), -1);
    }
    // Check12 is cf01, so Check13 is cf02 (its caption has the "&"), Check14 is cf03, which has no
    // row and shows its name, and Check21 is cf10.
    QCOMPARE(check(w, 12)->text(), QStringLiteral("Alan 1"));
    // The "&" is doubled in the check box text so it shows as written; mnemonic() then finds no
    // shortcut.
    QCOMPARE(check(w, 13)->text(), QStringLiteral("Ar&&Ge Notu"));
    QVERIFY(QKeySequence::mnemonic(check(w, 13)->text()).isEmpty());
    QCOMPARE(check(w, 14)->text(), QStringLiteral("cf03"));
    QCOMPARE(check(w, 21)->text(), QStringLiteral("Alan 10"));
    // A screen reader names each list by the field it fills, as its box shows it.
    QCOMPARE(list(w, 11)->accessibleName(), QStringLiteral("Alan 1 Kaynağı"));
    // Accessible names take the caption as written, with a single "&". List n serves check box n +
    // 1 from list 11 on.
    QCOMPARE(list(w, 12)->accessibleName(), QStringLiteral("Ar&Ge Notu Kaynağı"));
    QCOMPARE(list(w, 13)->accessibleName(), QStringLiteral("cf03 Kaynağı"));
    QCOMPARE(list(w, 20)->accessibleName(), QStringLiteral("Alan 10 Kaynağı"));
    QCOMPARE(list(w, 1)->accessibleName(), QStringLiteral("GSM No Kaynağı"));
    // The window's source reads every row of Kisiler.
    QCOMPARE(w.source().rowCount(), OutsideSources::sampleRowCount());
    QVERIFY(rig.prompt.texts().isEmpty());
}

void TestOutsideImport::droppedAfterListing()
{
    QTemporaryDir dir;
    const auto s = makeSource(QStringLiteral("sqlite"), dir);
    QVERIFY(s.ok());
    ImportWindowRig rig;
    frmVeriAl wizard(rig.ctx);
    wizard.setConnectionAsker(askerFor(s));
    emit wizard.ui()->cmdBaglanti->Click();
    // Both source objects are dropped after the wizard has listed them, so the wizard still offers
    // the first table (Kisiler) that no longer exists.
    QVERIFY(OutsideSources::exec(s, {QStringLiteral("DROP VIEW \"Gencler\""), QStringLiteral("DROP TABLE \"Kisiler\"")}));
    wizard.ui()->SSTab1->setCurrentIndex(2);
    QStringList seen;
    int listed = -1;
    // seen takes the prompts from loading the window, then only those that DisKaynakVeriAl adds
    // after them (mid skips the ones already taken).
    wizard.setMappingRunner([&](VeriAl2 &form) {
        listed = list(form, 1)->count();
        seen = rig.prompt.texts();
        form.ui()->Check1->setChecked(true);
        form.DisKaynakVeriAl();
        seen += rig.prompt.texts().mid(seen.size());
    });
    wizard.next();
    QCOMPARE(listed, 0);
    QCOMPARE(seen, (QStringList{QStringLiteral("Bir Hata Oluştu Lütfen Program Yöneticiniz İle Görüşün"),
                                QStringLiteral("Seçtiğiniz Tablonun İçi Boş")}));
    QCOMPARE(wizard.result(), int(QDialog::Accepted)); // closed with the mapping window
}

void TestOutsideImport::alanGetir_data()
{
    // field is the check box number, ticked and column set every field alike, row is the source
    // row position, and expected is what AlanGetir returns.
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");
    // 0 and 22 fall outside the fields and 11 is the group box, so all three read nothing. Field
    // 12 is the first custom field and reads Combo11.
    QTest::newRow("zero") << 0 << true << "Ad" << 0 << "";
    QTest::newRow("group-box") << 11 << true << "Ad" << 0 << "";
    QTest::newRow("past-end") << 22 << true << "Ad" << 0 << "";
    QTest::newRow("first-custom-reads-Combo11") << 12 << true << "Ad" << 0 << "Ahmet";
    QTest::newRow("unticked") << 12 << false << "Ad" << 0 << "";
    QTest::newRow("null") << 2 << true << "Ad" << 3 << "";
    QTest::newRow("no-column") << 2 << true << "" << 0 << "";
    QTest::newRow("apostrophe-as-read") << 2 << true << "Ad" << 2 << "O'Brien";
    // Bigint and double columns must come back as plain digits, with no exponent or decimal part.
    QTest::newRow("bigint-digits") << 1 << true << "Buyuk" << 1 << "905327654321";
    QTest::newRow("double-digits") << 21 << true << "Tutar" << 0 << "5321234567";
}

void TestOutsideImport::alanGetir()
{
    QFETCH(int, field);
    QFETCH(bool, ticked);
    QFETCH(QString, column);
    QFETCH(int, row);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const auto s = makeSource(QStringLiteral("sqlite"), dir);
    QVERIFY(s.ok());
    ImportWindowRig rig;
    VeriAl2 w(rig.ctx);
    w.strCon = s.connection.toText();
    w.strTable = QStringLiteral("Kisiler");
    QVERIFY(w.load());
    // Every field except the group box gets the same tick and column. The combo is n up to 10 and
    // n - 1 after that, so Check12 uses Combo11 and Check21 uses Combo20.
    for (int n = 1; n <= 21; ++n)
        if (n != 11) {
            check(w, n)->setChecked(ticked);
            const int combo = n <= 10 ? n : n - 1;
            list(w, combo)->setCurrentIndex(list(w, combo)->findText(column));
        }
    // source() is const; the cast moves the source's row cursor to the row the case names before
    // AlanGetir reads it.
    const_cast<OutsideTableImport &>(w.source()).rows().setPosition(row);
    QCOMPARE(w.AlanGetir(field), expected);
}

void TestOutsideImport::checks_data()
{
    QTest::addColumn<int>("ticked"); // the check box left without a column; 0: GSM No unticked
    QTest::addColumn<QString>("message");
    QTest::newRow("gsm-unticked") << 0 << "GSM No Alanı Eşlemeniz Gereken Zorunlu Alan";
    QTest::newRow("gsm-no-column") << 1 << "Lütfen GSM No Alanını Seçiniz";
    // Standard field names for check boxes 2 to 10, indexed by n - 2, so check2 is "Ad".
    const char *const names[9] = {"Ad", "Soyad", "Adres", "Şehir", "Telefon", "Fax", "EMail", "Doğum Günü",
                                  "Evlilik Yıldönümü"};
    for (int n = 2; n <= 10; ++n)
        QTest::newRow(qPrintable(QStringLiteral("check%1").arg(n)))
            << n << QStringLiteral("Lütfen %1 Alanını Seçiniz").arg(QString::fromUtf8(names[n - 2]));
    // checks() sets captions to "Özel k", so box n reads custom field n - 11. Box 15 (cf04)
    // expects a different ending to its message.
    for (int n = 12; n <= 21; ++n)
        QTest::newRow(qPrintable(QStringLiteral("check%1").arg(n)))
            << n
            << QStringLiteral("Lütfen Özel %1%2").arg(n - 11).arg(n == 15 ? QStringLiteral(" Yıldönümü Alanını Seçiniz")
                                                                          : QStringLiteral(" Alanını Seçiniz"));
    // Box 11 is the group: ticked with no group in the box.
    QTest::newRow("group-empty") << 11 << "Lütfen Grup Seçiniz";
}

// The checks of "Tamam", one failing at a time; nothing is written.
void TestOutsideImport::checks()
{
    QFETCH(int, ticked);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const auto s = makeSource(QStringLiteral("sqlite"), dir);
    QVERIFY(s.ok());
    ImportWindowRig rig;
    // Each custom field's caption becomes "Özel k", matching the messages in checks_data.
    for (int k = 1; k <= 10; ++k)
        QVERIFY(Sql::exec(rig.tdb.db(), QStringLiteral("UPDATE CustomFields SET caption = ? WHERE name = ?"),
                          {QStringLiteral("Özel %1").arg(k), QStringLiteral("cf%1").arg(k, 2, 10, QLatin1Char('0'))}));
    VeriAl2 w(rig.ctx); // no group: the box stays empty
    w.strCon = s.connection.toText();
    w.strTable = QStringLiteral("Kisiler");
    QVERIFY(w.load());
    // For ticked 1, GSM No is ticked but has no column. For every case above 1, GSM No is fully
    // mapped, so only the chosen box fails.
    if (ticked != 0)
        check(w, 1)->setChecked(true);
    if (ticked != 1 && ticked != 0)
        map(w, 1, 1, QStringLiteral("Cep No"));
    // For ticked 0, Check2 is ticked and given a column while GSM No stays unticked. For ticked 2
    // the box is cleared here and ticked again just below, so this line must come first.
    check(w, 2)->setChecked(ticked == 0); // other fields mapped do not excuse GSM No
    if (ticked == 0)
        list(w, 2)->setCurrentIndex(1);
    if (ticked > 1)
        check(w, ticked)->setChecked(true);
    w.DisKaynakVeriAl();
    QCOMPARE(rig.prompt.texts(), QStringList{message});
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Information);
    QCOMPARE(rig.prompt.last()->title, QStringLiteral("Uyarı"));
    // The failing check must stop the import before anything reaches TelDef.
    QCOMPARE(countRows(rig.tdb.db(), QStringLiteral("SELECT count(*) FROM TelDef")), 0);
    QVERIFY(w.result() != QDialog::Accepted);
    QVERIFY(w.ui()->cmdTamam->isEnabled());
}

void TestOutsideImport::run_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("numberColumn");
    QTest::addColumn<QString>("firstNumber");
    // Each driver runs three times, taking the number from a text, a bigint or a double column.
    // The expected first number is that column's value in the first source row.
    for (const char *driver : {"sqlite", "postgres", "odbc"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1-text").arg(driver))) << driver << "Tel" << "5321234567";
        QTest::newRow(qPrintable(QStringLiteral("%1-bigint").arg(driver))) << driver << "Buyuk" << "5331234567";
        QTest::newRow(qPrintable(QStringLiteral("%1-double").arg(driver))) << driver << "Tutar" << "5341234567";
    }
}

// A whole run from the wizard: new and existing contacts, the group (with an id
// past 32 bits), fields not mapped left alone on update, values stored literally.
void TestOutsideImport::run()
{
    QFETCH(QString, driver);
    QFETCH(QString, numberColumn);
    QFETCH(QString, firstNumber);
    QTemporaryDir dir;
    const auto s = makeSource(driver, dir);
    QVERIFY2(s.ok(), qPrintable(s.error));
    QVERIFY(addRehber(s, driver == QLatin1String("postgres")));
    ImportWindowRig rig;
    const QSqlDatabase db = rig.tdb.db();
    // A group id above 32 bits, and an existing contact 5359998877 that has cf01 "kalsın" and
    // picture "resim.jpg". The run must keep both, since it does not map those fields.
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO Grup (id, Grup) VALUES (5000000000, 'Müşteri')")));
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO TelDef (GsmNo,Ad,Soyad,Adres,Sehir,Telefon,Fax,EMail,DGun,EvYil,"
                                         "cf01,cf02,cf03,cf04,cf05,cf06,cf07,cf08,cf09,cf10,resim,RejectedNumber) "
                                         "VALUES ('5359998877','Eski','Soyadı','','','','','','','','kalsın','','',"
                                         "'','','','','','','','resim.jpg','')")));

    frmVeriAl wizard(rig.ctx);
    wizard.setConnectionAsker(askerFor(s));
    emit wizard.ui()->cmdBaglanti->Click();
    const int at = wizard.ui()->Combo1->findText(sourceTable);
    QVERIFY(at >= 0);
    wizard.ui()->Combo1->setCurrentIndex(at);
    wizard.ui()->SSTab1->setCurrentIndex(2);
    bool closed = false;
    QString total;
    QString done;
    bool header = true;
    wizard.setMappingRunner([&](VeriAl2 &form) {
        // Check9 is the birthday field (DGun). Check13 and Check14 are cf02 and cf03, reached
        // through Combo12 and Combo13.
        map(form, 1, 1, numberColumn);
        map(form, 2, 2, QStringLiteral("Ad"));
        map(form, 9, 9, QStringLiteral("Tarih"));
        map(form, 13, 12, QStringLiteral("Buyuk"));
        map(form, 14, 13, QStringLiteral("Tutar"));
        // Ticking Check11 puts the contacts in the group. DataCombo1 already shows the only group.
        form.ui()->Check11->setChecked(true);
        QCOMPARE(form.ui()->DataCombo1->currentText(), QStringLiteral("Müşteri"));
        form.DisKaynakVeriAl();
        closed = form.result() == QDialog::Accepted;
        total = form.ui()->lblDisVeriKaySay->text();
        done = form.ui()->lblDisVeriSatirSay->text();
        header = form.ui()->Frame1->isVisibleTo(&form);
    });
    wizard.next();

    // A single prompt reports the whole run, with lines joined by "\r\n": one row skipped for
    // having no number, one duplicate updated, and one row counted for its number.
    QCOMPARE(rig.prompt.texts(),
             QStringList{QStringLiteral("Yükleme Tamamlandı\r\n"
                                        "1 Adet Kayıtta GSM numarası bilgisi bulunamadı, Sisteme Eklenmedi\r\n"
                                        "1 Adet Kayıt Mükerrer Bulundu, Dış Kaynaktaki Kayıtlarla Güncellendi\r\n"
                                        "1 Adet Kayıdın Düzgün Cep Telefonu Numarası Olmadığı Tespit Edildi")});
    QCOMPARE(rig.prompt.last()->title, QStringLiteral("Bilgi"));
    QVERIFY(closed);
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    // Both labels read 4, so the skipped row counts toward total and done.
    QCOMPARE(total, QStringLiteral("4"));
    QCOMPARE(done, QStringLiteral("4"));
    QVERIFY(!header);

    // The stored rows are read through the application's own connection, reopened here.
    Db::OpenDatabase();
    const QSqlDatabase after = Db::DbConnection();
    // Three contacts: the existing one updated, plus the first and fourth source rows added.
    QCOMPARE(countRows(after, QStringLiteral("SELECT count(*) FROM TelDef")), 3);
    QStringList first = storedContact(after, firstNumber);
    // The storedContact fields follow the TelDef column order of the INSERT above: 8 is DGun, 10
    // to 12 are cf01 to cf03, and 20 is resim. Soyad and Adres are unmapped, so they stay empty.
    QCOMPARE(first.mid(0, 4), (QStringList{firstNumber, "O'Neil", "", ""}));
    QCOMPARE(first.at(8), QStringLiteral("21031985"));
    QCOMPARE(first.mid(11, 2), (QStringList{"5331234567", "5341234567"}));
    // Picture and RejectedNumber stay empty for a new contact.
    QCOMPARE(first.mid(20, 2), (QStringList{"", ""}));
    // The existing contact: mapped fields written, the rest kept.
    const QStringList existing = storedContact(after, QStringLiteral("5359998877"));
    // Mapped Ad is overwritten and unmapped Soyad is kept. DGun is mapped, so it is emptied by the
    // source row's NULL date.
    QCOMPARE(existing.mid(0, 3), (QStringList{"5359998877", "Güncel", "Soyadı"}));
    QCOMPARE(existing.at(8), QString());
    QCOMPARE(existing.at(10), QStringLiteral("kalsın"));
    QCOMPARE(existing.at(20), QStringLiteral("resim.jpg"));
    // The hostile text is stored as read, and TelDef still exists to be read.
    QCOMPARE(storedContact(after, QStringLiteral("5441112233")).at(1), QStringLiteral("x'); DROP TABLE TelDef; --"));
    // Every contact of the run, the existing one too, is in the group.
    QCOMPARE(countRows(after, QStringLiteral("SELECT count(*) FROM KisiGrup WHERE grupid = 5000000000")), 3);
    // The source is as it was.
    QCOMPARE(OutsideSources::scalar(s, QStringLiteral("SELECT count(*) FROM \"Reh ber 'X\"")).toInt(), 4);
    // Kisiler is left with its sample row count.
    QCOMPARE(OutsideSources::scalar(s, QStringLiteral("SELECT count(*) FROM \"Kisiler\"")).toInt(),
             OutsideSources::sampleRowCount());
}

// The mapping window over a five-column table lists its columns in order and
// takes a mapping of three; a picture of it is kept when TEXTORIA_SHOT_DIR names
// a folder.
void TestOutsideImport::mappingWindowOverATable()
{
    QTemporaryDir dir;
    const auto s = makeSource(QStringLiteral("sqlite"), dir);
    QVERIFY2(s.ok(), qPrintable(s.error));
    QVERIFY(OutsideSources::exec(s, {QStringLiteral("CREATE TABLE \"Musteri\" (\"Cep\" TEXT, \"Ad\" TEXT, "
                                                    "\"Soyad\" TEXT, \"Sehir\" TEXT, \"EPosta\" TEXT)"),
                                     QStringLiteral("INSERT INTO \"Musteri\" VALUES ('5321234567', 'Ayşe', "
                                                    "'Yılmaz', 'İzmir', 'ayse@example.com')")}));
    ImportWindowRig rig;
    VeriAl2 w(rig.ctx);
    w.strCon = s.connection.toText();
    w.strTable = QStringLiteral("Musteri");
    QVERIFY(w.load());
    const QStringList columns{"Cep", "Ad", "Soyad", "Sehir", "EPosta"};
    // Checks every combo the window has, stopping at the first missing number.
    for (int n = 1; list(w, n); ++n)
        QCOMPARE(items(list(w, n)), columns);
    map(w, 1, 1, QStringLiteral("Cep"));
    map(w, 2, 2, QStringLiteral("Ad"));
    map(w, 3, 3, QStringLiteral("Soyad"));
    QCOMPARE((QStringList{list(w, 1)->currentText(), list(w, 2)->currentText(), list(w, 3)->currentText()}),
             columns.mid(0, 3));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The picture is taken only after the window is exposed, and only when the variable is set.
    const QString shots = qEnvironmentVariable("TEXTORIA_SHOT_DIR");
    if (!shots.isEmpty())
        QVERIFY(w.grab().save(QDir(shots).filePath(QStringLiteral("verial2.png"))));
}

// The wait box over the mapping window's import shows what the window shows,
// whenever one looks (as over the wizard's own imports): drawn over the size of
// the table, how often the window's timers tick and the moments both are read.
void TestOutsideImport::waitBoxShowsTheWindowsFigures()
{
    // Case count and seed come through SeededRun under these variable names. label carries each
    // case's figures so a failure can be repeated.
    SeededRun run("OUTSIDEIMPORT_FIGURES_SEED", "OUTSIDEIMPORT_FIGURES_CASES", 2);
    for (int c = 0; c < run.cases; ++c) {
        // The import commits (and lets events run) at least every 20,000 rows.
        const int rows = 45000 + run.random.bounded(40000);
        // Timer interval from 2 to 31 ms.
        const int tickMs = 2 + run.random.bounded(30);
        const QString label = QStringLiteral("case %1: %2 rows, ticks every %3 ms").arg(c).arg(rows).arg(tickMs);
        QTemporaryDir dir;
        const auto s = OutsideSources::sqlite(dir.filePath(QStringLiteral("kaynak.db")));
        QVERIFY2(s.ok(), qPrintable(s.error));
        // The recursive query makes rows for i = 0 to rows - 1. Tel is "53" followed by i padded
        // to eight digits, so i = 7 gives "5300000007"; every number is distinct.
        QVERIFY(OutsideSources::exec(
            s, {QStringLiteral("CREATE TABLE Rehber (Tel TEXT, Ad TEXT)"),
                QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                               "INSERT INTO Rehber SELECT '53' || printf('%08d', i), 'Şükrü ' || i FROM n")
                    .arg(rows - 1)}));
        ImportWindowRig rig;
        frmVeriAl wizard(rig.ctx);
        wizard.setConnectionAsker(askerFor(s));
        emit wizard.ui()->cmdBaglanti->Click();
        const int at = wizard.ui()->Combo1->findText(QStringLiteral("Rehber"));
        QVERIFY(at >= 0);
        wizard.ui()->Combo1->setCurrentIndex(at);
        wizard.ui()->SSTab1->setCurrentIndex(2);
        // The fault text stays as set here unless the runner reaches the watch's result, so an
        // early return fails the check below.
        QString fault = QStringLiteral("the mapping window did not run");
        QString looks;
        bool midway = false;
        QString done;
        wizard.setMappingRunner([&](VeriAl2 &form) {
            map(form, 1, 1, QStringLiteral("Tel"));
            map(form, 2, 2, QStringLiteral("Ad"));
            // The watch drives the window's row and speed ticks itself, using the run's random
            // source.
            FiguresWatch watch(&form, run.random, [&form] { form.rowTick(); }, [&form] { form.speedTick(); });
            if (!watch.setTickInterval(tickMs))
                return;
            form.DisKaynakVeriAl();
            fault = watch.fault();
            midway = watch.sawMidway();
            looks = watch.said();
            done = form.ui()->lblDisVeriSatirSay->text();
        });
        wizard.next();
        QVERIFY2(fault.isEmpty(), qPrintable(label + QStringLiteral(": ") + fault));
        // The done label must reach the full row count.
        QCOMPARE(done, QString::number(rows));
        // The watch must have seen the figures at least once during the import.
        QVERIFY2(midway, qPrintable(label + QStringLiteral(": ") + looks));
    }
}

QTEST_MAIN(TestOutsideImport)
#include "tst_outsideimport.moc"

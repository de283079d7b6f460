// The import wizard: its checks, its progress frame and a whole run.
#include "core/appstate.h"
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/platform/offthread.h"
#include "core/platform/prompt.h"
#include "../core/sheets/hostilebooks.h"
#include "core/sheets/spreadsheetreader.h"
#include "import/frmverial.h"
#include "import/importprogress.h"
#include "figureswatch.h"
#include "importfixtures.h"
#include "mdbwriter.h"
#include "support/fifoguard.h"
#include "support/seededrun.h"
#include "support/testdatabase.h"
#include "ui/appcontext.h"
#include "ui/inputguard.h"
#include "ui/stoppablewait.h"
#include "ui/waitbox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Ticks every item that SayfaGetir put in List1, so a run takes every listed sheet. An empty list
// leaves nothing ticked and the loop does nothing.
void tickAll(QListWidget *list)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(Qt::Checked);
}

// Where screenshots go when asked for (TEXTORIA_SHOT_DIR); none otherwise.
void shot(QWidget *w, const QString &name)
{
    // An unset or empty variable makes the function do nothing, so ordinary runs write no files.
    // The name is joined onto the folder as given.
    const QString dir = qEnvironmentVariable("TEXTORIA_SHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(QDir(dir).filePath(name));
}

} // namespace

// Each slot builds its own ImportWindowRig, so the database, the prompt recorder and the shared
// progress state start fresh. A slot ending in _data feeds rows to the slot of the same name
// through QFETCH.
class TestFrmVeriAl : public QObject
{
    Q_OBJECT
private slots:
    void progressFigures_data();
    void progressFigures();
    void timerLabels();
    void waitBoxShowsTheWizardsFigures();
    void loadsGroupsAndLayout();
    void checksBeforeRunning();
    void groupChoiceEmpty();
    void newGroupListedNotSelected();
    void completedRunClosesWizard();
    void emptySheetKeepsWizardOpen();
    void programEndWhileWorkbookOpensSaysNothing_data();
    void programEndWhileWorkbookOpensSaysNothing();
    void oldFileBrowse();
    void oldFileRun_data();
    void oldFileRun();
    void chosenPathIsNoFile_data();
    void chosenPathIsNoFile();
    void sheetListEndedEveryWay_data();
    void sheetListEndedEveryWay();
};

// The rows pin the rounding. 1 of 8 is 12.5 and gives 12, while 3 of 8 is 37.5 and gives 38, so
// halves go to the even neighbour. 2 of 3 is 66.67 and gives 67. A total of zero must give 0
// rather than divide.
void TestFrmVeriAl::progressFigures_data()
{
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("percent");
    QTest::newRow("1of8") << 1 << 8 << 12;
    QTest::newRow("3of8") << 3 << 8 << 38;
    QTest::newRow("2of3") << 2 << 3 << 67;
    QTest::newRow("all") << 5 << 5 << 100;
    QTest::newRow("none_counted") << 0 << 0 << 0;
}

void TestFrmVeriAl::progressFigures()
{
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(int, percent);
    QCOMPARE(ImportProgress::percent(done, total), percent);
}

void TestFrmVeriAl::timerLabels()
{
    // The wizard's ticks read the rig's state, so the counts set here decide what the labels show
    // while no import is running.
    ImportWindowRig rig;
    frmVeriAl w(rig.ctx);
    rig.state.ProgressTotal = 8;
    rig.state.ProgressDone = 3;
    // rowTick puts 3 of 8 through the same rounding as ImportProgress::percent, so the bar shows
    // 38 while the row label shows the raw count 3.
    w.rowTick();
    QCOMPARE(w.ui()->ProgressBar1->value(), 38);
    QCOMPARE(w.ui()->lblDisVeriSatirSay->text(), QStringLiteral("3"));
    rig.state.ProgressDone = 0;
    // With nothing done the first speed tick reads 0. After the count moves to 7, the next tick
    // must read 3 for these two direct calls.
    w.speedTick();
    QCOMPARE(w.ui()->lblIslemHizi->text(), QStringLiteral("0 kayıt/saniye"));
    rig.state.ProgressDone = 7;
    w.speedTick();
    QCOMPARE(w.ui()->lblIslemHizi->text(), QStringLiteral("3 kayıt/saniye"));
}

// The wait box over a running import shows what the wizard beneath it shows,
// whenever one looks: the rows processed with the source's count and the
// percent (its caption), its bar, and the rows per second. Drawn over the
// import (a workbook, an older version's file), its size, how often the
// wizard's timers tick and the moments the two are read.
void TestFrmVeriAl::waitBoxShowsTheWizardsFigures()
{
    // The seed and the number of cases can be set from the two environment variables; without them
    // four cases run. The label carries each case's draws into every failure message, so a failing
    // case can be told apart.
    SeededRun run("FRMVERIAL_FIGURES_SEED", "FRMVERIAL_FIGURES_CASES", 4);
    for (int c = 0; c < run.cases; ++c) {
        // On average one case in three takes the older version's file.
        const bool oldFile = run.random.bounded(3) == 0;
        // Each kind commits (and lets events run) at least every 2,000 or 20,000
        // rows: a few times midway whatever the machine's speed.
        const int rows = oldFile ? 4500 + run.random.bounded(4000) : 45000 + run.random.bounded(40000);
        // Tick intervals fall between 2 and 31 ms.
        const int tickMs = 2 + run.random.bounded(30);
        const QString label = QStringLiteral("case %1: %2, %3 rows, ticks every %4 ms")
                                  .arg(c)
                                  .arg(oldFile ? QStringLiteral("older version's file") : QStringLiteral("workbook"))
                                  .arg(rows)
                                  .arg(tickMs);
        ImportWindowRig rig;
        QTemporaryDir dir;
        QString path;
        // The older version's file gets one contact per row, numbered from 1, each with a number
        // built from 053 and an eight-digit count, all in one group. The workbook is a semicolon
        // text file with a header and ten-digit numbers: 53 followed by the zero-padded row index,
        // so row 7 gives 5300000007.
        if (oldFile) {
            path = dir.filePath(QStringLiteral("data.mdb"));
            QList<QVariantList> contacts;
            for (int i = 0; i < rows; ++i)
                contacts.append({i + 1, QStringLiteral("053%1").arg(10000000 + i), QStringLiteral("Kişi %1").arg(i)});
            QVERIFY(MdbWriter::write(path, MdbWriter::oldVersionTables(contacts, {{1, QStringLiteral("Aile")}}, {}),
                                     {MdbWriter::Jet::V3, 1252}));
        } else {
            path = dir.filePath(QStringLiteral("kisiler.csv"));
            QByteArray bytes = "GsmNo;Ad;Soyad\n";
            for (int i = 0; i < rows; ++i)
                bytes += "53" + QByteArray::number(i).rightJustified(8, '0') + ";Ad;Soyad\n";
            QVERIFY(writeBytes(path, bytes));
        }
        frmVeriAl w(rig.ctx);
        w.show();
        // The older version's tab reads only the path in Text2. The workbook tab needs its sheets
        // listed by SayfaGetir and ticked before a run.
        if (oldFile) {
            w.ui()->SSTab1->setCurrentIndex(1);
            w.ui()->Text2->setText(path);
        } else {
            w.ui()->Text1->setText(path);
            w.SayfaGetir();
            tickAll(w.ui()->List1);
        }
        // The watch gets the wizard's two tick slots and drives them at its own moments while the
        // import runs inside next(). As the checks after it show, next() returns with the run
        // finished.
        FiguresWatch watch(&w, run.random, [&w] { w.rowTick(); }, [&w] { w.speedTick(); });
        QVERIFY(watch.setTickInterval(tickMs));
        w.next();
        QVERIFY2(watch.fault().isEmpty(), qPrintable(label + QStringLiteral(": ") + watch.fault()));
        QVERIFY2(w.result() == QDialog::Accepted, qPrintable(label + QStringLiteral(": ") + rig.prompt.last()->text));
        // After a completed run the processed-row label equals the rows written; the header is not
        // counted.
        QCOMPARE(w.ui()->lblDisVeriSatirSay->text(), QString::number(rows));
        // Looked at while it ran, with figures that were on their way.
        QVERIFY2(watch.sawMidway(), qPrintable(label + QStringLiteral(": ") + watch.said()));
    }
}

void TestFrmVeriAl::loadsGroupsAndLayout()
{
    ImportWindowRig rig;
    const QSqlDatabase db = rig.tdb.db();
    // The groups are inserted before the wizard is built, because it fills DataCombo1 when
    // constructed. The first one inserted is the one selected.
    Sql::exec(db, QStringLiteral("INSERT INTO Grup (Grup) VALUES ('Müşteriler'), ('Aile')"));
    // This count is left over from an earlier run, and the constructor must set it back to 0.
    rig.state.ProgressDone = 9;
    frmVeriAl w(rig.ctx);
    QCOMPARE(rig.state.ProgressDone, 0);
    QCOMPARE(w.windowTitle(), QStringLiteral("Dış Veri Al"));
    QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(w.ui()->SSTab1->currentIndex(), 0);
    QCOMPARE(w.ui()->SSTab1->tabText(0), QStringLiteral("Excel 'den"));
    QCOMPARE(w.ui()->SSTab1->tabText(1), QStringLiteral("Eski Versiyon Programdan"));
    QCOMPARE(w.ui()->SSTab1->tabText(2), QStringLiteral("Dış Kaynaktan"));
    QCOMPARE(w.ui()->DataCombo1->count(), 2);
    QCOMPARE(w.ui()->DataCombo1->currentText(), QStringLiteral("Müşteriler"));
    // Frame2 holds the progress figures and stays hidden until a run starts.
    QVERIFY(w.ui()->Frame2->isHidden());

    // "Gözat" offers the workbook and text formats and lists the sheets.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("üç.xlsx"));
    // An external Python with openpyxl makes the three-sheet workbook. A non-empty return gives
    // the reason it could not be made, and the test fails with those words.
    const QString why = runDebianPython(QStringLiteral(R"(
import sys, openpyxl
wb = openpyxl.Workbook(); wb.active.title = 'Müşteriler'
wb.create_sheet('Tedarikçiler'); wb.create_sheet('Personel')
wb.save(sys.argv[1])
)"),
                                         {path});
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // The queued path is what the prompt's open dialog hands back on the next browse, so the click
    // runs without a real dialog.
    rig.prompt.queuePath(path);
    QMetaObject::invokeMethod(w.ui()->cmdGozat1, "Click");
    QCOMPARE(rig.prompt.last()->kind, QStringLiteral("open"));
    QCOMPARE(w.ui()->Text1->text(), path);
    // Sheets are listed in the workbook's order, so the second item is the second sheet created.
    QCOMPARE(w.ui()->List1->count(), 3);
    QCOMPARE(w.ui()->List1->item(1)->text(), QStringLiteral("Tedarikçiler"));
    w.ui()->List1->item(0)->setCheckState(Qt::Checked);
    w.ui()->Check1->setChecked(true);
    w.show();
    shot(&w, QStringLiteral("import-wizard-tab0.png"));

    // A file that is no workbook: the reader's words in the failure box.
    rig.prompt.queuePath(dir.filePath(QStringLiteral("yok.xlsx")));
    QMetaObject::invokeMethod(w.ui()->cmdGozat1, "Click");
    QVERIFY(rig.prompt.last()->text.startsWith(QStringLiteral("Tanımlanamayan hata oluştu.\nSistemin ürettiği hata "
                                                              "mesajı : ")));
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Critical);
    QCOMPARE(w.ui()->List1->count(), 0);
}

void TestFrmVeriAl::checksBeforeRunning()
{
    ImportWindowRig rig;
    frmVeriAl w(rig.ctx);
    // With no file chosen, next() stops at the first check and the progress frame never shows.
    w.next();
    QCOMPARE(rig.prompt.last()->text, QStringLiteral("Lütfen aktarılacak excel sayfasını seçiniz."));
    QCOMPARE(rig.prompt.last()->title, QStringLiteral("Uyarı"));
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Critical);
    QVERIFY(w.ui()->Frame2->isHidden());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.csv"));
    QVERIFY(writeBytes(path, "GsmNo;Ad\n5321234567;A\n"));
    w.ui()->Text1->setText(path);
    // A text file lists as a single sheet, so List1 has one item with nothing ticked, and the
    // second check refuses.
    w.SayfaGetir();
    QCOMPARE(w.ui()->List1->count(), 1);
    w.next();
    QCOMPARE(rig.prompt.last()->text, QStringLiteral("Lütfen aktarılacak sayfa ya da sayfaları seçiniz."));
    QVERIFY(w.ui()->Frame2->isHidden());
    QVERIFY(w.ui()->SSTab1->isVisibleTo(&w));
    // Neither refusal writes anything to TelDef.
    QCOMPARE(countRows(rig.tdb.db(), QStringLiteral("SELECT count(*) FROM TelDef")), 0);
}

void TestFrmVeriAl::groupChoiceEmpty()
{
    ImportWindowRig rig;
    frmVeriAl w(rig.ctx); // no group at all
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.csv"));
    QVERIFY(writeBytes(path, "GsmNo;Ad\n5321234567;A\n"));
    w.ui()->Text1->setText(path);
    w.SayfaGetir();
    tickAll(w.ui()->List1);
    // With Check1 ticked, the run asks for a group while DataCombo1 is empty. It must stop with
    // exactly one box and no earlier warning, and leave both buttons usable.
    w.ui()->Check1->setChecked(true);
    w.next();
    QCOMPARE(rig.prompt.texts(), QStringList{QStringLiteral("Lütfen Grup Seçiniz")});
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Information);
    QVERIFY(w.ui()->Frame2->isHidden());
    QVERIFY(w.ui()->cmdIleri->isEnabled() && w.ui()->cmdVazgec->isEnabled());
    QCOMPARE(countRows(rig.tdb.db(), QStringLiteral("SELECT count(*) FROM TelDef")), 0);
    QVERIFY(w.result() != QDialog::Accepted);
}

void TestFrmVeriAl::newGroupListedNotSelected()
{
    ImportWindowRig rig;
    const QSqlDatabase db = rig.tdb.db();
    Sql::exec(db, QStringLiteral("INSERT INTO Grup (Grup) VALUES ('İlk')"));
    // The hook writes through the shared connection and then closes it. After the click, the
    // shared connection must be open again and the group list reloaded from it.
    rig.ctx.openNewGroup = [&](QWidget *) {
        Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO Grup (Grup) VALUES ('Yeni')"));
        Db::CloseDatabase(); // the dialog closes the shared connection after writing
    };
    frmVeriAl w(rig.ctx);
    QMetaObject::invokeMethod(w.ui()->cmdYeniGrup, "Click");
    // The reloaded list shows the new group second, and the selection stays on İlk rather than
    // moving to the new entry.
    QCOMPARE(w.ui()->DataCombo1->count(), 2);
    QCOMPARE(w.ui()->DataCombo1->itemText(1), QStringLiteral("Yeni"));
    QCOMPARE(w.ui()->DataCombo1->currentText(), QStringLiteral("İlk"));
    QVERIFY(Db::DbConnection().isOpen());
}

void TestFrmVeriAl::completedRunClosesWizard()
{
    ImportWindowRig rig;
    const QSqlDatabase db = rig.tdb.db();
    // Index 1 of DataCombo1 is Kampanya, the group every imported contact must join.
    Sql::exec(db, QStringLiteral("INSERT INTO Grup (Grup) VALUES ('Diğer'), ('Kampanya')"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kisiler.csv"));
    QByteArray bytes = "GsmNo;Ad;Soyad\n";
    const int rows = 60000;
    for (int i = 0; i < rows; ++i)
        bytes += "53" + QByteArray::number(i).rightJustified(8, '0') + ";Ad;Soyad\n";
    // One short row follows the 60,000 good ones. 123 is no proper mobile number, so the source
    // counts 60,001 rows, 60,000 are written, and one is reported.
    bytes += "123;Kısa\n";
    QVERIFY(writeBytes(path, bytes));

    frmVeriAl w(rig.ctx);
    w.show();
    w.ui()->Text1->setText(path);
    w.SayfaGetir();
    tickAll(w.ui()->List1);
    w.ui()->Check1->setChecked(true);
    w.ui()->DataCombo1->setCurrentIndex(1);

    // Look in while the rows are written: the frame shows, input is shut out, nothing closes the wizard.
    bool seenRunning = false;
    bool closedWhileRunning = false;
    QTimer watch;
    watch.setInterval(1);
    // The timer fires from the event loop while next() runs. It looks only once, after 1,000 rows
    // are done, so its checks fall midway through the import.
    connect(&watch, &QTimer::timeout, &w, [&] {
        if (seenRunning || !w.isRunning() || rig.state.ProgressDone < 1000)
            return;
        seenRunning = true;
        QVERIFY(w.ui()->Frame2->isVisible());
        QVERIFY(!w.ui()->SSTab1->isVisible());
        QVERIFY(!w.ui()->cmdIleri->isEnabled());
        // The source count already shows all 60,001 rows while the run is still going.
        QCOMPARE(w.ui()->lblDisVeriKaySay->text(), QString::number(rows + 1));
        w.rowTick();
        w.speedTick();
        shot(&w, QStringLiteral("import-wizard-running.png"));
        // Both reject() and close() must be ignored during the run; closedWhileRunning records
        // whether the wizard was hidden anyway.
        w.reject();
        w.close();
        closedWhileRunning = !w.isVisible();
    });
    watch.start();
    w.next();
    watch.stop();
    QVERIFY(seenRunning);
    QVERIFY(!closedWhileRunning);
    // The run's own end accepts the dialog, even after the reject() above.
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(rig.prompt.last()->title, QStringLiteral("Bilgi"));
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Information);
    // \r\n joins the two lines of the completion box, and the count 1 is the short row.
    QCOMPARE(rig.prompt.last()->text, QStringLiteral("Yükleme Tamamlandı\r\n1 Adet Kayıdın Düzgün Cep Telefonu "
                                                     "Numarası Olmadığı Tespit Edildi"));
    QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM TelDef")), rows);
    QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM KisiGrup k JOIN Grup g ON g.id = k.grupid "
                                          "WHERE g.Grup = 'Kampanya'")),
             rows);
    // The processed-row count includes the skipped row as well, giving 60,001.
    QCOMPARE(w.ui()->lblDisVeriSatirSay->text(), QString::number(rows + 1));
}

void TestFrmVeriAl::emptySheetKeepsWizardOpen()
{
    ImportWindowRig rig;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bos.csv"));
    // The file holds only a header, so the sheet has no rows to import.
    QVERIFY(writeBytes(path, "GsmNo;Ad\n"));
    frmVeriAl w(rig.ctx);
    w.ui()->Text1->setText(path);
    w.SayfaGetir();
    tickAll(w.ui()->List1);
    w.next();
    // The fixed text is followed by the file's name, and the box's title is the program's name
    // rather than Uyarı.
    QVERIFY(rig.prompt.last()->text.startsWith(QStringLiteral("Excel dosyasında aktarılacak veri bulunamadı\nbos.csv")));
    QCOMPARE(rig.prompt.last()->title, QStringLiteral("Textoria"));
    QVERIFY(w.result() != QDialog::Accepted);
    QVERIFY(w.ui()->Frame2->isHidden());
    QVERIFY(w.ui()->cmdIleri->isEnabled());
    // The refusal leaves the wizard not running.
    QVERIFY(!w.isRunning());
}

// The program's end heard as the run begins, while the workbook is opened again
// and looked at (a text file, and a workbook whose part before its sheet list
// inflates for a while): nothing is written, no box holds the end up, and the
// wizard goes.
void TestFrmVeriAl::programEndWhileWorkbookOpensSaysNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("text file") << "csv";
    QTest::newRow("workbook") << "workbook_views";
}

void TestFrmVeriAl::programEndWhileWorkbookOpensSaysNothing()
{
    QFETCH(QString, kind);
    ImportWindowRig rig;
    const QSqlDatabase db = rig.tdb.db();
    QTemporaryDir dir;
    QString path;
    // The text file holds 20,000 rows. The workbook comes from HostileBooks with the kind named in
    // the row.
    if (kind == u"csv") {
        path = dir.filePath(QStringLiteral("kisiler.csv"));
        QByteArray bytes = "GsmNo;Ad;Soyad\n";
        for (int i = 0; i < 20000; ++i)
            bytes += "53" + QByteArray::number(i).rightJustified(8, '0') + ";Ad;Soyad\n";
        QVERIFY(writeBytes(path, bytes));
    } else {
        path = dir.filePath(QStringLiteral("kisiler.xlsx"));
        QVERIFY(HostileBooks::write(kind, path));
    }

    frmVeriAl w(rig.ctx);
    w.show();
    w.ui()->Text1->setText(path);
    w.SayfaGetir();
    tickAll(w.ui()->List1);
    // The scope guard calls OffThread::beginAnew on every exit, including QFAIL and failed checks,
    // so later tests don't start with every job ended.
    const auto anew = qScopeGuard([] { OffThread::beginAnew(); });
    // Boxes are counted before the end, so any box that next() shows fails the test and reports
    // its text.
    const qsizetype boxesBefore = rig.prompt.shown.size();
    // Every off-thread job is ended before next() begins, so the end is already heard when the run
    // opens the file again.
    OffThread::endEveryJob();
    w.next();
    if (rig.prompt.shown.size() != boxesBefore)
        QFAIL(qPrintable(QStringLiteral("a box during the end: ") + rig.prompt.last()->text));
    QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM TelDef")), 0);
    // The wizard ends rejected rather than accepted, hidden, and no longer running.
    QCOMPARE(w.result(), int(QDialog::Rejected));
    QVERIFY(!w.isVisible());
    QVERIFY(!w.isRunning());
}

void TestFrmVeriAl::oldFileBrowse()
{
    ImportWindowRig rig;
    frmVeriAl w(rig.ctx);
    // Only one path is queued, so the second browse finds none.
    rig.prompt.queuePath(QStringLiteral("/x/data.mdb"));
    w.ui()->SSTab1->setCurrentIndex(1);
    QMetaObject::invokeMethod(w.ui()->cmdGozat2, "Click");
    QCOMPARE(w.ui()->Text2->text(), QStringLiteral("/x/data.mdb"));
    // The browse went through an open dialog.
    QVERIFY(rig.prompt.last() && rig.prompt.last()->kind == QLatin1String("open"));
    QMetaObject::invokeMethod(w.ui()->cmdGozat2, "Click"); // cancelled: the path stays
    QCOMPARE(w.ui()->Text2->text(), QStringLiteral("/x/data.mdb"));
}

void TestFrmVeriAl::oldFileRun_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("closed");
    // Each row gives the file kind, the start of the expected message, and whether the wizard
    // closes accepted. The none kind leaves Text2 empty.
    QTest::newRow("no_file") << "none" << "Önce Dosyayı Seçiniz" << false;
    QTest::newRow("text_file") << "text" << "Bu Dosya Eski Versiyon Bir Textoria Dosyası Değil" << false;
    // One changed byte of an Access file made the Access library crash: the
    // helper that reads it dies, the wizard says so and goes on.
    QTest::newRow("file_that_crashes_the_reader") << "crash" << "Bu Dosya Eski Versiyon Bir Textoria Dosyası Değil"
                                                  << false;
    // Of the two contacts, the run skips one, and the success message must report that.
    QTest::newRow("old_file") << "old" << "Veri Aktarımı Tamamlandı" << true;
}

void TestFrmVeriAl::oldFileRun()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(bool, closed);
    ImportWindowRig rig;
    QTemporaryDir dir;
    QString path;
    if (kind == QLatin1String("text")) {
        path = dir.filePath(QStringLiteral("data.mdb"));
        // A plain text file stored under the .mdb name.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not an access file\n");
    } else if (kind == QLatin1String("crash")) {
        QFile original(QStringLiteral(TEXTORIA_MDB_DATA) + QStringLiteral("/testUnicodeCompV2003.mdb"));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QByteArray bytes = original.readAll();
        // Only this byte differs from the fixture copy read from TEXTORIA_MDB_DATA.
        bytes[8247] = 0x42;
        path = dir.filePath(QStringLiteral("data.mdb"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    } else if (kind == QLatin1String("old")) {
        path = dir.filePath(QStringLiteral("data.mdb"));
        const QList<QVariantList> contacts = {
            {1, QStringLiteral("05321234567"), QStringLiteral("Ayşe")},
            {2, QStringLiteral("2121234567"), QStringLiteral("Sabit")},
        };
        // Written with the same format options as in waitBoxShowsTheWizardsFigures.
        QVERIFY(MdbWriter::write(path, MdbWriter::oldVersionTables(contacts, {{1, QStringLiteral("Aile")}}, {{1, 1, 1}}),
                                 {MdbWriter::Jet::V3, 1252}));
    }
    frmVeriAl w(rig.ctx);
    w.show();
    w.ui()->SSTab1->setCurrentIndex(1);
    w.ui()->Text2->setText(path);
    w.next();
    QVERIFY(rig.prompt.last());
    QVERIFY2(rig.prompt.last()->text.startsWith(message), qPrintable(rig.prompt.last()->text));
    // Every outcome, refusal or success, uses an information icon titled Uyarı.
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Information);
    QCOMPARE(rig.prompt.last()->title, QStringLiteral("Uyarı"));
    QCOMPARE(w.result() == QDialog::Accepted, closed);
    // A refused file leaves the wizard as it was before the run: frame hidden, tabs shown,
    // cmdIleri enabled, and nothing written.
    if (!closed) {
        QVERIFY(!w.ui()->Frame2->isVisible());
        QVERIFY(w.ui()->SSTab1->isVisible());
        QVERIFY(w.ui()->cmdIleri->isEnabled());
        QCOMPARE(Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT count(*) FROM TelDef"))->toInt(), 0);
        return;
    }
    // One of the two contacts is skipped, yet both count as source rows and as processed rows.
    QVERIFY(rig.prompt.last()->text.contains(QStringLiteral("atlanan kayıt sayısı : 1")));
    QCOMPARE(w.ui()->lblDisVeriKaySay->text(), QStringLiteral("2"));
    QCOMPARE(w.ui()->lblDisVeriSatirSay->text(), QStringLiteral("2"));
    // The stored number loses its leading 0, so 05321234567 is found as 5321234567.
    QCOMPARE(Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT Ad FROM TelDef WHERE GsmNo = '5321234567'"))
                 ->toString(),
             QStringLiteral("Ayşe"));
}

// A workbook or an older version's file chosen in "Gözat" that is a named pipe
// (a file dialog takes any name typed) or a folder: refused at once, in words
// that name it, with nothing imported.
void TestFrmVeriAl::chosenPathIsNoFile_data()
{
    QTest::addColumn<bool>("oldVersion");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("words");
    QTest::newRow("workbook-pipe") << false << "pipe" << "adlandırılmış bir boru";
    QTest::newRow("workbook-pipe-named-csv") << false << "pipe.csv" << "adlandırılmış bir boru";
    QTest::newRow("workbook-folder") << false << "folder" << "bir klasör";
    QTest::newRow("old-pipe") << true << "pipe" << "adlandırılmış bir boru";
    QTest::newRow("old-folder") << true << "folder" << "bir klasör";
}

void TestFrmVeriAl::chosenPathIsNoFile()
{
    QFETCH(bool, oldVersion);
    QFETCH(QString, kind);
    QFETCH(QString, words);
    ImportWindowRig rig;
    QTemporaryDir dir;
    // The pipe.csv row gives the pipe a .csv name, so a text-file name must meet the same refusal.
    // Older-version cases use data.mdb, and the others use rehber.xlsx.
    const QString path =
        dir.filePath(kind == u"pipe.csv" ? QStringLiteral("rehber.csv")
                                         : oldVersion ? QStringLiteral("data.mdb") : QStringLiteral("rehber.xlsx"));
    bool made = false;
    // makePipeOrFolder creates a named pipe or a folder at the path and sets made. The guard it
    // returns may be null, as the check below allows; when present, fired() tells whether the
    // wizard waited on the pipe.
    const std::unique_ptr<FifoGuard> pipe = makePipeOrFolder(path, kind.startsWith(u"pipe"), &made);
    QVERIFY(made);
    frmVeriAl w(rig.ctx);
    w.show();
    rig.prompt.queuePath(path);
    // On the older version's tab the browse only fills Text2, and the refusal comes from next().
    // On the workbook tab the browse itself refuses, because browsing there reads the sheets at
    // once.
    if (oldVersion) {
        w.ui()->SSTab1->setCurrentIndex(1);
        QMetaObject::invokeMethod(w.ui()->cmdGozat2, "Click");
        QCOMPARE(w.ui()->Text2->text(), path);
        w.next();
    } else {
        QMetaObject::invokeMethod(w.ui()->cmdGozat1, "Click");
    }
    if (pipe)
        QVERIFY2(!pipe->fired(), "the wizard waited on the pipe");
    QVERIFY(rig.prompt.last());
    QCOMPARE(rig.prompt.last()->kind, QStringLiteral("message"));
    QVERIFY2(rig.prompt.last()->text.contains(words), qPrintable(rig.prompt.last()->text));
    // The box quotes the full path.
    QVERIFY2(rig.prompt.last()->text.contains(u'"' + path + u'"'), qPrintable(rig.prompt.last()->text));
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Critical);
    QCOMPARE(w.ui()->List1->count(), 0);
    QVERIFY(w.result() != QDialog::Accepted);
    QCOMPARE(Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT count(*) FROM TelDef"))->toInt(), 0);
}

// A workbook whose sheet list takes a while (its workbook part inflates to
// hundreds of megabytes before the list): the list's wait ended by Escape,
// by a close of the wizard (the window manager's, as Alt+F4 gives it), or not
// at all. A stop leaves the list empty and says so, and the same file can be
// listed again; a close stops the reading first and the wizard closes once it
// has returned, without a box; left alone, the sheet is listed.
void TestFrmVeriAl::sheetListEndedEveryWay_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("nothing") << "nothing";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close") << "close";
}

void TestFrmVeriAl::sheetListEndedEveryWay()
{
    QFETCH(QString, way);
    ImportWindowRig rig;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("buyuk.xlsx"));
    QVERIFY(HostileBooks::write(QStringLiteral("workbook_views"), path));
    frmVeriAl w(rig.ctx);
    w.show();
    // The window must be exposed before the timer fires, so Escape and close() act on a shown
    // window.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.ui()->Text1->setText(path);
    // At the first turn of the event loop while the file is read.
    bool guardedThen = false;
    bool fired = false;
    // SayfaGetir must let events run while it reads. Otherwise this timer would fire only after it
    // returns, and guardedThen would stay false.
    QTimer::singleShot(0, &w, [&] {
        fired = true;
        guardedThen = InputGuard::isGuarded(&w);
        if (way == u"escape")
            QTest::keyClick(&w, Qt::Key_Escape);
        else if (way == u"close")
            w.close();
    });
    w.SayfaGetir();
    QVERIFY(fired);
    QVERIFY(guardedThen); // it came while the file was read
    // Whichever way the wait ended, the input guard is lifted once SayfaGetir returns.
    QVERIFY(!InputGuard::isGuarded(&w));
    if (way == u"nothing") {
        QCOMPARE(w.ui()->List1->count(), 1);
        QVERIFY(w.isVisible());
        QVERIFY(!rig.prompt.last());
        return;
    }
    // Stopped: nothing listed from the file.
    QCOMPARE(w.ui()->List1->count(), 0);
    // A close waits for the reading to return, then hides the wizard as rejected with no box.
    if (way == u"close") {
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QVERIFY(!rig.prompt.last());
        return;
    }
    QVERIFY(w.isVisible());
    QVERIFY(rig.prompt.last());
    // The stopped message is SpreadsheetErrors::stopped for this path, and Text1 keeps the path,
    // so the same file can be read again.
    QCOMPARE(rig.prompt.last()->text, SpreadsheetErrors::stopped(path));
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Information);
    QCOMPARE(w.ui()->Text1->text(), path);
    // The user goes on: the same file listed again, read to its end.
    w.SayfaGetir();
    // Read again to its end, the file lists its one sheet.
    QCOMPARE(w.ui()->List1->count(), 1);
    QVERIFY(w.isVisible());
}

// QTEST_MAIN builds the application the wizard's widgets need and runs every slot in turn.
QTEST_MAIN(TestFrmVeriAl)
#include "tst_frmverial.moc"

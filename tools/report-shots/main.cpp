// The report page in the states worth a look, against the simulated provider in
// a throw-away data folder: `report-shots FOLDER` saves report-tab0.png (package
// 100001 fetched), report-chart.png (its chart), report-print.pdf (it printed)
// and report-tab2.png (the history of 5321234560) into FOLDER.
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "provider-sim/providersimulator.h"
#include "reports/frmgrafik.h"
#include "reports/frmsmsreport.h"
#include "standins/scratchdatabase.h"
#include "standins/standincontext.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPrinter>
#include <QTabWidget>
#include <QTableView>
#include <QTextStream>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    // The only argument is the folder. Status 2 marks a wrong call; 1 marks a failed run.
    if (args.size() != 2) {
        err << "usage: report-shots FOLDER\n";
        return 2;
    }
    // The folder is not created here; if it does not exist, each save fails and the status is 1.
    const QDir out(args.at(1));
    ScratchDatabase home;
    ProviderSimulator sim;
    // Without the scratch database or a running simulator, no picture is taken.
    if (!home.isValid() || !sim.start(0))
        return 1;
    const QString insert = QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate) VALUES (?, ?, ?, ?)");
    // These rows go into the scratch database through the process-wide connection that
    // ScratchDatabase opened.
    Sql::exec(Db::DbConnection(), insert, {"100001", "Gruplara SMS Gönder", "Bahar kampanyasi basladi", "2024-03-01 10:15:00"});
    Sql::exec(Db::DbConnection(), insert, {"100002", "Kayıtlara SMS Gönder", "Merhaba Ali", "2024-03-02 09:00:00"});
    const QString contact = QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, Soyad) VALUES (?, ?, ?)");
    Sql::exec(Db::DbConnection(), contact, {"5321234560", "Ali", "Yılmaz"});
    Sql::exec(Db::DbConnection(), contact, {"5321234563", "Ayşe", "Çelik"});
    Sql::exec(Db::DbConnection(), contact, {"5321234567", "Şükrü", "Öztürk"});

    // The clock is held still, so every run shows the same times.
    StandInContext standIn(QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
    standIn.logIn();
    standIn.useProvider(sim.baseUrl());

    frmSMSReport page(standIn.ctx);
    page.load();
    page.show();
    page.findChild<QTableView *>(QStringLiteral("DataGrid1"))->selectRow(1);
    page.raporGoruntule(frmSMSReport::PackageTab);
    // processEvents lets the fetched rows and the layout reach the widgets before grab paints
    // them.
    QApplication::processEvents();
    bool ok = page.grab().save(out.filePath(QStringLiteral("report-tab0.png")));

    // The chart of the package's counts, and the package printed into a PDF
    // (report-print.pdf; pdftoppm makes a picture of it).
    frmGrafik chart(standIn.pages.frmGrafik);
    chart.show();
    QApplication::processEvents();
    // Each save runs before it is and-ed with ok, so every file is still attempted after one
    // fails.
    ok = chart.grab().save(out.filePath(QStringLiteral("report-chart.png"))) && ok;
    chart.close();
    // The factory hands the page a PDF printer, so RaporYazdir writes report-print.pdf into the
    // folder. The lambda holds out by reference; out is declared before page, so it outlives the
    // factory.
    page.setPrinterFactory([&] {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(out.filePath(QStringLiteral("report-print.pdf")));
        return printer;
    });
    page.RaporYazdir(frmSMSReport::PackageTab);
    page.findChild<QTableView *>(QStringLiteral("DataGrid1"))->selectRow(1);
    page.raporGoruntule(frmSMSReport::PackageTab);

    // Tab 2 gets the number and the start date before NumaraRaporCek fetches its history.
    page.findChild<QTabWidget *>(QStringLiteral("SSTab1"))->setCurrentIndex(2);
    page.findChild<QLineEdit *>(QStringLiteral("Text21"))->setText(QStringLiteral("5321234560"));
    page.findChild<QDateEdit *>(QStringLiteral("DTPicker3"))->setDate(QDate(2024, 3, 1));
    page.NumaraRaporCek();
    QApplication::processEvents();
    ok = page.grab().save(out.filePath(QStringLiteral("report-tab2.png"))) && ok;
    // The texts the scripted prompt showed go to stderr, so a message raised along the way can be
    // seen even though the run did not stop for it.
    for (const QString &t : standIn.prompt.texts())
        err << "shown: " << t << "\n";
    return ok ? 0 : 1;
}

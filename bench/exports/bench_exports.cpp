// The two big spreadsheet exports a user waits for, through their pages:
//   --phonebook DIR FILE   Telefon Defteri → "Excel'e Gönder" of every contact
//                          of the data folder DIR (demo-seed + walk-folder.py)
//   --report N DIR FILE    the delivery report of a package of N numbers (the
//                          simulated gateway's), fetched with "Rapor Görüntüle"
//                          on the package tab, then "Excel'e Gönder"; names
//                          from the contacts of DIR (read only)
// Each prints the seconds from the click to the completion box, the peak
// resident memory of the export (reset once the page has its rows), the
// longest the GUI thread went without an event-loop turn, and the file's size.
//   QT_QPA_PLATFORM=offscreen bench_exports --phonebook DIR FILE
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "peakmemory.h"
#include "phonebook/frmteldef.h"
#include "provider-sim/providersimulator.h"
#include "provider-sim/simgateway.h"
#include "reports/frmsmsreport.h"
#include "standins/standincontext.h"
#include "ui/contactlistmodel.h"
#include "ui/searchwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace {

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// CPU seconds of every thread of the process so far: on a busy machine the
// figure that says what the export itself costs.
double cpuSeconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// Runs `click` as the user's click, answered Yes, the file, Yes; prints the figures.
int measure(StandInContext &standIn, const QString &file, const std::function<void()> &click)
{
    QFile::remove(file);
    standIn.prompt.clear();
    standIn.prompt.queueAnswer(Prompt::Answer::Yes);
    standIn.prompt.queuePath(file);
    standIn.prompt.queueAnswer(Prompt::Answer::Yes);
    PeakMemory::resetPeak();
    const double before = PeakMemory::peakMiB();
    QElapsedTimer turn;
    double longest = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, ms(turn));
        turn.restart();
    });
    QElapsedTimer t;
    t.start();
    const double cpu = cpuSeconds();
    turn.start();
    tick.start();
    click();
    longest = std::max(longest, ms(turn));
    const double seconds = ms(t) / 1000.0;
    const double cpuUsed = cpuSeconds() - cpu;
    const QString last = standIn.prompt.last() ? standIn.prompt.last()->text : QString();
    std::printf("export: %.2f s (CPU %.2f s), peak memory %.0f MiB (%.0f MiB before the click), longest without an "
                "event-loop turn %.0f ms, file %.1f MB; last box: %s\n",
                seconds, cpuUsed, PeakMemory::peakMiB(), before, longest, double(QFile(file).size()) / 1e6,
                qPrintable(last));
    std::printf("export seconds: %.3f\n", seconds);
    return last == u"Excel Dosyasına Veri Aktarımı Tamamlanmıştır" ? 0 : 1;
}

int phonebook(const QString &folder, const QString &file)
{
    Db::setDatabasePath(QDir(folder).filePath(QStringLiteral("data.mdb")), Db::Creation::Never);
    if (!Db::OpenDatabase())
        return 1;
    std::printf("contacts: %lld\n", Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT count(*) FROM TelDef"))
                                        ->toLongLong());
    StandInContext standIn;
    SearchWindowHost search(standIn.ctx);
    standIn.ctx.search = &search;
    frmTelDef page(standIn.ctx);
    page.load();
    page.show();
    while (page.contacts()->reading() || page.members()->reading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return measure(standIn, file, [&] { page.exportContacts(); });
}

int report(int numbers, const QString &folder, const QString &file)
{
    Db::setDatabasePath(QDir(folder).filePath(QStringLiteral("data.mdb")), Db::Creation::Never);
    if (!Db::OpenDatabase())
        return 1;
    ProviderSimulator sim;
    if (!sim.start(0))
        return 1;
    const QString id = sim.service<SimGateway>()->generatePackage(
        QStringLiteral("demo-DEMO01"), QDateTime(QDate(2024, 4, 1), QTime(8, 0)), numbers,
        QStringLiteral("5320000000"), QStringLiteral("Kampanya"));
    // The package on the page's list, as a send leaves it (removed afterwards:
    // the folder is only read otherwise).
    Sql::exec(Db::DbConnection(),
              QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate) VALUES (?, ?, ?, ?)"),
              {id, QStringLiteral("Gruplara SMS Gönder"), QStringLiteral("Kampanya"),
               QStringLiteral("2099-04-01 08:00:00")});
    StandInContext standIn;
    standIn.logIn();
    standIn.useProvider(sim.baseUrl());
    int result = 1;
    {
        frmSMSReport page(standIn.ctx);
        page.load();
        page.show();
        auto *packages = page.findChild<QTableView *>(QStringLiteral("DataGrid1"));
        for (int r = 0; packages && r < packages->model()->rowCount(); ++r) {
            if (packages->model()->index(r, 0).data().toString() == id
                || packages->model()->index(r, 1).data().toString() == id)
                packages->selectRow(r);
        }
        page.raporGoruntule(frmSMSReport::PackageTab);
        std::printf("report rows: %d\n", page.reportList().count());
        if (page.reportList().count() == numbers)
            result = measure(standIn, file, [&] { page.ExceleGonder(frmSMSReport::PackageTab); });
    }
    Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM GidenMesaj WHERE msgid = ?"), {id});
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == u"--phonebook")
        return phonebook(args[2], args[3]);
    if (args.size() == 5 && args[1] == u"--report")
        return report(args[2].toInt(), args[3], args[4]);
    std::fprintf(stderr, "usage: bench_exports --phonebook DIR FILE | --report N DIR FILE\n");
    return 2;
}

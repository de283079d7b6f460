// A delivery report of 100,000 numbers in the simulated gateway's line form.
//
//   bench_reports --write FILE     the reply of a generated 100,000-number package
//   bench_reports --read FILE      from the reply's bytes in memory to the summary
//                                  counts and page 1 of the package tab's list with
//                                  names from a data.mdb of 100,000 contacts
//   bench_reports --page           "Rapor Görüntüle" to the first page over the
//                                  simulator (no goal; for a feel of the whole)
//   bench_reports --fetch N FILE   "Rapor Görüntüle" of an N-number package over the
//                                  simulator with N contacts: seconds, peak memory,
//                                  the longest stretch without an event-loop turn;
//                                  the reply is left in FILE for the Python peer
//   bench_reports --print N TARGET PEER
//                                  "Yazıcıya Gönder" of an N-row package report with N
//                                  contacts, into a PDF file (TARGET "pdf") or a CUPS
//                                  queue (TARGET its name), from the button to the
//                                  box said: seconds, the process's CPU seconds, peak
//                                  memory, the longest stretch without an event-loop
//                                  turn; then the Python peer PEER (reports/print_peer.py)
//                                  doing the same names lookup and writing PostScript
//                                  (to lp), and the two CPU times' ratio
//   bench_reports --reject N       "Reddedilenleri Sil" on the package tab of an N-row
//                                  package report with N contacts (each in a group;
//                                  the simulator rejects a fifth of the numbers): seconds,
//                                  peak memory, the longest stretch without an event-loop
//                                  turn; beside it the bare two set-wise DELETEs
//   bench_reports --log N          the page opened and opened again on a log of N sent
//                                  packages (GidenMesaj), each from the click to its
//                                  first painted grid and to the last repaint: seconds,
//                                  peak memory, the longest stretch without an event-loop
//                                  turn; then the grid scrolled to its end; beside the
//                                  sqlite3 CLI's query of the log with the dates
//                                  formatted in SQL (its whole output, and its first screen)
// Prints seconds; compare.sh runs --read beside a Python script on one core.
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/net/gatewayprotocol.h"
#include "core/net/providersettings.h"
#include "provider-sim/providersimulator.h"
#include "provider-sim/simgateway.h"
#include "reports/contactnames.h"
#include "reports/frmsmsreport.h"
#include "reports/reportprint.h"
#include "reports/reportreplies.h"
#include "standins/scratchdatabase.h"
#include "standins/standincontext.h"
#include "loopstretch.h"

#include <QApplication>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QTableView>
#include <QTextStream>
#include <QTreeWidget>

#include <cstdio>


namespace {

constexpr int Numbers = 100000;

QString generatedPackage(ProviderSimulator &sim, int numbers = Numbers)
{
    return sim.service<SimGateway>()->generatePackage(QStringLiteral("demo-DEMO01"), QDateTime(QDate(2024, 4, 1), QTime(8, 0)),
                                                      numbers, QStringLiteral("5320000000"), QStringLiteral("Kampanya"));
}


// 100,000 contacts on the report's numbers in the scratch data.mdb, named as a
// Turkish phone book is: given names and surnames from lists (one in a hundred
// with three given names), so that names recur as they do.
bool fillContacts(const ScratchDatabase &scratch, int numbers = Numbers)
{
    static const QStringList first{QStringLiteral("Ayşe"),    QStringLiteral("İsmail"), QStringLiteral("Işıl"),
                                   QStringLiteral("Çağrı"),   QStringLiteral("Ömer"),   QStringLiteral("Şükrü"),
                                   QStringLiteral("Gülşen"),  QStringLiteral("Ümit"),   QStringLiteral("Ali"),
                                   QStringLiteral("Zeynep"),  QStringLiteral("İpek"),   QStringLiteral("Ilgın"),
                                   QStringLiteral("Öznur"),   QStringLiteral("Mehmet"), QStringLiteral("Ahmet"),
                                   QStringLiteral("Yağmur"),  QStringLiteral("Doğan"),  QStringLiteral("Süleyman"),
                                   QStringLiteral("Gökçe"),   QStringLiteral("Ebru")};
    static const QStringList last{QStringLiteral("Yılmaz"),  QStringLiteral("Öztürk"),   QStringLiteral("Çelik"),
                                  QStringLiteral("Şahin"),   QStringLiteral("Doğan"),    QStringLiteral("Kılıç"),
                                  QStringLiteral("Aydın"),   QStringLiteral("Özdemir"),  QStringLiteral("Arslan"),
                                  QStringLiteral("Güneş"),   QStringLiteral("Işık"),     QStringLiteral("Yıldırım"),
                                  QStringLiteral("Kaplan"),  QStringLiteral("Çakır"),    QStringLiteral("Erdoğan"),
                                  QStringLiteral("Koç"),     QStringLiteral("Kurt"),     QStringLiteral("Özkan"),
                                  QStringLiteral("Şimşek"),  QStringLiteral("Ünal")};
    if (!scratch.isValid())
        return false;
    QSqlDatabase db = scratch.db();
    Sql::Transaction tx(db);
    if (!tx.begin())
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, Soyad) VALUES (?, ?, ?)"));
    for (int i = 0; i < numbers; ++i) {
        q.addBindValue(QString::number(5320000000LL + i));
        QString ad = first.at(i * 7 % first.size());
        if (i % 97 == 0)
            ad += QLatin1Char(' ') + first.at(i / 97 % first.size()) + QLatin1Char(' ') + first.at(i / 13 % first.size());
        q.addBindValue(ad);
        q.addBindValue(last.at(i * 11 / 3 % last.size()));
        if (!q.exec())
            return false;
    }
    return tx.commit();
}

int write(const QString &file)
{
    ProviderSimulator sim;
    if (!sim.start(0))
        return 1;
    const QString id = generatedPackage(sim);
    const ProviderSettings s = ProviderSettings::forBaseUrl(sim.baseUrl());
    const QString reply = GatewayProtocol::postDocument(
        s.gatewayUrl, GatewayProtocol::packageStatusDocument(11, QStringLiteral("demo-DEMO01"), QStringLiteral("demo123"), id), s);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(reply.toUtf8()) < 0)
        return 1;
    QTextStream(stdout) << "reply bytes: " << f.size() << "\n";
    return 0;
}

int read(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = f.readAll();
    ScratchDatabase scratch;
    if (!fillContacts(scratch))
        return 1;
    QTreeWidget lw;
    lw.setColumnCount(4);

    double best = 1e9;
    double bestParse = 1e9;
    double bestDecode = 1e9;
    ReportReplies::StatusReport report;
    for (int run = 0; run < 20; ++run) {
        QElapsedTimer t;
        t.start();
        const QString reply = QString::fromUtf8(bytes);
        bestDecode = qMin(bestDecode, t.nsecsElapsed() / 1e9);
        if (!ReportReplies::parseStatusReport(reply, report))
            return 1;
        const double parsed = t.nsecsElapsed() / 1e9;
        // Page 1 as getData fills it: 28 rows, names of their numbers.
        lw.clear();
        const auto [first, last] = report.list.pageRange(1);
        QStringList numbers;
        for (int v = first; v < last; ++v)
            numbers << report.list.gsmNo(report.list.sourceRow(v)).toString();
        const auto names = ContactNames::lookup(Db::DbConnection(), numbers);
        if (!names)
            return 1;
        QList<QTreeWidgetItem *> items;
        for (int v = first; v < last; ++v) {
            const int row = report.list.sourceRow(v);
            const ContactNames::Name n = names->value(ContactNames::lookupKey(report.list.gsmNo(row)));
            items << new QTreeWidgetItem(QStringList{report.list.gsmNo(row).toString(), n.ad, n.soyad, report.list.durum(row)});
        }
        lw.addTopLevelItems(items);
        best = qMin(best, t.nsecsElapsed() / 1e9);
        bestParse = qMin(bestParse, parsed);
    }
    QTextStream out(stdout);
    out << "rows: " << report.total << ", pending " << report.counts.pending << ", delivered " << report.counts.delivered
        << ", timed out " << report.counts.timedOut << ", rejected " << report.counts.rejected << "\n";
    out << "page 1: " << lw.topLevelItemCount() << " rows, first " << lw.topLevelItem(0)->text(0) << " "
        << lw.topLevelItem(0)->text(1) << "\n";
    out << "decode seconds: " << QString::number(bestDecode, 'f', 4) << "\n";
    out << "decode and read seconds: " << QString::number(bestParse, 'f', 4) << "\n";
    out << "read seconds: " << QString::number(best, 'f', 4) << "\n";
    return 0;
}

// The simulator on a thread of its own, as the provider is a machine of its own:
// what it spends making a reply is no part of the page's event loop.
class SimulatorThread : public QThread
{
public:
    explicit SimulatorThread(int numbers) : m_numbers(numbers) {}
    // Waits for the simulator to listen; false when it cannot.
    bool begin()
    {
        start();
        m_ready.acquire();
        return !m_id.isEmpty();
    }
    QString packageId() const { return m_id; }
    QUrl baseUrl() const { return m_base; }

protected:
    void run() override
    {
        ProviderSimulator sim;
        if (sim.start(0)) {
            m_id = generatedPackage(sim, m_numbers);
            m_base = sim.baseUrl();
        }
        m_ready.release();
        if (!m_id.isEmpty())
            exec();
    }

private:
    int m_numbers;
    QSemaphore m_ready;
    QString m_id;
    QUrl m_base;
};

// N contacts, the simulator (on its thread) holding an N-number package the
// data logs as sent, and a logged-in context pointed at it; begin() leaves the
// package's reply in `file` for the Python peers.
class BigPackage
{
public:
    explicit BigPackage(int numbers) : m_numbers(numbers), sim(numbers) {}
    ~BigPackage()
    {
        sim.quit();
        sim.wait();
    }
    bool begin(const QString &file)
    {
        if (!fillContacts(scratch, m_numbers) || !sim.begin())
            return false;
        const QString id = sim.packageId();
        Sql::exec(Db::DbConnection(),
                  QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate) VALUES (?, ?, ?, ?)"),
                  {id, QStringLiteral("Gruplara SMS Gönder"), QStringLiteral("Kampanya"),
                   QStringLiteral("2024-04-01 08:00:00")});
        standIn.logIn();
        standIn.useProvider(sim.baseUrl(), 600000);
        const ProviderSettings &s = standIn.settings;
        const QString reply = GatewayProtocol::postDocument(
            s.gatewayUrl,
            GatewayProtocol::packageStatusDocument(11, QStringLiteral("demo-DEMO01"), QStringLiteral("demo123"), id), s);
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(reply.toUtf8()) >= 0;
    }

private:
    int m_numbers;

public:
    ScratchDatabase scratch;
    SimulatorThread sim;
    StandInContext standIn;
};

int fetch(int numbers, const QString &file)
{
    BigPackage package(numbers);
    if (!package.begin(file))
        return 1;
    int rows = 0;
    int messages = 0;
    {
        frmSMSReport report(package.standIn.ctx);
        report.load();
        report.show();
        const LoopFigures f = measureLoop([&] { report.raporGoruntule(frmSMSReport::PackageTab); });
        rows = report.reportList().totalCount();
        messages = int(package.standIn.prompt.shown.size());
        std::printf("report fetch of %d numbers: %.2f s  peak %.0f MiB  longest stretch without an event-loop turn "
                    "%.0f ms  (rows %d, messages %d)\n",
                    numbers, f.seconds, f.peakMiB, f.stretchMs, rows, messages);
    }
    return rows == numbers && messages == 0 ? 0 : 1;
}

int print(int numbers, const QString &target, const QString &peer)
{
    QTemporaryDir work;
    const QString reply = work.filePath(QStringLiteral("report.txt"));
    BigPackage package(numbers);
    if (!package.begin(reply))
        return 1;
    StandInContext &standIn = package.standIn;
    const bool toFile = target == u"pdf";
    const QString pdf = work.filePath(QStringLiteral("rapor.pdf"));
    QString said;
    qint64 pdfBytes = 0;
    double cpu = 0;
    {
        frmSMSReport report(standIn.ctx);
        report.load();
        report.show();
        report.raporGoruntule(frmSMSReport::PackageTab);
        if (report.reportList().count() != numbers)
            return 1;
        report.setPrinterFactory([&]() -> std::unique_ptr<QPrinter> {
            if (!toFile)
                return std::make_unique<QPrinter>(QPrinterInfo::printerInfo(target), QPrinter::HighResolution);
            auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
            return printer;
        });
        standIn.prompt.clear();
        standIn.prompt.queueAnswer(Prompt::Answer::Yes);
        PeakMemory::resetPeak();
        const double before = PeakMemory::peakMiB(); // the report's list included
        const double cpuBefore = processCpuMs() / 1e3;
        const double guiBefore = threadCpuMs() / 1e3;
        const LoopFigures f = measureLoop([&] { report.RaporYazdir(frmSMSReport::PackageTab); }, 5);
        cpu = processCpuMs() / 1e3 - cpuBefore;
        // Where it went: the GUI thread (the event loop's turns, the wait box,
        // the names' lookup if it runs there) and every other thread (the pages
        // painted and written).
        std::printf("  CPU of the GUI thread %.2f s, of the other threads %.2f s\n", threadCpuMs() / 1e3 - guiBefore,
                    cpu - (threadCpuMs() / 1e3 - guiBefore));
        said = standIn.prompt.last() ? standIn.prompt.last()->text : QString();
        pdfBytes = QFileInfo(pdf).size();
        std::printf("print of %d rows to %s: %.2f s, CPU %.2f s  peak %.0f MiB (%.0f before)  longest stretch without an "
                    "event-loop turn %.0f ms  (pages %d%s, said \"%s\")\n",
                    numbers, qPrintable(target), f.seconds, cpu, f.peakMiB, before, f.stretchMs,
                    (numbers + ReportPrint::RowsPerPage - 1) / ReportPrint::RowsPerPage,
                    toFile ? qPrintable(QStringLiteral(", %1 MiB PDF").arg(pdfBytes / 1048576.0, 0, 'f', 0)) : "",
                    qPrintable(said));
        std::fflush(stdout);
    }
    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{peer, reply, package.scratch.path(), work.filePath(QStringLiteral("peer.ps"))};
    if (!toFile)
        args << target;
    python.start(QStringLiteral("/usr/bin/python3"), args);
    if (!python.waitForFinished(-1) || python.exitCode() != 0)
        return 1;
    const QString peerSaid = QString::fromUtf8(python.readAllStandardOutput());
    std::printf("%s", qPrintable(peerSaid));
    static const QRegularExpression peerCpu(QStringLiteral("peer CPU seconds: ([0-9.]+)"));
    if (const auto m = peerCpu.match(peerSaid); m.hasMatch() && m.captured(1).toDouble() > 0)
        std::printf("CPU: ours %.2f s / peer %.2f s = %.1fx (goal: at most 3x)\n", cpu, m.captured(1).toDouble(),
                    cpu / m.captured(1).toDouble());
    return said == u"Yazdırma işlemi başarıyla tamamlandı" ? 0 : 1;
}

int reject(int numbers)
{
    QTemporaryDir work;
    BigPackage package(numbers);
    if (!package.begin(work.filePath(QStringLiteral("report.txt"))))
        return 1;
    StandInContext &standIn = package.standIn;
    QSqlDatabase db = package.scratch.db();
    // Every contact a member of one group: its memberships go with it.
    Sql::exec(db, QStringLiteral("INSERT INTO Grup (Grup) VALUES ('Herkes')"));
    Sql::exec(db, QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) SELECT id, (SELECT max(id) FROM Grup) FROM TelDef"));
    const auto before = Sql::scalar(db, QStringLiteral("SELECT count(*) FROM TelDef"));
    QString said;
    double seconds = 0;
    {
        frmSMSReport report(standIn.ctx);
        report.load();
        report.show();
        report.raporGoruntule(frmSMSReport::PackageTab);
        if (report.reportList().count() != numbers)
            return 1;
        standIn.prompt.clear();
        standIn.prompt.queueAnswer(Prompt::Answer::Yes);
        const LoopFigures f = measureLoop([&] { report.ReddedilenleriSil(frmSMSReport::PackageTab); });
        seconds = f.seconds;
        said = standIn.prompt.last() ? standIn.prompt.last()->text : QString();
        std::printf("Reddedilenleri Sil of a %d-row report: %.2f s  peak %.0f MiB  longest stretch without an "
                    "event-loop turn %.0f ms\n",
                    numbers, f.seconds, f.peakMiB, f.stretchMs);
    }
    const auto after = Sql::scalar(db, QStringLiteral("SELECT count(*) FROM TelDef"));
    std::printf("  contacts %lld -> %lld; said \"%s\"\n", before ? before->toLongLong() : -1,
                after ? after->toLongLong() : -1, qPrintable(said.simplified()));
    // The peer: the same rejected numbers (last digit 6 or 7) put into a temporary
    // table and the two set-wise DELETEs, in a transaction rolled back.
    Sql::exec(db, QStringLiteral("DELETE FROM TelDef"));
    Sql::exec(db, QStringLiteral("DELETE FROM KisiGrup"));
    fillContacts(package.scratch, numbers);
    Sql::exec(db, QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) SELECT id, (SELECT max(id) FROM Grup) FROM TelDef"));
    QElapsedTimer t;
    t.start();
    {
        Sql::Transaction tx(db);
        tx.begin();
        Sql::exec(db, QStringLiteral("CREATE TEMP TABLE peer_numbers (n TEXT PRIMARY KEY)"));
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO temp.peer_numbers VALUES (?)"));
        for (int i = 0; i < numbers; ++i) {
            const qint64 n = 5320000000LL + i;
            if (n % 10 == 6 || n % 10 == 7) {
                q.addBindValue(QString::number(n));
                q.exec();
            }
        }
        Sql::exec(db, QStringLiteral("DELETE FROM KisiGrup WHERE kisiid IN (SELECT id FROM TelDef WHERE GsmNo IN "
                                     "(SELECT n FROM temp.peer_numbers))"));
        Sql::exec(db, QStringLiteral("DELETE FROM TelDef WHERE GsmNo IN (SELECT n FROM temp.peer_numbers)"));
        std::printf("peer (the numbers into a temporary table, two set-wise DELETEs): %.2f s (page %.1fx)\n",
                    t.nsecsElapsed() / 1e9, seconds / (t.nsecsElapsed() / 1e9));
        tx.rollback();
    }
    return said.contains(QStringLiteral("başarıyla silindi")) ? 0 : 1;
}

int page()
{
    ScratchDatabase scratch;
    if (!fillContacts(scratch))
        return 1;
    ProviderSimulator sim;
    if (!sim.start(0))
        return 1;
    const QString id = generatedPackage(sim);
    Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate) VALUES (?, ?, ?, ?)"),
              {id, QStringLiteral("Gruplara SMS Gönder"), QStringLiteral("Kampanya"), QStringLiteral("2024-04-01 08:00:00")});
    StandInContext standIn;
    standIn.logIn();
    standIn.useProvider(sim.baseUrl());
    frmSMSReport report(standIn.ctx);
    report.load();
    QElapsedTimer t;
    t.start();
    report.raporGoruntule(frmSMSReport::PackageTab);
    const double s = t.nsecsElapsed() / 1e9;
    QTextStream(stdout) << "button to first page over the simulator, seconds: " << QString::number(s, 'f', 3)
                        << " (rows " << report.reportList().totalCount() << ", messages " << standIn.prompt.shown.size() << ")\n";
    return 0;
}

} // namespace

// N packages of automatic replies, three a minute from 2020 on, a few
// hundred sharing a moment at every hour: what years of a busy account log.
bool fillLog(const ScratchDatabase &scratch, int packages)
{
    if (!scratch.isValid())
        return false;
    return Sql::exec(scratch.db(),
                     QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate) "
                                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                    "SELECT 1000000 + i, 'Otomatik Yanıt', 'Sayın müşterimiz, mesajınız alındı. "
                                    "Başvuru numaranız ' || i || '. İyi günler dileriz.', "
                                    "strftime('%Y-%m-%d %H:%M:%S', '2020-01-01', '+' || (CASE WHEN i % 1000 < 300 "
                                    "THEN i / 1000 * 1000 ELSE i END / 3) || ' minutes') FROM n"),
                     {packages});
}

// The sqlite3 CLI reading the log as the page orders it, the dates formatted
// in SQL, its output thrown away: wall seconds.
double cliQuery(const QString &file, const QString &limit)
{
    QProcess cli;
    cli.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    cli.start(QStringLiteral("sqlite3"),
              {file, QStringLiteral("SELECT id, msgid, msgtype, msgbody, strftime('%d.%m.%Y %H:%M:%S', msgdate) "
                                    "FROM GidenMesaj ORDER BY msgdate DESC, id DESC")
                         + limit});
    if (!cli.waitForFinished(-1) || cli.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e9;
}

int openLog(int packages)
{
    ScratchDatabase scratch;
    if (!fillLog(scratch, packages))
        return 1;
    StandInContext standIn;
    standIn.logIn();
    AppContext &ctx = standIn.ctx;
    const double cli = cliQuery(scratch.path(), QString());
    const double cliFirst = cliQuery(scratch.path(), QStringLiteral(" LIMIT 30"));
    std::printf("log of %d packages; sqlite3 CLI, dates formatted in SQL: whole %.3f s, first screen %.3f s\n",
                packages, cli, cliFirst);
    int status = 0;
    std::unique_ptr<frmSMSReport> report;
    for (const char *what : {"open", "reopen"}) {
        report.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        double firstScreen = 0;
        QElapsedTimer t;
        const LoopFigures f = measureLoop([&] {
            t.start();
            report = std::make_unique<frmSMSReport>(ctx);
            report->load();
            report->show();
            report->findChild<QTableView *>(QStringLiteral("DataGrid1"))->viewport()->grab();
            firstScreen = t.nsecsElapsed() / 1e9;
            QCoreApplication::processEvents();
            report->grab();
        }, 5);
        auto *grid = report->findChild<QTableView *>(QStringLiteral("DataGrid1"));
        const int rows = grid->model()->rowCount();
        std::printf("%s: first screen %.3f s (%.2fx the CLI's whole query), to the last repaint %.3f s  peak %.0f MiB  "
                    "longest stretch without an event-loop turn %.0f ms  (rows %d, first %s %s)\n",
                    what, firstScreen, cli > 0 ? firstScreen / cli : 0.0, f.seconds, f.peakMiB, f.stretchMs, rows,
                    qPrintable(grid->model()->index(0, 1).data().toString()),
                    qPrintable(grid->model()->index(0, 4).data().toString()));
        if (rows != packages)
            status = 1;
    }
    {
        auto *grid = report->findChild<QTableView *>(QStringLiteral("DataGrid1"));
        QAbstractItemModel *m = grid->model();
        const int last = m->rowCount() - 1;
        const LoopFigures f = measureLoop([&] {
            grid->scrollToBottom();
            grid->viewport()->grab();
            while (last >= 0 && !m->index(last, 0).data().isValid())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            grid->viewport()->grab();
        }, 5);
        std::printf("scrolled to the end: %.3f s  peak %.0f MiB  longest stretch without an event-loop turn %.0f ms  "
                    "(last %s %s)\n",
                    f.seconds, f.peakMiB, f.stretchMs, qPrintable(m->index(last, 1).data().toString()),
                    qPrintable(m->index(last, 4).data().toString()));
    }
    return status;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == u"--write")
        return write(args[2]);
    if (args.size() == 3 && args[1] == u"--read")
        return read(args[2]);
    if (args.size() == 2 && args[1] == u"--page")
        return page();
    if (args.size() == 4 && args[1] == u"--fetch")
        return fetch(args[2].toInt(), args[3]);
    if (args.size() == 5 && args[1] == u"--print")
        return print(args[2].toInt(), args[3], args[4]);
    if (args.size() == 3 && args[1] == u"--reject")
        return reject(args[2].toInt());
    if (args.size() == 3 && args[1] == u"--log")
        return openLog(args[2].toInt());
    QTextStream(stderr) << "usage: bench_reports --write FILE | --read FILE | --page | --fetch N FILE | --print N TARGET PEER"
                           " | --reject N | --log N\n";
    return 2;
}

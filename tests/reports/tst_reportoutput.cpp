// The report page's printing, spreadsheet export and status chart.
#include "reportpagerig.h"
#include "support/signwaits.h"

#include "controls/tavxpbutton.h"
#include "core/sheets/spreadsheetreader.h"
#include "reports/frmgrafik.h"
#include "reports/reportprint.h"
#include "ui/waitbox.h"

#include <QBarSet>
#include <QDir>
#include <QImage>
#include <QValueAxis>
#include <QPrinter>
#include <QPrintEngine>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTableView>
#include <QTimer>

#include <cups/cups.h>

namespace {

// Returns a printer that writes a PDF to `path` instead of a device, in high resolution; callers
// may still change the resolution before printing. It is returned as a unique_ptr so the page's
// printer factories can hand it over as they do a real queue's printer.
std::unique_ptr<QPrinter> pdfPrinter(const QString &path)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    return printer;
}

// Runs a tool and returns its standard output. A process that fails to start, runs past two
// minutes or exits non-zero gives an empty string, so a caller's text checks fail rather than read
// partial output.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Page texts of a PDF, form feed between pages.
QStringList pdfPages(const QString &path)
{
    // -layout keeps the columns on their lines and "-" sends the text to standard output;
    // pdftotext separates pages with a form feed.
    QStringList pages = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")})
                            .split(QLatin1Char('\f'));
    // A trailing form feed leaves an empty last piece; dropping it makes size() the page count. If
    // the run failed, the single empty piece goes too and the list is empty.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// "x y" of the first word equal to `word` on page 1, in points, from pdftotext -bbox.
QPointF wordAt(const QString &bbox, const QString &word, int occurrence = 0)
{
    // Captures xMin, yMin and the text of each word element that pdftotext -bbox writes. It is
    // static, so it is compiled once for all calls.
    static const QRegularExpression re(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">([^<]*)</word>"));
    int seen = 0;
    // Words are met in document order, so the first matches come from page 1.
    for (auto it = re.globalMatch(bbox); it.hasNext();) {
        const auto m = it.next();
        // The post-increment counts only equal words. Occurrence 0 takes the first, and 1 the
        // second: printLayout reads the second "Mesaj" this way.
        if (m.captured(3) == word && seen++ == occurrence)
            return {m.captured(1).toDouble(), m.captured(2).toDouble()};
    }
    // (-1, -1) means not found; callers check x() >= 0 before measuring from it.
    return {-1, -1};
}

// Declared ahead so printedPages can use it before its definition below.
QList<ReportPrint::Row> printRows(int count);

// The page texts of `count` rows printed into a PDF; empty when printing failed.
QStringList printedPages(int count)
{
    // The directory and its PDF are removed when this returns, so the pages are read before that.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("rapor.pdf"));
    auto printer = pdfPrinter(pdf);
    // A failed print gives an empty list, so the callers' page-count comparisons fail instead of
    // reading a file that is not there.
    if (!ReportPrint::Yazdir(*printer, printRows(count)))
        return {};
    return pdfPages(pdf);
}

QList<ReportPrint::Row> printRows(int count)
{
    // Cycled by i % 4, so rows 1 to 4 carry each status word once, and row 5 starts over.
    static const char *const statuses[] = {"İletildi", "Zaman Aşımı", "Beklemede", "Reddedildi"};
    QList<ReportPrint::Row> rows;
    // Fields are TimerID, GSM number, given name, surname, an empty date and the status. For
    // example, i = 42 gives M43, 5321200042 (zero-padded to five digits), Şükrü43, Öztürkoğlu,
    // blank, Beklemede.
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("M%1").arg(i + 1), QStringLiteral("53212%1").arg(i, 5, 10, QLatin1Char('0')),
                     QStringLiteral("Şükrü%1").arg(i + 1), QStringLiteral("Öztürkoğlu"), QString(),
                     QString::fromUtf8(statuses[i % 4])});
    return rows;
}

// "Excel'e Gönder" of `tab` on the rig's open page, saved where the save dialog
// is told (rapor.xlsx in `dir`), and `reader` opened on the workbook; empty, or
// why it could not be opened.
QString exportAndOpen(ReportPageRig &rig, frmSMSReport::Tab tab, const QTemporaryDir &dir, SpreadsheetReader &reader)
{
    // The path must be queued on the rig's prompt before ExceleGonder, because the save dialog
    // takes its answer from that queue.
    const QString path = dir.filePath(QStringLiteral("rapor.xlsx"));
    rig.prompt.queuePath(path);
    rig.page->ExceleGonder(tab);
    // An empty string means the workbook opened; otherwise the text carries the reader's own error
    // for the failure message.
    return reader.open(path) ? QString() : QStringLiteral("not opened: ") + reader.errorText();
}

} // namespace

// The QtTest runner runs each private slot as a test; a slot with a matching _data slot runs once
// per row of that table.
class TestReportOutput : public QObject
{
    Q_OBJECT

private slots:
    void statusColumn_data();
    void statusColumn();
    void printsTwoPages();
    void printLayout();
    void printsThreePages();
    void printedPagesLookAsBefore_data();
    void printedPagesLookAsBefore();
    void printQueueAnswer_data();
    void printQueueAnswer();
    void flows_data();
    void flows();
    void stoppedPrinterPrintsOnceStarted();
    void printerChoicesReachTheJob_data();
    void printerChoicesReachTheJob();
    void queuedPrintoutLeavesNoNamedFile();
    void printStops_data();
    void printStops();
    void windowTurnsWhilePrinting();
    void exportColumns_data();
    void exportColumns();
    void exportsDeliveredRowsOfEveryPage();
    void exportTwoSheets();
    void chart();
    void chartTicksAreWholeCounts_data();
    void chartTicksAreWholeCounts();

private:
    // A report on the tab: tab 0 package 100001, tab 1 the first two days of
    // March, tab 2 the history of 5321234560.
    static void fetch(ReportPageRig &rig, int tab)
    {
        // Each branch switches the page to the matching tab and fills its inputs before asking for
        // the report, as a user would.
        frmSMSReport &page = *rig.page;
        if (tab == 0) {
            rig.child<QTableView>("DataGrid1")->selectRow(1);
            page.raporGoruntule(frmSMSReport::PackageTab);
        } else if (tab == 1) {
            rig.child<QTabWidget>("SSTab1")->setCurrentIndex(1);
            rig.child<QDateEdit>("DTPicker1")->setDate(QDate(2024, 3, 1));
            rig.child<QDateEdit>("DTPicker2")->setDate(QDate(2024, 3, 2));
            page.raporGoruntule(frmSMSReport::DateRangeTab);
        } else {
            rig.child<QTabWidget>("SSTab1")->setCurrentIndex(2);
            rig.child<QLineEdit>("Text21")->setText(QStringLiteral("5321234560"));
            rig.child<QDateEdit>("DTPicker3")->setDate(QDate(2024, 3, 1));
            // The number tab is fetched through NumaraRaporCek rather than raporGoruntule.
            page.NumaraRaporCek();
        }
    }
    // These are the status check boxes of a tab. Tab 0 has its own four; every other tab uses
    // Check5 to Check8. Check1 to Check4 filter by status; chart() and
    // exportsDeliveredRowsOfEveryPage rely on Check2 showing delivered rows and Check4 rejected
    // rows.
    static QList<const char *> checks(int tab)
    {
        return tab == 0 ? QList<const char *>{"Check1", "Check2", "Check3", "Check4"}
                        : QList<const char *>{"Check5", "Check6", "Check7", "Check8"};
    }
};

void TestReportOutput::statusColumn_data()
{
    // Each row is a raw status code and the word the printout shows for it.
    QTest::addColumn<QString>("durum");
    QTest::addColumn<QString>("printed");
    QTest::newRow("1") << "1" << "Beklemede";
    QTest::newRow("3") << "3" << "İletildi";
    QTest::newRow("5") << "5" << "Zaman Aşımı";
    QTest::newRow("6") << "6" << "Reddedildi";
    // An unknown code, and a value that is already a word, are printed unchanged.
    QTest::newRow("2") << "2" << "2";
    QTest::newRow("word") << "İletildi" << "İletildi";
}

void TestReportOutput::statusColumn()
{
    QFETCH(QString, durum);
    QFETCH(QString, printed);
    QCOMPARE(ReportPrint::statusColumn(durum), printed);
}

void TestReportOutput::printsTwoPages()
{
    // 51 rows need two pages: 50 rows on the first and one on the second.
    const QStringList pages = printedPages(51);
    QCOMPARE(pages.size(), 2);
    for (const QString &page : pages) {
        // Every page repeats the column titles.
        for (const char *title : {"TimerID", "GSM Numarası", "Soyad", "Mesaj Gönderim Tarihi", "Mesaj Durumu"})
            QVERIFY2(page.contains(QString::fromUtf8(title)), title);
    }
    const auto rowsOf = [](const QString &page) {
        QStringList ids;
        // Picks the TimerID at the start of each printed row line, so only rows count and titles
        // do not.
        static const QRegularExpression id(QStringLiteral("^\\s*(M\\d+)\\s"), QRegularExpression::MultilineOption);
        for (auto it = id.globalMatch(page); it.hasNext();)
            ids << it.next().captured(1);
        return ids;
    };
    const QStringList first = rowsOf(pages[0]);
    QCOMPARE(first.size(), 50);
    QCOMPARE(first.first(), QStringLiteral("M1"));
    QCOMPARE(first.last(), QStringLiteral("M50"));
    QCOMPARE(rowsOf(pages[1]), QStringList{QStringLiteral("M51")});
    QVERIFY(pages[0].contains(QStringLiteral("Şükrü1")));
    QVERIFY(pages[0].contains(QStringLiteral("Öztürkoğlu")));
    QVERIFY(pages[0].contains(QStringLiteral("İletildi")));
    QVERIFY(pages[0].contains(QStringLiteral("Zaman Aşımı")));
    // The date column stays blank: the surname is followed by the status.
    static const QRegularExpression blankDate(QStringLiteral("Öztürkoğlu\\s+(İletildi|Zaman Aşımı|Beklemede|Reddedildi)"));
    // All 50 rows on the first page show the surname followed directly by a status word, so
    // nothing was printed in the date column.
    QCOMPARE(int(pages[0].count(blankDate)), 50);
}

void TestReportOutput::printLayout()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("rapor.pdf"));
    auto printer = pdfPrinter(pdf);
    QVERIFY(ReportPrint::Yazdir(*printer, printRows(3)));
    // -bbox reports each word's box in points, which lets column and row positions be measured.
    const QString bbox = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // The "TimerID" title is the origin; the other positions are measured from it.
    const QPointF first = wordAt(bbox, QStringLiteral("TimerID"));
    QVERIFY(first.x() >= 0);
    // Titles at the table's x, in points (20 twips each) from the first one.
    const QList<std::pair<QString, double>> titles = {{QStringLiteral("GSM"), 1300}, {QStringLiteral("Ad"), 2600},
                                                      {QStringLiteral("Soyad"), 5100}, {QStringLiteral("Mesaj"), 7600}};
    for (const auto &[word, x] : titles) {
        const QPointF at = wordAt(bbox, word);
        // Column x positions are in twips, and the title's own column starts at 150. For example,
        // GSM at 1300 twips lies (1300 - 150) / 20 = 57.5 pt right of TimerID, within one point.
        QVERIFY2(qAbs(at.x() - first.x() - (x - 150) / 20.0) <= 1.0, qPrintable(word));
        // All titles share one baseline.
        QVERIFY2(qAbs(at.y() - first.y()) <= 1.0, qPrintable(word));
    }
    // The second "Mesaj" is the status title at 9600 twips: (9600 - 150) / 20 = 472.5 pt from
    // TimerID.
    QVERIFY(qAbs(wordAt(bbox, QStringLiteral("Mesaj"), 1).x() - first.x() - (9600 - 150) / 20.0) <= 1.0);
    // Rows 320 twips (16 pt) apart.
    const QPointF m1 = wordAt(bbox, QStringLiteral("M1"));
    const QPointF m2 = wordAt(bbox, QStringLiteral("M2"));
    const QPointF m3 = wordAt(bbox, QStringLiteral("M3"));
    QVERIFY(qAbs(m2.y() - m1.y() - 16.0) <= 1.0);
    QVERIFY(qAbs(m3.y() - m2.y() - 16.0) <= 1.0);
    // The first row sits (320 - 50) / 20 = 13.5 pt below the titles.
    QVERIFY(qAbs(m1.y() - first.y() - (320 - 50) / 20.0) <= 1.0);
}

void TestReportOutput::printsThreePages()
{
    // 120 rows split 50, 50 and 20 over three pages.
    const QStringList pages = printedPages(120);
    QCOMPARE(pages.size(), 3);
    // Only spaces are allowed before the id, so the match cannot run across a blank line into the
    // next line's id.
    static const QRegularExpression id(QStringLiteral("^[ ]*M\\d+ "), QRegularExpression::MultilineOption);
    QCOMPARE(int(pages[0].count(id)), 50);
    QCOMPARE(int(pages[1].count(id)), 50);
    QCOMPARE(int(pages[2].count(id)), 20);
}

// The rows of the reference pages in tests/data/reportprint: two pages, every
// status word and an unknown status, Turkish letters in names, numbers with
// kerned digit pairs ("11"), and a given name too long for its column (it
// runs on over the surname's column, as it always printed).
static QList<ReportPrint::Row> referenceRows()
{
    QList<ReportPrint::Row> rows;
    // The code 9 is unknown and prints as itself; i % 5 cycles all five codes.
    static const char *const statuses[] = {"3", "5", "1", "6", "9"};
    for (int i = 0; i < 60; ++i) {
        QString ad = QStringLiteral("Şükrü%1").arg(i + 1);
        // Row 8 gets a given name longer than its column.
        if (i == 7)
            ad = QStringLiteral("İsmail Çağrı Gülşen Ümit Öznur Yağmur Süleyman Gökçe");
        // For example, i = 1 gives TimerID 1100007 and GSM 5321100011, with the kerned pair "11";
        // 60 rows fill one page and part of a second.
        rows.append({QStringLiteral("%1").arg(1100000 + i * 7), QStringLiteral("53211%1").arg(i * 11, 5, 10, QLatin1Char('0')),
                     ad, QStringLiteral("Öztürkoğlu Işık"), QString(), QString::fromUtf8(statuses[i % 5])});
    }
    return rows;
}

void TestReportOutput::printedPagesLookAsBefore_data()
{
    // Rows cover a fine and a coarse printer resolution; each has its own reference images.
    QTest::addColumn<int>("dpi"); // the printer's resolution
    QTest::newRow("1200 dpi") << 1200;
    QTest::newRow("300 dpi") << 300;
}

// The printed pages, rendered as a printer renders them (no smoothing, 150
// dpi), are the reference pages pixel for pixel give or take a few: every
// line, letter and page where it was, on a printer of fine and of coarse
// resolution (the references were rendered from the printout as it was drawn
// before its lines were drawn a page at a time and its texts shaped once).
void TestReportOutput::printedPagesLookAsBefore()
{
    QFETCH(int, dpi);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("rapor.pdf"));
    auto printer = pdfPrinter(pdf);
    // The resolution is set before printing so the page is laid out in that printer's device
    // units.
    printer->setResolution(dpi);
    QVERIFY(ReportPrint::Yazdir(*printer, referenceRows()));
    QProcess render;
    // Renders at 150 dpi in grayscale with text and vector anti-aliasing off, one PNG per page
    // named page-N.png next to the PDF.
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-gray"),
                                              QStringLiteral("-aa"), QStringLiteral("no"), QStringLiteral("-aaVector"),
                                              QStringLiteral("no"), QStringLiteral("-png"), pdf, dir.filePath(QStringLiteral("page"))});
    QVERIFY2(render.waitForFinished(60000) && render.exitCode() == 0, "pdftoppm (poppler-utils) renders the pages");
    // Sorting by name keeps page-1 before page-2 in the comparison below.
    const QStringList pages = QDir(dir.path()).entryList({QStringLiteral("page-*.png")}, QDir::Files, QDir::Name);
    QCOMPARE(pages, (QStringList{QStringLiteral("page-1.png"), QStringLiteral("page-2.png")}));
    for (const QString &name : pages) {
        const QImage printed = QImage(dir.filePath(name)).convertToFormat(QImage::Format_Grayscale8);
        // For example, page-1.png at 1200 dpi is compared with page-1-1200dpi.png.
        const QString reference = QString(name).replace(QStringLiteral(".png"), QStringLiteral("-%1dpi.png").arg(dpi));
        const QImage before
            = QImage(QStringLiteral(REPORT_PRINT_REFERENCE "/") + reference).convertToFormat(QImage::Format_Grayscale8);
        QVERIFY2(!before.isNull(), qPrintable(reference));
        // Equal sizes are required before the pixel loop, which indexes both images with the
        // reference's width and height.
        QCOMPARE(printed.size(), before.size());
        int differing = 0, inked = 0;
        for (int y = 0; y < before.height(); ++y) {
            const uchar *a = printed.constScanLine(y);
            const uchar *b = before.constScanLine(y);
            for (int x = 0; x < before.width(); ++x) {
                // Only differences above 64 grey levels count, so faint edge shading is ignored.
                differing += qAbs(a[x] - b[x]) > 64;
                // Counts the dark pixels of the reference.
                inked += b[x] < 128;
            }
        }
        // Guards against a nearly blank reference, against which a blank printout would also show
        // few differing pixels.
        QVERIFY2(inked > 10000, qPrintable(name));
        // One letter a pixel aside differs in about a hundred pixels.
        QVERIFY2(differing <= 40, qPrintable(QStringLiteral("%1: %2 pixels differ").arg(name).arg(differing)));
    }
}

// The jobs a queue of the test print server holds or held, by their names.
static QStringList jobNames(const QString &queue)
{
    // The 0 asks for every user's jobs, and CUPS_WHICHJOBS_ALL includes completed and cancelled
    // ones.
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QString::fromUtf8(jobs[i].title);
    // The job array comes from CUPS and is released with cupsFreeJobs.
    cupsFreeJobs(count, jobs);
    return names;
}

void TestReportOutput::printQueueAnswer_data()
{
    // Each row pairs a queue with whether it takes the job and whether it only holds it.
    QTest::addColumn<QString>("queue"); // a queue of scripts/cups-test-server
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("held");
    QTest::newRow("takes-jobs") << "textoria-ok" << true << false;
    QTest::newRow("refuses-jobs") << "textoria-refuses" << false << false;
    // A stopped printer's queue takes the job and keeps it for later.
    QTest::newRow("stopped-printer") << "textoria-stopped" << true << true;
}

// A real print server: a queue that refuses the job is a failed print with the
// server's reason, whatever Qt made of the document; a queue that takes it holds
// a job under the document's name.
void TestReportOutput::printQueueAnswer()
{
    QFETCH(QString, queue);
    QFETCH(bool, taken);
    QFETCH(bool, held);
    // A missing server fails the test rather than skipping it, so the print checks cannot pass
    // unseen.
    if (qEnvironmentVariableIsEmpty("TEXTORIA_CUPS_DIR"))
        QFAIL("no test print server: run under scripts/cups-test-server (as ctest does)");
    const QPrinterInfo info = QPrinterInfo::printerInfo(queue);
    QVERIFY2(!info.isNull(), qPrintable(queue + QStringLiteral(" is not known to Qt")));
    // The data tag in the document name tells this row's job apart from other jobs in the queue's
    // history.
    const QString name = QStringLiteral("Textoria SMS Raporu - %1").arg(QTest::currentDataTag());
    QString why;
    // Starts opposite to the expected value, so a Yazdir that never sets it fails the later
    // comparison.
    bool wasHeld = !held;
    {
        // The printer lives only in this block, so it is gone before the queue is queried.
        QPrinter printer(info, QPrinter::HighResolution);
        printer.setDocName(name);
        QCOMPARE(ReportPrint::Yazdir(printer, printRows(60), &why, &wasHeld), taken);
    }
    QCOMPARE(wasHeld, held);
    if (taken) {
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY2(jobNames(queue).contains(name), qPrintable(jobNames(queue).join(u'|')));
    } else {
        // The refusal reason is the server's text, which contains "not accepting".
        QVERIFY2(why.contains(QStringLiteral("not accepting"), Qt::CaseInsensitive), qPrintable(why));
        // A refusing queue holds no job at all, not even a cancelled one.
        QCOMPARE(jobNames(queue), QStringList());
    }
}

void TestReportOutput::flows_data()
{
    // The row columns are the action, the tab, how the page is set up, the expected end of the
    // last prompt's text, its title and icon, whether the report stays, and whether the output
    // file exists.
    QTest::addColumn<QString>("op"); // print, export
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("file");
    // Icons are stored as ints because the column type is int; flows() converts the shown icon to
    // int to compare.
    const int info = int(Prompt::Icon::Information), error = int(Prompt::Icon::Critical),
              question = int(Prompt::Icon::Question);
    const QString u = QStringLiteral("Uyarı");
    const QString printTitle = QStringLiteral("Textoria rapor yazdırma");
    const QString noPrinter = QStringLiteral("Yazdırma işlemi yapılamadı. Bilgisayarınızda tanımlı bir yazıcı "
                                             "olmayabilir ya da yazıcınız kapalı olabilir.");
    const QString heldText = QStringLiteral("Rapor yazıcı kuyruğuna gönderildi; yazıcı durdurulmuş, iş yazıcı "
                                            "açıldığında basılacak.");
    for (int tab : {0, 1}) {
        // Builds tags such as "print-t0-empty" and fills the first three columns.
        auto row = [&](const char *op, const char *what) -> QTestData & {
            return QTest::addRow("%s-t%d-%s", op, tab, what) << QString::fromLatin1(op) << tab << QString::fromLatin1(what);
        };
        row("print", "empty") << "Yazıcıya gönderilecek rapor bulunamadı." << u << info << false << false;
        row("print", "hidden") << "Yazıcıya gönderilecek rapor bulunamadı." << u << info << true << false;
        row("print", "noTick") << "Lütfen yazıcıya göndermek istediğiniz durum bilgilerini seçin" << "Textoria" << info
                               << true << false;
        row("print", "no") << "Mesaj Raporlarını Yazıcıya Göndermek İstediğinizden Eminmisiniz" << u << question << true
                           << false;
        row("print", "noPrinter") << noPrinter << printTitle << error << true << false;
        row("print", "unwritable") << noPrinter << printTitle << error << true << false;
        row("print", "success") << "Yazdırma işlemi başarıyla tamamlandı" << printTitle << info << false << true;
        // The queues of the test print server (scripts/cups-test-server).
        row("print", "queueRefuses") << noPrinter << printTitle << error << true << false;
        // The queue takes the job, so no PDF is written: file is false.
        row("print", "queueTakes") << "Yazdırma işlemi başarıyla tamamlandı" << printTitle << info << false << false;
        // A stopped printer keeps the report, and the user is told the job waits.
        row("print", "queueStopped") << heldText << printTitle << info << true << false;
        row("export", "empty") << "Excel'e gönderilecek rapor bulunamadı." << u << info << false << false;
        row("export", "hidden") << "Excel'e gönderilecek rapor bulunamadı." << u << info << true << false;
        row("export", "noTick") << "Lütfen Excel dosyası olarak kaydetmek istediğiniz durum bilgilerini seçin"
                                << "Textoria" << info << true << false;
        row("export", "no") << "Mesaj Raporlarını Excele Kopyalamak İstediğinizden Eminmisiniz" << u << question << true
                            << false;
        // An empty message means the save dialog was the last prompt, since it was cancelled;
        // title and icon are not checked.
        row("export", "cancel") << "" << "" << 0 << true << false;
        row("export", "unwritable") << "Başlık bilgileri oluşturulamadı" << u << error << true << false;
        row("export", "success") << "Excel Dosyasına Veri Aktarımı Tamamlanmıştır" << "Kestrum Yöneticisi" << info
                                 << false << true;
    }
    // Only the date-range tab has the closed case.
    QTest::newRow("print-t1-closed") << "print" << 1 << "closed" << "Önce Rapor Çekmelisiniz" << u << info << false
                                     << false;
    QTest::newRow("export-t1-closed") << "export" << 1 << "closed" << "Önce Rapor Çekmelisiniz" << u << info << false
                                      << false;
    QTest::newRow("export-t2-empty") << "export" << 2 << "empty" << "Excel'e aktarılacak rapor bulunamadı." << u << info
                                     << false << false;
    QTest::newRow("export-t2-no") << "export" << 2 << "no" << "Mesaj Raporlarını Excele Kopyalamak İstediğinizden Eminmisiniz"
                                  << u << question << true << false;
    QTest::newRow("export-t2-cancel") << "export" << 2 << "cancel" << "" << "" << 0 << true << false;
    QTest::newRow("export-t2-success") << "export" << 2 << "success" << "Excel Dosyasına Veri Aktarımı Tamamlanmıştır"
                                       << "Kestrum Yöneticisi" << info << false << true;
}

void TestReportOutput::flows()
{
    QFETCH(QString, op);
    QFETCH(int, tab);
    QFETCH(QString, situation);
    QFETCH(QString, message);
    QFETCH(QString, title);
    QFETCH(int, icon);
    QFETCH(bool, kept);
    QFETCH(bool, file);

    ReportPageRig rig;
    frmSMSReport &page = rig.open();
    QTemporaryDir dir;
    // The "yok" subdirectory is never created, so an unwritable row writes into a folder that does
    // not exist.
    const QString target = situation == u"unwritable" ? dir.filePath(QStringLiteral("yok/rapor"))
                                                      : dir.filePath(QStringLiteral("rapor"));
    // The same base path gives rapor.pdf for printing and rapor.xlsx for export.
    const QString output = target + (op == u"print" ? QStringLiteral(".pdf") : QStringLiteral(".xlsx"));
    const bool queued = situation.startsWith(QLatin1String("queue"));
    // Situations that are not queued still get a name here, but only queued ones use it.
    const QString queue = situation == u"queueRefuses"   ? QStringLiteral("textoria-refuses")
                          : situation == u"queueStopped" ? QStringLiteral("textoria-stopped")
                                                         : QStringLiteral("textoria-ok");
    if (queued && qEnvironmentVariableIsEmpty("TEXTORIA_CUPS_DIR"))
        QFAIL("no test print server: run under scripts/cups-test-server (as ctest does)");
    // The factory captures by reference; situation, queue and output outlive the call. noPrinter
    // yields no printer at all.
    page.setPrinterFactory([&]() -> std::unique_ptr<QPrinter> {
        if (situation == u"noPrinter")
            return nullptr;
        if (queued)
            return std::make_unique<QPrinter>(QPrinterInfo::printerInfo(queue), QPrinter::HighResolution);
        return pdfPrinter(output);
    });

    // The date-range fetch gets a reply after which the report list is not open (checked at the
    // end). Its prompts are cleared so only the action's prompt is compared.
    if (situation == u"closed") {
        rig.child<QTabWidget>("SSTab1")->setCurrentIndex(1);
        rig.replyNext(17, QStringLiteral("18"));
        page.raporGoruntule(frmSMSReport::DateRangeTab);
        rig.prompt.clear();
    } else if (situation == u"empty") {
        rig.child<QTabWidget>("SSTab1")->setCurrentIndex(tab);
    } else if (situation == u"hidden") {
        // One row with status 3, delivered. Unticking the first three boxes leaves only the
        // fourth, rejected, so the row exists but none is shown.
        rig.replyNext(tab == 0 ? 11 : 17, QStringLiteral("1 5321234560 3\n"));
        fetch(rig, tab);
        for (int i = 0; i < 3; ++i)
            rig.child<QCheckBox>(checks(tab)[i])->setChecked(false);
    } else {
        fetch(rig, tab);
        if (situation == u"noTick") {
            for (const char *c : checks(tab))
                rig.child<QCheckBox>(c)->setChecked(false);
        }
    }
    // No prompt is pending before the action, so the last prompt afterwards is the action's own.
    QCOMPARE(rig.prompt.texts(), QStringList());
    const int rowsBefore = page.reportList().totalCount();

    // Answers No to the confirmation question.
    if (situation == u"no")
        rig.prompt.queueAnswer(Prompt::Answer::No);
    // In the cancel case no path is queued, and that row expects the save dialog to be the last
    // prompt.
    if (op == u"export" && situation != u"cancel")
        rig.prompt.queuePath(output);
    if (op == u"print")
        page.RaporYazdir(frmSMSReport::Tab(tab));
    else
        page.ExceleGonder(frmSMSReport::Tab(tab));

    if (message.isEmpty()) {
        QCOMPARE(rig.prompt.shown.last().kind, QStringLiteral("save"));
    } else {
        // The prompt text may carry lines before the expected message, so only its end is
        // compared.
        QVERIFY2(rig.prompt.last()->text.endsWith(message), qPrintable(rig.prompt.last()->text));
        QCOMPARE(rig.prompt.last()->title, title);
        QCOMPARE(int(rig.prompt.last()->icon), icon);
    }
    // Closed: the list is not open. Kept: the row count is unchanged. Otherwise the report is
    // emptied.
    if (situation == u"closed")
        QVERIFY(!page.reportList().isOpen());
    else if (kept)
        QCOMPARE(page.reportList().totalCount(), rowsBefore);
    else
        QCOMPARE(page.reportList().totalCount(), 0);
    // When the report is cleared, all three pagers read "1/0".
    if (!kept && situation != u"closed") {
        for (const char *p : {"zibPager1", "zibPager2", "zibPager3"})
            QCOMPARE(rig.pagerText(p), QStringLiteral("1/0"));
    }
    QCOMPARE(QFileInfo::exists(output), file);
    if (queued) {
        // Named after the program's report and the tab, in the queue that took it; none in the other.
        const QString name = QStringLiteral("Textoria SMS Raporu - ") + rig.child<QTabWidget>("SSTab1")->tabText(tab);
        QCOMPARE(jobNames(queue).contains(name), situation != u"queueRefuses");
    }
    if (op == u"export")
        QCOMPARE(rig.shell.calls.size(), file ? 1 : 0);
    // The shared wait box may never have been made; if it exists, it must be hidden when the
    // action returns.
    QVERIFY(!frmBekle::shared() || !frmBekle::shared()->isVisible());
}

// A job on a stopped printer: the user is told it waits, the report stays, the
// queue holds the job; once the printer is started it prints, once.
void TestReportOutput::stoppedPrinterPrintsOnceStarted()
{
    if (qEnvironmentVariableIsEmpty("TEXTORIA_CUPS_DIR"))
        QFAIL("no test print server: run under scripts/cups-test-server (as ctest does)");
    const QByteArray queue("textoria-stopped");
    // A purge flag of 1 also removes completed jobs from history, so jobs() lists only this run's
    // job.
    cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), CUPS_JOBID_ALL, 1); // earlier runs' jobs, history too
    // Lists every job of the queue with its state, history included.
    const auto jobs = [&] {
        QList<std::pair<QString, ipp_jstate_t>> out;
        cups_job_t *list = nullptr;
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &list, queue.constData(), 0, CUPS_WHICHJOBS_ALL);
        for (int i = 0; i < count; ++i)
            out.append({QString::fromUtf8(list[i].title), list[i].state});
        cupsFreeJobs(count, list);
        return out;
    };

    ReportPageRig rig;
    frmSMSReport &page = rig.open();
    page.setPrinterFactory([&] {
        return std::make_unique<QPrinter>(QPrinterInfo::printerInfo(QString::fromLatin1(queue)), QPrinter::HighResolution);
    });
    fetch(rig, 0);
    const int rows = page.reportList().totalCount();
    QVERIFY(rows > 0);
    // Answers Yes to the confirmation so the printout proceeds.
    rig.prompt.queueAnswer(Prompt::Answer::Yes);
    page.RaporYazdir(frmSMSReport::PackageTab);
    QCOMPARE(rig.prompt.last()->text, QStringLiteral("Rapor yazıcı kuyruğuna gönderildi; yazıcı durdurulmuş, iş yazıcı "
                                                     "açıldığında basılacak."));
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Information);
    QCOMPARE(page.reportList().totalCount(), rows); // kept
    const QString name = QStringLiteral("Textoria SMS Raporu - ") + rig.child<QTabWidget>("SSTab1")->tabText(0);
    // Exactly one job, still pending, because the printer is stopped.
    QCOMPARE(jobs(), (QList<std::pair<QString, ipp_jstate_t>>{{name, IPP_JSTATE_PENDING}}));

    // The printer started as a user would: the job prints, and only it.
    QCOMPARE(QProcess::execute(QStringLiteral("cupsenable"), {QString::fromLatin1(queue)}), 0);
    // Stops the queue again at scope exit, even when a check fails, so later runs find it stopped.
    const auto stopAgain = qScopeGuard([&] { QProcess::execute(QStringLiteral("cupsdisable"), {QString::fromLatin1(queue)}); });
    // Polls for up to 20 s. The list must be exactly one completed job, so a second printing would
    // fail.
    QTRY_COMPARE_WITH_TIMEOUT(jobs(), (QList<std::pair<QString, ipp_jstate_t>>{{name, IPP_JSTATE_COMPLETED}}), 20000);
}

namespace {

// At 50 rows per page, 20,000 rows print as 400 pages.
constexpr int BigReport = 20000; // 400 pages

// The page with a fetched package report of BigReport rows, all shown.
void fetchBigReport(ReportPageRig &rig)
{
    // Odd rows are delivered (3) and even rows rejected (6). Row 1 (i = 0) is Reddedildi and row
    // 20,000 (i = 19999) is İletildi, as windowTurnsWhilePrinting checks.
    rig.replyNext(11, ReportPageRig::report(BigReport, [](int i) { return i % 2 ? 3 : 6; }));
    rig.child<QTableView>("DataGrid1")->selectRow(1);
    rig.page->raporGoruntule(frmSMSReport::PackageTab);
}

// Every job a queue holds or held that is not cancelled, by its name.
QStringList liveJobs(const QByteArray &queue)
{
    QStringList names;
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.constData(), 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < count; ++i) {
        // Cancelled jobs are left out, so a job that was stopped after hand-over does not count as
        // live.
        if (jobs[i].state != IPP_JSTATE_CANCELED)
            names << QString::fromUtf8(jobs[i].title);
    }
    cupsFreeJobs(count, jobs);
    return names;
}

} // namespace

void TestReportOutput::printerChoicesReachTheJob_data()
{
    // A flat list of alternating names and values.
    QTest::addColumn<QStringList>("chosen");   // as a print dialog leaves them on Qt's engine: name, value, ...
    QTest::addColumn<QStringList>("attributes"); // name=value the queue's job then holds
    // With nothing chosen, the job still carries the default A4 paper and one-sided printing.
    QTest::newRow("nothing chosen") << QStringList() << QStringList{"media=A4", "sides=one-sided"};
    QTest::newRow("page range") << QStringList{"page-ranges", "2-3"} << QStringList{"page-ranges=2-3"};
    QTest::newRow("pages per sheet, priority")
        << QStringList{"number-up", "2", "job-priority", "80"} << QStringList{"number-up=2", "job-priority=80"};
}

// What the user chose for the printer beyond page size, sides and copies (a
// print dialog keeps it on Qt's engine) reaches the job the queue makes, as it
// does when Qt hands the document over itself.
void TestReportOutput::printerChoicesReachTheJob()
{
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, attributes);
    if (qEnvironmentVariableIsEmpty("TEXTORIA_CUPS_DIR"))
        QFAIL("no test print server: run under scripts/cups-test-server (as ctest does)");
    const QByteArray queue("textoria-ok");
    QPrinter printer(QPrinterInfo::printerInfo(QString::fromLatin1(queue)), QPrinter::HighResolution);
    const QString name = QStringLiteral("seçilen ayarlar ") + QString::fromUtf8(QTest::currentDataTag());
    printer.setDocName(name);
    // The list is placed on the printer's engine before printing, so Yazdir itself must carry it
    // over to the job.
    printer.printEngine()->setProperty(QPrintEngine::PrintEnginePropertyKey(0xfe00), chosen);
    QString why;
    QVERIFY2(ReportPrint::Yazdir(printer, printRows(120), &why), qPrintable(why));

    // Earlier runs may have left jobs with the same name; the highest id is the newest, this
    // run's.
    int id = 0;
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.constData(), 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < count; ++i) {
        if (QString::fromUtf8(jobs[i].title) == name)
            id = std::max(id, jobs[i].id);
    }
    cupsFreeJobs(count, jobs);
    QVERIFY2(id > 0, "no job in the queue");
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    // The job is addressed by its URI on the local server.
    const QByteArray uri = "ipp://localhost/jobs/" + QByteArray::number(id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    // The request names the current user, as the server asks of job-attribute requests.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    QStringList held;
    // Each attribute is written as name=value. Unnamed entries, which separate attribute groups,
    // are skipped.
    for (ipp_attribute_t *a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        char value[1024];
        ippAttributeString(a, value, sizeof value);
        if (ippGetName(a))
            held << QString::fromUtf8(ippGetName(a)) + u'=' + QString::fromUtf8(value);
    }
    ippDelete(response);
    // Each expected attribute must be present; other attributes the job holds are ignored.
    for (const QString &attribute : attributes)
        QVERIFY2(held.contains(attribute), qPrintable(attribute + QStringLiteral(" not in: ") + held.join(u' ')));
}

// The document on its way to the queue is a file no name in the temporary
// folder leads to: while the pages are painted the folder shows nothing, so a
// program killed meanwhile leaves no customer's number behind.
void TestReportOutput::queuedPrintoutLeavesNoNamedFile()
{
    if (qEnvironmentVariableIsEmpty("TEXTORIA_CUPS_DIR"))
        QFAIL("no test print server: run under scripts/cups-test-server (as ctest does)");
    QTemporaryDir temp;
    // TMPDIR is pointed at an empty folder so anything the printout names in the temporary folder
    // shows up there. The guard restores the old value on every exit.
    const QByteArray earlier = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    const auto restore = qScopeGuard([&] { qputenv("TMPDIR", earlier); });
    // Confirms that Qt's temporary path follows TMPDIR before relying on it.
    QCOMPARE(QDir::tempPath(), temp.path());
    QPrinter printer(QPrinterInfo::printerInfo(QStringLiteral("textoria-ok")), QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("adsız dosya"));
    // Three full pages give several progress calls while painting.
    const QList<ReportPrint::Row> rows = printRows(3 * ReportPrint::RowsPerPage);
    QStringList seen;
    ReportPrint::Control control;
    // At each progress step, whatever the folder holds, hidden entries included, is collected.
    control.progress = [&](int) { seen += QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); };
    QString why;
    QCOMPARE(ReportPrint::print(
                 printer, int(rows.size()),
                 [&rows](int first, int last, QList<ReportPrint::Row> &block, QString *) {
                     block = rows.mid(first, last - first);
                     return true;
                 },
                 control, &why),
             ReportPrint::Outcome::Printed);
    // Nothing appeared in the folder at any progress step.
    QCOMPARE(seen, QStringList());
    QVERIFY(jobNames(QStringLiteral("textoria-ok")).contains(printer.docName()));
    // Nothing is left once the job is handed over.
    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestReportOutput::printStops_data()
{
    QTest::addColumn<QString>("queue"); // a queue of scripts/cups-test-server; empty: a PDF file
    QTest::addColumn<int>("after");     // Vazgeç once the box shows this many rows printed
    QTest::newRow("pdf-file") << QString() << 1000;
    QTest::newRow("print-queue") << QStringLiteral("textoria-ok") << 1000;
    // As soon as the box shows: the stop may end the names' read itself.
    QTest::newRow("pdf-file-at-once") << QString() << 0;
    QTest::newRow("print-queue-at-once") << QStringLiteral("textoria-ok") << 0;
}

// "Vazgeç" on the wait box while the names are read and the pages printed:
// the printout ends part-way, no file and no job in the queue is left (not even
// a cancelled one: nothing was handed over), nothing is said, and the report
// stays.
void TestReportOutput::printStops()
{
    QFETCH(QString, queue);
    QFETCH(int, after);
    if (!queue.isEmpty() && qEnvironmentVariableIsEmpty("TEXTORIA_CUPS_DIR"))
        QFAIL("no test print server: run under scripts/cups-test-server (as ctest does)");
    // Purges the queue first, so a zero count afterwards means this run added nothing.
    if (!queue.isEmpty())
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(), CUPS_JOBID_ALL, 1);
    ReportPageRig rig;
    frmSMSReport &page = rig.open();
    page.show();
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("rapor.pdf"));
    page.setPrinterFactory([&]() -> std::unique_ptr<QPrinter> {
        if (queue.isEmpty())
            return pdfPrinter(output);
        return std::make_unique<QPrinter>(QPrinterInfo::printerInfo(queue), QPrinter::HighResolution);
    });
    fetchBigReport(rig);
    QCOMPARE(page.reportList().count(), BigReport);
    // The fetch's prompts are cleared so only the confirmation is compared later.
    rig.prompt.clear();

    int pressed = -1;
    QTimer watch;
    // A zero interval checks on every event-loop turn, so the stop comes as soon as the box shows.
    watch.setInterval(after > 0 ? 10 : 0);
    connect(&watch, &QTimer::timeout, this, [&] {
        frmBekle *box = frmBekle::shared();
        auto *stop = box ? box->findChild<QPushButton *>("cmdVazgec") : nullptr;
        // Presses once, only when the button is visible and progress has reached `after`;
        // `pressed` blocks a second click.
        if (!stop || !stop->isVisible() || rig.state.ProgressDone < after || pressed >= 0)
            return;
        QTest::mouseClick(stop, Qt::LeftButton);
        // Records the progress at the press, which the checks below bound.
        pressed = rig.state.ProgressDone;
    });
    watch.start();
    rig.prompt.queueAnswer(Prompt::Answer::Yes);
    page.RaporYazdir(frmSMSReport::PackageTab);
    watch.stop();

    // Confirms the press came after the threshold and before the last row, so the stop really cut
    // the printout short.
    QVERIFY2(pressed >= after, "the printout ended before Vazgeç could be pressed");
    QVERIFY2(pressed < BigReport, "Vazgeç was pressed after the last page");
    QCOMPARE(rig.prompt.texts(), QStringList{"Mesaj Raporlarını Yazıcıya Göndermek İstediğinizden Eminmisiniz"});
    QCOMPARE(page.reportList().totalCount(), BigReport);
    // No PDF is left, not even a partial one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    if (!queue.isEmpty()) {
        cups_job_t *jobs = nullptr;
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
        cupsFreeJobs(count, jobs);
        // The queue holds no job, cancelled or otherwise.
        QCOMPARE(count, 0);
    }
    QVERIFY(!frmBekle::shared() || !frmBekle::shared()->isVisible());

    // Stopped while the finished document goes to the queue: the job the
    // queue made is cancelled, never printed.
    if (queue.isEmpty() || after == 0)
        return;
    QPrinter printer(QPrinterInfo::printerInfo(queue), QPrinter::HighResolution);
    const QString name = QStringLiteral("durdurulan rapor");
    printer.setDocName(name);
    const QList<ReportPrint::Row> rows = printRows(BigReport / 4);
    bool painted = false;
    ReportPrint::Control control;
    // Set only when progress reports every row painted.
    control.progress = [&](int done) { painted = done == int(rows.size()); };
    // The stop is answered only after painting, so it lands during the hand-over to the queue.
    control.stopped = [&] { return painted; };
    QString why;
    const ReportPrint::Outcome outcome = ReportPrint::print(
        printer, int(rows.size()),
        [&rows](int first, int last, QList<ReportPrint::Row> &block, QString *) {
            block = rows.mid(first, last - first);
            return true;
        },
        control, &why);
    QCOMPARE(outcome, ReportPrint::Outcome::Stopped);
    // The job's presence shows the hand-over had begun.
    QVERIFY2(jobNames(queue).contains(name), "the stop came before the hand-over");
    // The job exists but is cancelled, so none is live.
    QCOMPARE(liveJobs(queue.toUtf8()), QStringList());
}

// The GUI thread's event loop turns all through a printout (a zero timer
// counts the turns and what the wait box shows meanwhile), and the printout
// is the whole report, page for page.
void TestReportOutput::windowTurnsWhilePrinting()
{
    ReportPageRig rig;
    frmSMSReport &page = rig.open();
    page.show();
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("rapor.pdf"));
    page.setPrinterFactory([&] { return pdfPrinter(output); });
    fetchBigReport(rig);
    QCOMPARE(page.reportList().count(), BigReport);

    // A zero-interval timer fires on each event-loop turn; a turn counts only while the box shows
    // and the printout is part-way.
    int turnsWhilePrinting = 0;
    QSet<int> shownProgress;
    QTimer tick;
    tick.setInterval(0);
    connect(&tick, &QTimer::timeout, this, [&] {
        const int done = rig.state.ProgressDone;
        if (frmBekle::shared() && frmBekle::shared()->isVisible() && done > 0 && done < BigReport) {
            ++turnsWhilePrinting;
            shownProgress.insert(done);
        }
    });
    // Starts from zero so only progress from this printout is seen.
    rig.state.ProgressDone = 0;
    tick.start();
    rig.prompt.queueAnswer(Prompt::Answer::Yes);
    page.RaporYazdir(frmSMSReport::PackageTab);
    tick.stop();

    QCOMPARE(rig.prompt.last()->text, QStringLiteral("Yazdırma işlemi başarıyla tamamlandı"));
    // At least 20 turns and two distinct counts show the loop kept running and the box was
    // updated.
    QVERIFY2(shownProgress.size() >= 2 && turnsWhilePrinting >= 20,
             qPrintable(QStringLiteral("%1 turns, %2 counts shown").arg(turnsWhilePrinting).arg(shownProgress.size())));
    const QString info = run(QStringLiteral("pdfinfo"), {output});
    // 20,000 / 50 = 400 pages.
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages: +%1\n").arg(BigReport / ReportPrint::RowsPerPage))),
             qPrintable(info));
    // Rows 1 and 20,000, each on its page under the header.
    const auto pageText = [&](int page) {
        // -f and -l limit the text to one page.
        return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                                                 QStringLiteral("-l"), QString::number(page), output, QStringLiteral("-")});
    };
    const QString first = pageText(1);
    const QString last = pageText(BigReport / ReportPrint::RowsPerPage);
    QVERIFY(first.contains(QStringLiteral("GSM Numarası")));
    // Row 1 is i = 0: GSM 5321200000, status 6, Reddedildi.
    QVERIFY2(first.contains(QRegularExpression(QStringLiteral("9-1 +5321200000 +Reddedildi"))), qPrintable(first));
    QVERIFY(last.contains(QStringLiteral("GSM Numarası")));
    // Row 20,000 is i = 19999: GSM 5321219999, status 3, İletildi.
    QVERIFY2(last.contains(QRegularExpression(QStringLiteral("9-20000 +5321219999 +İletildi"))), qPrintable(last));
}

void TestReportOutput::exportColumns_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QStringList>("firstRow");
    // The package tab exports four columns; the date range adds the message id, and the number
    // history has its own two columns.
    QTest::newRow("package") << 0 << QStringList{"GsmNo", "Ad", "Soyad", "Durum"}
                             << QStringList{"5321234560", "Ali", "Yılmaz", "İletildi"};
    QTest::newRow("date-range") << 1 << QStringList{"MsgID", "GsmNo", "Ad", "Soyad", "Durum"}
                                << QStringList{"100001-1", "5321234560", "Ali", "Yılmaz", "İletildi"};
    QTest::newRow("number") << 2 << QStringList{"MSGID", "Tarih"} << QStringList{"100001", "01.03.2024 10:15:00"};
}

void TestReportOutput::exportColumns()
{
    QFETCH(int, tab);
    QFETCH(QStringList, header);
    QFETCH(QStringList, firstRow);
    ReportPageRig rig;
    // The contact supplies the Ali Yılmaz names the export joins to the number.
    QVERIFY(rig.addContact(QStringLiteral("5321234560"), QStringLiteral("Ali"), QStringLiteral("Yılmaz")));
    rig.open();
    fetch(rig, tab);
    QTemporaryDir dir;
    SpreadsheetReader reader;
    const QString why = exportAndOpen(rig, frmSMSReport::Tab(tab), dir, reader);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    SpreadsheetReader::Table table;
    QVERIFY(reader.readSheet(0, &table));
    QCOMPARE(table.header, header);
    QCOMPARE(table.rows.first(), firstRow);
    // The row counts are those of the rig's replies for each tab.
    QCOMPARE(table.rows.size(), tab == 0 ? 10 : tab == 1 ? 12 : 2);
}

void TestReportOutput::exportsDeliveredRowsOfEveryPage()
{
    ReportPageRig rig;
    frmSMSReport &page = rig.open();
    // 60 rows over three pages; every third delivered.
    rig.replyNext(11, ReportPageRig::report(60, [](int i) { return i % 3 == 0 ? 3 : 2; }));
    page.raporGoruntule(frmSMSReport::PackageTab);
    // Only Check2, delivered, stays ticked.
    for (const char *c : {"Check1", "Check3", "Check4"})
        rig.child<QCheckBox>(c)->setChecked(false);
    QTemporaryDir dir;
    SpreadsheetReader reader;
    const QString why = exportAndOpen(rig, frmSMSReport::PackageTab, dir, reader);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    SpreadsheetReader::Table table;
    QVERIFY(reader.readSheet(0, &table));
    QCOMPARE(table.rows.size(), 20);
    for (int i = 0; i < 20; ++i) {
        // Sheet row i is source row 3i. For example, i = 19 gives 5321200057, checked again below.
        // Rows come from all three pages, not only the one shown.
        QCOMPARE(table.rows[i].value(0), QStringLiteral("53212%1").arg(i * 3, 5, 10, QLatin1Char('0')));
        QCOMPARE(table.rows[i].value(3), QStringLiteral("İletildi"));
    }
    QCOMPARE(table.rows.last().value(0), QStringLiteral("5321200057"));
}

void TestReportOutput::exportTwoSheets()
{
    ReportPageRig rig;
    frmSMSReport &page = rig.open();
    // Every row is delivered, so all 65,536 rows pass the filter.
    rig.replyNext(11, ReportPageRig::report(65536, [](int) { return 3; }));
    page.raporGoruntule(frmSMSReport::PackageTab);
    QCOMPARE(page.reportList().totalCount(), 65536);
    QTemporaryDir dir;
    SpreadsheetReader reader;
    const QString why = exportAndOpen(rig, frmSMSReport::PackageTab, dir, reader);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // The first sheet takes 65,535 rows, and the one left over starts a second sheet.
    QCOMPARE(reader.sheetNames(), (QStringList{"Sayfa1", "Sayfa2"}));
    SpreadsheetReader::Table second;
    QVERIFY(reader.readSheet(1, &second));
    // The second sheet repeats the header.
    QCOMPARE(second.header, (QStringList{"GsmNo", "Ad", "Soyad", "Durum"}));
    QCOMPARE(second.rows.size(), 1);
}

void TestReportOutput::chart()
{
    ReportPageRig rig;
    frmSMSReport &page = rig.open();
    // With no report, the chart refuses to open.
    page.GrafikGoster();
    QCOMPARE(rig.prompt.texts(), QStringList{QStringLiteral("Görüntülenecek grafik rapor bulunamadı.")});
    rig.prompt.clear();
    fetch(rig, 0); // 100001: delivered 5, timed out 1, pending 2, rejected 2
    rig.child<QCheckBox>("Check1")->setChecked(false);
    rig.child<QCheckBox>("Check2")->setChecked(false);
    rig.child<QCheckBox>("Check3")->setChecked(false); // only rejected shown

    QList<QList<qreal>> seen;
    QStringList categories;
    // The chart is opened twice to check that the counts are the same on reopening.
    for (int opening = 0; opening < 2; ++opening) {
        // GrafikGoster blocks in the modal chart's loop. The zero timer runs inside that loop,
        // where the chart is the active modal widget.
        QTimer::singleShot(0, this, [&] {
            auto *chart = qobject_cast<frmGrafik *>(QApplication::activeModalWidget());
            QVERIFY(chart);
            QCOMPARE(chart->windowTitle(), QStringLiteral("Grafik Göster"));
            QCOMPARE(chart->size(), QSize(524, 424));
            categories = chart->categories();
            QList<qreal> values;
            for (int i = 0; i < 4; ++i)
                values << chart->barSet()->at(i);
            seen << values;
            // The button's Click closes the modal chart, so GrafikGoster returns and the loop goes
            // on.
            emit chart->findChild<TavXpButton *>(QStringLiteral("TavXpButton1"))->Click();
        });
        page.GrafikGoster();
    }
    QCOMPARE(categories, (QStringList{"İletildi", "İletilmedi", "Beklemede", "Reddedildi"}));
    QCOMPARE(seen.size(), 2);
    // All four counts are charted, though only one status is ticked.
    QCOMPARE(seen[0], (QList<qreal>{5, 1, 2, 2}));
    QCOMPARE(seen[1], seen[0]);

    // Every row hidden: no chart, though the counts are there.
    rig.child<QCheckBox>("Check4")->setChecked(false);
    rig.child<QCheckBox>("Check2")->setChecked(true);
    rig.replyNext(11, QStringLiteral("1 5321234567 2\n"));
    page.raporGoruntule(frmSMSReport::PackageTab);
    for (const char *c : {"Check1", "Check3", "Check4"})
        rig.child<QCheckBox>(c)->setChecked(false);
    page.GrafikGoster();
    QCOMPARE(rig.prompt.texts(), QStringList{QStringLiteral("Görüntülenecek grafik rapor bulunamadı.")});

    // After a successful export the report is gone.
    rig.prompt.clear();
    fetch(rig, 0);
    QTemporaryDir dir;
    rig.prompt.queuePath(dir.filePath(QStringLiteral("rapor.xlsx")));
    // A successful export clears the report.
    page.ExceleGonder(frmSMSReport::PackageTab);
    rig.prompt.clear();
    page.GrafikGoster();
    QCOMPARE(rig.prompt.texts(), QStringList{QStringLiteral("Görüntülenecek grafik rapor bulunamadı.")});
    // The shared chart state keeps 5 in a1 after the report is gone.
    QCOMPARE(rig.pages.frmGrafik.a1, 5); // the counts stay for the next report
}

// Generates main, which runs every slot declared in the class, including the two defined below it.
QTEST_MAIN(TestReportOutput)
// The value axis labels whole counts ("%d"): every tick must fall on a whole
// number, or small reports show a column of "0" labels.
void TestReportOutput::chartTicksAreWholeCounts_data()
{
    // Small tops, where fractional ticks would show, and larger ones.
    QTest::addColumn<int>("top");
    for (int top : {0, 1, 2, 3, 4, 5, 7, 13, 99, 12345})
        QTest::newRow(qPrintable(QStringLiteral("top_%1").arg(top))) << top;
}

void TestReportOutput::chartTicksAreWholeCounts()
{
    QFETCH(int, top);
    ChartPageState counts;
    counts.a3 = top;
    frmGrafik chart(counts);
    // The axis is built by refresh, not by the constructor.
    chart.refresh();
    const QValueAxis *axis = chart.valueAxis();
    QVERIFY(axis->max() >= top);
    QVERIFY(axis->tickCount() >= 2);
    // The step between ticks. For example, 0 to 5 with six ticks gives 1; five ticks would give
    // 1.25 and fail.
    const double step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
    for (int i = 0; i < axis->tickCount(); ++i) {
        const double tick = axis->min() + i * step;
        // Adding 1 to both sides makes a zero tick comparable with qFuzzyCompare.
        QVERIFY2(qFuzzyCompare(tick + 1, std::round(tick) + 1), qPrintable(QString::number(tick)));
    }
}

#include "tst_reportoutput.moc"

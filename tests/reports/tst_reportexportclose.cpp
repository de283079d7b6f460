// The report page's "Excel'e Gönder" when the main window is closed while it
// writes rows: the close tells every job to stop (OffThread::endEveryJob) and
// takes the page away, deleted in the loop the export waits in. The program
// ends after this, so the test is a process of its own. It runs under
// valgrind, which fails it on any read of the page's freed memory.
#include "reportpagerig.h"

#include "core/platform/offthread.h"
#include "core/sheets/workbookwriter.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

class TestReportExportClose : public QObject
{
    Q_OBJECT

private slots:
    void pageGoesWhileExporting();
};

// The export writes up to a few hundred rows after the close until it hears
// the stop: those come from a list of its own, never from the page that is
// gone. Here the window is made wide: the page goes as the first sheet begins,
// its memory taken over (filled with other bytes) at once, and the stop comes
// only once that sheet's rows are written. The old file is kept.
void TestReportExportClose::pageGoesWhileExporting()
{
    using Step = SpreadsheetExport::Step;
    ReportPageRig rig;
    frmSMSReport &page = rig.open();
    rig.replyNext(11, ReportPageRig::report(65536, [](int) { return 3; }));
    page.raporGoruntule(frmSMSReport::PackageTab);
    QCOMPARE(page.reportList().totalCount(), 65536);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rapor.xlsx"));
    const QByteArray old("eski rapor");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
    }
    std::vector<std::unique_ptr<char[]>> reused;
    bool gone = false;
    bool stopped = false;
    const auto onGuiThread = [](const std::function<void()> &f) {
        QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
    };
    SpreadsheetExport::watchSteps([&](Step step) {
        if (step == Step::SheetRows && !gone) {
            onGuiThread([&] {
                rig.page.reset();
                gone = true;
                for (int i = 0; i < 64; ++i) {
                    for (const std::size_t size : {sizeof(frmSMSReport), std::size_t(1) << 16, std::size_t(1) << 18,
                                                   std::size_t(1) << 20, std::size_t(3) << 20}) {
                        reused.emplace_back(new char[size]);
                        std::memset(reused.back().get(), 0xA5, size);
                    }
                }
            });
        } else if (step == Step::SheetSaved && !stopped) {
            onGuiThread([&] {
                OffThread::endEveryJob();
                stopped = true;
            });
        }
    });
    rig.prompt.queuePath(path);
    page.ExceleGonder(frmSMSReport::PackageTab);
    SpreadsheetExport::watchSteps({});
    reused.clear();
    QVERIFY(gone);
    QVERIFY(stopped);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("rapor.xlsx")});
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), old);
}

QTEST_MAIN(TestReportExportClose)
#include "tst_reportexportclose.moc"

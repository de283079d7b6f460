// The report page's fetch from the provider ended every way the user can end
// it, at a random moment, against a provider that answers at once, slowly,
// never (past the transport's time-out) or with an error page, on the package
// tab and the date-range tab. The model: one request per fetch; a stopped
// fetch changes nothing on the page and says "İşlem durduruldu."; an answered
// one fills the tab's summary; every input is acted on or refused with a sign;
// and a later fetch runs again and gets through.
//
// Seeded: TEXTORIA_REPORTWAITS_SEED replays a run (the seed is printed when a
// case fails), TEXTORIA_REPORTWAITS_CASES sets how many cases it draws.
#include "reportpagerig.h"
#include "support/signwaits.h"
#include "support/providerpace.h"
#include "support/seededcases.h"
#include "support/waitending.h"
#include "ui/windowlife.h"

#include <QDateEdit>
#include <QTabWidget>
#include <QTableView>

namespace {
constexpr int SlowMs = 500;
} // namespace

class TestReportWaits : public QObject
{
    Q_OBJECT
private slots:
    void endsOfTheReportFetch();
};

void TestReportWaits::endsOfTheReportFetch()
{
    SeededCases run("TEXTORIA_REPORTWAITS_SEED", "TEXTORIA_REPORTWAITS_CASES", 12);
    for (int c = 0; c < run.cases; ++c) {
        const int tab = int(run.random.bounded(2)); // 0: the package, 1: two dates
        const auto provider = ProviderPace(run.random.bounded(ProviderPaces));
        const auto end = WaitEnd(run.random.bounded(5));
        const int moment = int(run.random.bounded(SlowMs - 100));
        const QByteArray what = QStringLiteral("case %1: tab %2, provider %3, %4 after %5 ms (seed %6)")
                                    .arg(c)
                                    .arg(tab)
                                    .arg(QString::fromUtf8(providerPaceName(provider)),
                                         QString::fromUtf8(waitEndName(end)))
                                    .arg(moment)
                                    .arg(run.seed)
                                    .toUtf8();

        ReportPageRig rig;
        QVERIFY2(rig.started, what.constData());
        rig.useProvider(rig.sim.baseUrl(), timeoutFor(provider));
        frmSMSReport &page = rig.open();
        page.resize(800, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        rig.child<QTabWidget>("SSTab1")->setCurrentIndex(tab);
        if (tab == 0) {
            rig.child<QTableView>("DataGrid1")->selectRow(1); // package 100001
        } else {
            rig.child<QDateEdit>("DTPicker1")->setDate(QDate(2024, 3, 1));
            rig.child<QDateEdit>("DTPicker2")->setDate(QDate(2024, 3, 1));
        }
        const char *total = tab == 0 ? "Text1" : "Text6";
        const QString totalBefore = rig.text(total);
        int wayOuts = 0;
        WaitEnding ending(page, [&wayOuts] { ++wayOuts; });

        setPace(rig.sim, provider, SlowMs);
        const int refusedBefore = InputGuard::refusedCount();
        WaitEnding::Seen seen;
        ending.endAfter(moment, end, seen);
        bool returned = false;
        // As a user's click comes: an event of the page's window.
        QMetaObject::invokeMethod(
            &page,
            [&] {
                page.raporGoruntule(frmSMSReport::Tab(tab));
                returned = true;
            },
            Qt::QueuedConnection);
        QTRY_VERIFY2_WITH_TIMEOUT(seen.fired && returned, what.constData(), 10000);
        QCoreApplication::processEvents();

        QVERIFY2(!InputGuard::isGuarded(&page), what.constData());
        QVERIFY2(!frmBekle::shared() || !frmBekle::shared()->isVisible(), what.constData());
        const bool stopped = WaitEnding::stopped(end, seen);
        // One request, never made again on its own; one cut off by a stop may
        // not have reached the provider.
        const qsizetype made = rig.sim.log().size();
        QVERIFY2(stopped ? made <= 1 : made == 1, what.constData());
        const QString said = rig.prompt.texts().join(u'\n');
        if (end == WaitEnd::WayOut)
            QCOMPARE(wayOuts, 1);
        if (end == WaitEnd::RefusedClick) {
            QVERIFY2(seen.guarded ? InputGuard::refusedCount() > refusedBefore && ending.otherClicks == 0
                                  : ending.otherClicks == 1,
                     what.constData());
        }
        const bool answered = answers(provider);
        if (stopped) {
            // Nothing on the page changed, and it says the fetch was stopped.
            QCOMPARE(rig.text(total), totalBefore);
            QVERIFY2(said.contains(QStringLiteral("İşlem durduruldu. Rapor alınmadı.")), qPrintable(said));
        } else if (answered) {
            QCOMPARE(rig.text(total), QStringLiteral("10"));
            QVERIFY2(!said.contains(QStringLiteral("İşlem durduruldu.")), qPrintable(said));
        } else {
            QCOMPARE(rig.text(total), totalBefore);
            QVERIFY2(!said.isEmpty() && !said.contains(QStringLiteral("İşlem durduruldu.")), qPrintable(said));
        }
        // Input flows again, and a later fetch gets through.
        QTest::mouseClick(ending.other, Qt::LeftButton);
        QVERIFY2(ending.otherClicks > 0, what.constData());
        rig.sim.clearSwitches();
        rig.prompt.clear();
        page.raporGoruntule(frmSMSReport::Tab(tab));
        QCOMPARE(rig.text(total), QStringLiteral("10"));
        // The later fetch made one request more (the cut one's bytes may have
        // reached the provider only meanwhile), and its answer is the one shown.
        const QList<ProviderSimulator::LogEntry> log = rig.sim.log();
        QVERIFY2(stopped ? log.size() >= 1 && log.size() <= 2 : log.size() == 2, what.constData());
        QCOMPARE(log.last().replyStatus, 200);
    }
}

int main(int argc, char **argv)
{
    // As the program runs: a window is never deleted under its own running frame.
    FramedApplication app(argc, argv);
    TestReportWaits test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportwaits.moc"

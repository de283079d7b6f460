// The MMS result screen's fill from groups ended every way the user can end
// it, at a random moment: "Vazgeç" on the wait box, Escape (in the window or
// in the box), a click on a way out (the navigation bar's part), a click
// elsewhere in the window (which the wait refuses with a sign) and nothing at
// all. After each, the list is whole, or the overlay says it was stopped over
// no list, or the page asked for is shown.
//
// Seeded: TEXTORIA_MMSFILLENDS_SEED replays a run (the seed is printed when a
// case fails), TEXTORIA_MMSFILLENDS_CASES sets how many cases it draws.

#include "../sms/grouprig.h"
#include "mms/frmgrupmms.h"
#include "mmstestrig.h"
#include "support/waitends.h"

#include <QPushButton>

using WaitEnds::End;

class TestMmsFillEnds : public QObject
{
    Q_OBJECT
private slots:
    void endsOfTheGroupFill();
};

void TestMmsFillEnds::endsOfTheGroupFill()
{
    WaitEnds::Seeded run("TEXTORIA_MMSFILLENDS_SEED", "TEXTORIA_MMSFILLENDS_CASES", 8);
    MmsRig rig;
    QSqlDatabase db = rig.db.db();
    const QList<int> sizes = {3000, 30000, 120000};
    const QStringList names = {QStringLiteral("Küçük"), QStringLiteral("Orta"), QStringLiteral("Büyük")};
    for (int i = 0; i < sizes.size(); ++i)
        QVERIFY(groupOfNew(db, names.at(i), sizes.at(i)) > 0);

    WaitEnds::Buttons buttons(&rig.host, [&] {
        rig.nav.DetachForm();
        rig.nav.AttachForm(QStringLiteral("frmBrowser"));
    });

    for (int c = 0; c < run.cases; ++c) {
        const int sizeIndex = int(run.random.bounded(sizes.size()));
        const End end = End(run.random.bounded(5)); // every way but the program's end
        // ms after "İleri", or as the box shows (-1).
        const int moment = run.moment(int(run.random.bounded(5, 600)));
        const bool escapeInBox = run.random.bounded(2) == 1;
        const QByteArray what = QStringLiteral("case %1: %2 members, %3 %4 (seed %5)")
                                    .arg(c)
                                    .arg(sizes.at(sizeIndex))
                                    .arg(QString::fromUtf8(WaitEnds::name(end))
                                         + (escapeInBox ? QStringLiteral(" (keys in the box)") : QString()))
                                    .arg(WaitEnds::momentName(moment))
                                    .arg(run.seed)
                                    .toUtf8();
        rig.nav.DetachForm();
        rig.nav.AttachForm(frmGrupMMS::Name);
        auto *page = rig.page<frmGrupMMS>();
        QVERIFY2(page, what.constData());
        choose(page, names.at(sizeIndex));
        page->form().Text1->setText(QStringLiteral("Grup duyurusu"));
        // The counts in first: this is the fill's wait, not the count's.
        QTRY_VERIFY2_WITH_TIMEOUT(page->form().TreeView3->topLevelItem(0)->text(0).endsWith(
                                      QStringLiteral("(%1)").arg(sizes.at(sizeIndex))),
                                  what.constData(), 20000);

        const int refusedBefore = InputGuard::refusedCount();
        const int otherBefore = buttons.otherClicks;
        WaitEnds::Moment m;
        WaitEnds::when(moment, &rig.host,
                       [&] { WaitEnds::act(end, &rig.host, buttons.wayOut, buttons.other, m, [] {}, escapeInBox); });
        MmsRig::press(page, "TavXpButton3");
        QTRY_VERIFY2_WITH_TIMEOUT(m.fired, what.constData(), 5000);
        QCoreApplication::processEvents();
        // A box the user sees offers its "Vazgeç" from its first moment.
        QVERIFY2(!m.during || m.offersStop, what.constData());
        const bool stopped = m.during && WaitEnds::asksStop(end);
        qInfo("%s: %s%s", what.constData(), qPrintable(rig.shownPage()), stopped ? ", stopped" : "");

        QVERIFY2(!InputGuard::isGuarded(&rig.host), what.constData());
        QVERIFY2(!frmBekle::shared() || !frmBekle::shared()->isVisible(), what.constData());
        if (end == End::WayOut) {
            QVERIFY2(rig.shownPage() == QStringLiteral("frmBrowser"), what.constData());
            continue;
        }
        if (end == End::RefusedClick) {
            QVERIFY2(buttons.otherActedOrRefused(m, refusedBefore, otherBefore), what.constData());
        }
        auto *screen = rig.page<frmMMSFinal>();
        QVERIFY2(screen, what.constData());
        if (stopped) {
            QVERIFY2(screen->form().Frame1->isVisible(), what.constData());
            QCOMPARE(screen->form().Label4->text(), frmMMSFinal::StoppedCaption);
            QCOMPARE(screen->sendList().okCount(), 0);
        } else {
            QVERIFY2(!screen->form().Frame1->isVisible(), what.constData());
            QVERIFY2(screen->sendList().okCount() == sizes.at(sizeIndex), what.constData());
            QCOMPARE(screen->form().Text2->text(), QString::number(sizes.at(sizeIndex)));
        }
        QTest::mouseClick(buttons.other, Qt::LeftButton);
        QVERIFY2(buttons.otherClicks > otherBefore, what.constData());
    }
}

QTEST_MAIN(TestMmsFillEnds)
#include "tst_mmsfillends.moc"

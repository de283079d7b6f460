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
#include "support/signwaits.h"
#include "mms/frmdosyamms.h"
#include "mms/frmgrupmms.h"
#include "mmstestrig.h"
#include "support/waitends.h"

#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <numeric>

using WaitEnds::End;

class TestMmsFillEnds : public QObject
{
    Q_OBJECT
private slots:
    void endsOfTheGroupFill();
    void endsOfTheFileRead();
    void memberReadFailureSaid();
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
        const int wayOutBefore = buttons.wayOutClicks;
        WaitEnds::Moment m;
        WaitEnds::when(moment, &rig.host,
                       [&] { WaitEnds::act(end, &rig.host, buttons.wayOut, buttons.other, m, [] {}, escapeInBox); });
        MmsRig::press(page, "TavXpButton3");
        QTRY_VERIFY2_WITH_TIMEOUT(m.fired, what.constData(), 5000);
        QCoreApplication::processEvents();
        const QString left = WaitEnds::leftClean(m, &rig.host);
        QVERIFY2(left.isEmpty(), qPrintable(what + ": " + left));
        const bool stopped = m.during && WaitEnds::asksStop(end);
        qInfo("%s: %s%s", what.constData(), qPrintable(rig.shownPage()), stopped ? ", stopped" : "");
        if (end == End::WayOut) {
            QVERIFY2(buttons.wayOutActedOrRefused(m, refusedBefore, wayOutBefore), what.constData());
            if (buttons.wayOutClicks > wayOutBefore) {
                QVERIFY2(rig.shownPage() == QStringLiteral("frmBrowser"), what.constData());
                continue;
            }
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

void TestMmsFillEnds::endsOfTheFileRead()
{
    // "Dosyadan MMS" reading a file of numbers (text files of three sizes, a
    // few malformed lines among them), ended every way at a random moment:
    // the list is every good number of the file, or the overlay says the fill
    // was stopped over no list, or the page asked for is shown.
    WaitEnds::Seeded run("TEXTORIA_MMSFILEENDS_SEED", "TEXTORIA_MMSFILEENDS_CASES", 6);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QList<int> sizes = {4000, 150000, 600000};
    QStringList paths;
    QList<int> good;
    for (int size : sizes) {
        const QString path = dir.filePath(QStringLiteral("numaralar-%1.txt").arg(size));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray bytes;
        int ok = 0;
        for (int i = 0; i < size; ++i) {
            // About one line in a hundred holds no number the page accepts.
            if (run.random.bounded(100) == 0) {
                bytes += "numara yok\r\n";
            } else {
                bytes += QByteArray::number(5320000000LL + i) + "\r\n";
                ++ok;
            }
        }
        QVERIFY(f.write(bytes) == bytes.size());
        paths << path;
        good << ok;
    }
    MmsRig rig;
    WaitEnds::Buttons buttons(&rig.host, [&] {
        rig.nav.DetachForm();
        rig.nav.AttachForm(QStringLiteral("frmBrowser"));
    });
    for (int c = 0; c < run.cases; ++c) {
        const int sizeIndex = int(run.random.bounded(sizes.size()));
        const End end = End(run.random.bounded(5)); // every way but the program's end
        const int moment = run.moment(int(run.random.bounded(5, 900)));
        const bool escapeInBox = run.random.bounded(2) == 1;
        const QByteArray what = QStringLiteral("case %1: %2 lines, %3 %4 (seed %5)")
                                    .arg(c)
                                    .arg(sizes.at(sizeIndex))
                                    .arg(QString::fromUtf8(WaitEnds::name(end))
                                         + (escapeInBox ? QStringLiteral(" (keys in the box)") : QString()))
                                    .arg(WaitEnds::momentName(moment))
                                    .arg(run.seed)
                                    .toUtf8();
        rig.nav.DetachForm();
        rig.nav.AttachForm(frmDosyaMMS::Name);
        auto *page = rig.page<frmDosyaMMS>();
        QVERIFY2(page, what.constData());
        page->form().Option2->setChecked(true);
        page->form().Text1->setText(paths.at(sizeIndex));
        page->form().Text2->setText(QStringLiteral("Dosya duyurusu"));

        const int refusedBefore = InputGuard::refusedCount();
        const int otherBefore = buttons.otherClicks;
        const int wayOutBefore = buttons.wayOutClicks;
        const int promptsBefore = int(rig.prompt.shown.size());
        WaitEnds::Moment m;
        WaitEnds::when(moment, &rig.host,
                       [&] { WaitEnds::act(end, &rig.host, buttons.wayOut, buttons.other, m, [] {}, escapeInBox); });
        MmsRig::press(page, "TavXpButton3");
        QTRY_VERIFY2_WITH_TIMEOUT(m.fired, what.constData(), 20000);
        QCoreApplication::processEvents();
        const QString left = WaitEnds::leftClean(m, &rig.host);
        QVERIFY2(left.isEmpty(), qPrintable(what + ": " + left));
        const bool stopped = m.during && WaitEnds::asksStop(end);
        qInfo("%s: %s%s", what.constData(), qPrintable(rig.shownPage()), stopped ? ", stopped" : "");
        // Nothing asked of the user: the stop is said on the overlay.
        QCOMPARE(int(rig.prompt.shown.size()), promptsBefore);
        if (end == End::WayOut) {
            QVERIFY2(buttons.wayOutActedOrRefused(m, refusedBefore, wayOutBefore), what.constData());
            if (buttons.wayOutClicks > wayOutBefore) {
                QVERIFY2(rig.shownPage() == QStringLiteral("frmBrowser"), what.constData());
                continue;
            }
        }
        if (end == End::RefusedClick)
            QVERIFY2(buttons.otherActedOrRefused(m, refusedBefore, otherBefore), what.constData());
        auto *screen = rig.page<frmMMSFinal>();
        QVERIFY2(screen, what.constData());
        if (stopped) {
            QVERIFY2(screen->form().Frame1->isVisible(), what.constData());
            QCOMPARE(screen->form().Label4->text(), frmMMSFinal::StoppedCaption);
            QCOMPARE(screen->sendList().okCount(), 0);
        } else {
            QVERIFY2(!screen->form().Frame1->isVisible(), what.constData());
            QVERIFY2(screen->sendList().okCount() == good.at(sizeIndex), what.constData());
            QCOMPARE(screen->form().Text2->text(), QString::number(good.at(sizeIndex)));
        }
    }
}

void TestMmsFillEnds::memberReadFailureSaid()
{
    // Groups chosen in a random order, one of them (or none) with members the
    // file cannot give back: a failed read is said in the program's words over
    // no list; no failure, every member of every group is listed.
    WaitEnds::Seeded run("TEXTORIA_MMSGROUPREAD_SEED", "TEXTORIA_MMSGROUPREAD_CASES", 4);
    for (int c = 0; c < run.cases; ++c) {
        MmsRig rig;
        QSqlDatabase db = rig.db.db();
        QList<int> sizes;
        QStringList names;
        QList<qint64> ids;
        const int groups = 1 + int(run.random.bounded(4));
        for (int g = 0; g < groups; ++g) {
            sizes << 1 + int(run.random.bounded(3000));
            names << QStringLiteral("Grup %1").arg(g);
            ids << groupOfNew(db, names.last(), sizes.last());
            QVERIFY(ids.last() > 0);
        }
        QList<int> chosen(groups);
        std::iota(chosen.begin(), chosen.end(), 0);
        std::shuffle(chosen.begin(), chosen.end(), run.random);
        chosen.resize(1 + qsizetype(run.random.bounded(groups)));
        // The damaged group: one of those chosen, one not chosen, or none.
        const int damaged = int(run.random.bounded(groups + 1)) - 1;
        const bool fails = damaged >= 0 && chosen.contains(damaged);
        const QByteArray what = QStringLiteral("case %1: %2 groups, %3 chosen, damaged %4 (seed %5)")
                                    .arg(c)
                                    .arg(groups)
                                    .arg(chosen.size())
                                    .arg(damaged)
                                    .arg(run.seed)
                                    .toUtf8();
        rig.nav.AttachForm(frmGrupMMS::Name);
        auto *page = rig.page<frmGrupMMS>();
        QVERIFY2(page, what.constData());
        int expected = 0;
        for (int g : chosen) {
            choose(page, names.at(g));
            expected += sizes.at(g);
        }
        page->form().Text1->setText(QStringLiteral("Grup duyurusu"));
        QTRY_VERIFY2_WITH_TIMEOUT(page->form().TreeView3->topLevelItemCount() == chosen.size(), what.constData(), 20000);
        for (int i = 0; i < chosen.size(); ++i)
            QTRY_VERIFY2_WITH_TIMEOUT(page->form().TreeView3->topLevelItem(i)->text(0).endsWith(QStringLiteral(")")),
                                      what.constData(), 20000);
        if (damaged >= 0) {
            // The group's numbers can no longer be read back (a damaged file):
            // its members' numbers raise an error when they are read.
            QVERIFY(Sql::exec(db, QStringLiteral("ALTER TABLE TelDef RENAME TO TelDef_kayit")));
            QVERIFY(Sql::exec(db, QStringLiteral("CREATE VIEW TelDef AS SELECT id, CASE WHEN id IN (SELECT kisiid "
                                                 "FROM KisiGrup WHERE grupid = %1) THEN abs(-9223372036854775807 - 1) "
                                                 "ELSE GsmNo END AS GsmNo FROM TelDef_kayit")
                                      .arg(ids.at(damaged))));
        }
        MmsRig::press(page, "TavXpButton3");
        QTRY_VERIFY2_WITH_TIMEOUT(!InputGuard::isGuarded(&rig.host), what.constData(), 20000);
        auto *screen = rig.page<frmMMSFinal>();
        QVERIFY2(screen, what.constData());
        qInfo("%s: %d listed, %d said", what.constData(), screen->sendList().okCount(), int(rig.prompt.shown.size()));
        if (fails) {
            QCOMPARE(rig.prompt.shown.size(), 1);
            QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Critical);
            QVERIFY2(rig.prompt.last()->text.startsWith(QStringLiteral("Tanımlanamıyan Hata Oluştu.")), what.constData());
            QVERIFY2(screen->form().Frame1->isVisible(), what.constData());
            QCOMPARE(screen->form().Label4->text(), frmMMSFinal::NothingFoundCaption);
            QCOMPARE(screen->sendList().okCount(), 0);
        } else {
            QVERIFY2(rig.prompt.shown.isEmpty(), what.constData());
            QVERIFY2(!screen->form().Frame1->isVisible(), what.constData());
            QCOMPARE(screen->sendList().okCount(), expected);
        }
    }
}

QTEST_MAIN(TestMmsFillEnds)
#include "tst_mmsfillends.moc"

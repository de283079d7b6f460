// The result screen's fill from groups and from chosen contacts, the groups
// page's wait for its member counts, and the records page's "Tümünü Ekle"
// (its read of every number in the list), ended every way the user can end
// them, at a random moment: "Vazgeç" on the wait box, Escape in the window, a
// click on a way out (the navigation bar's part), a click elsewhere in the
// window (which the wait refuses with a sign) and nothing at all. After each,
// nothing the user did is lost without a sign: the list is whole, or the
// overlay says it was stopped over no list, or the page asked for is shown, or
// (a stopped count) the groups page stays as it was and nothing is filled, or
// (a stopped "Tümünü Ekle") the chosen list is exactly as it was.
//
// Seeded: TEXTORIA_FILLENDS_SEED replays a run (the seed is printed when a
// case fails), TEXTORIA_FILLENDS_CASES sets how many cases it draws.

#include "controls/tavxpbutton.h"
#include "support/signwaits.h"
#include "core/db/sqlutil.h"
#include "sms/frmgrupsms.h"
#include "sms/frmkaysms.h"
#include "sms/frmsmsfinal.h"
#include "sms/membercounts.h"
#include "grouprig.h"
#include "smstestrig.h"
#include "support/contactseed.h"
#include "support/waitends.h"
#include "ui/contactlistmodel.h"

#include <QPushButton>
#include <numeric>
#include <QtTest>

using WaitEnds::End;

namespace {
enum class Wait { GroupFill, RecordsFill };
const char *waitName(Wait w)
{
    switch (w) {
    case Wait::GroupFill: return "the fill from groups";
    case Wait::RecordsFill: return "the fill from contacts";
    }
    return "?";
}
} // namespace

class TestFillEnds : public QObject
{
    Q_OBJECT
private slots:
    void endsOfTheFills();
    void endsOfTheCountWait();
    void endsOfAddAll();
};

void TestFillEnds::endsOfTheFills()
{
    WaitEnds::Seeded run("TEXTORIA_FILLENDS_SEED", "TEXTORIA_FILLENDS_CASES", 10);
    QRandomGenerator &random = run.random;
    const quint32 seed = run.seed;

    SmsRig rig;
    QSqlDatabase db = rig.db.db();
    // Groups of three sizes, the largest past what is counted at once, and a
    // repeat: "Tekrar" holds the first members of "Orta" again.
    const QList<int> sizes = {3000, 40000, 150000};
    const QStringList names = {QStringLiteral("Küçük"), QStringLiteral("Orta"), QStringLiteral("Büyük")};
    qint64 base = 5300000000;
    for (int i = 0; i < sizes.size(); ++i) {
        QVERIFY(groupOfNew(db, names.at(i), sizes.at(i), base - 5300000000) > 0);
        base += sizes.at(i);
    }
    const qint64 repeat = ContactSeed::group(db, QStringLiteral("Tekrar"));
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) SELECT k.kisiid, ? FROM KisiGrup k "
                                         "JOIN Grup g ON g.id = k.grupid WHERE g.Grup = 'Orta' LIMIT 500"),
                      {repeat}));

    WaitEnds::Buttons buttons(&rig.host, [&] {
        rig.nav.DetachForm();
        rig.nav.AttachForm(QStringLiteral("frmBrowser"));
    });

    for (int c = 0; c < run.cases; ++c) {
        const Wait wait = Wait(random.bounded(2)); // the count's wait: endsOfTheCountWait
        const int sizeIndex = int(random.bounded(sizes.size()));
        const bool withRepeat = wait == Wait::GroupFill && random.bounded(2) == 1;
        const bool personal = random.bounded(2) == 1;
        const End end = End(random.bounded(5)); // every way but the program's end
        // ms after "İleri" (a fill takes a fraction of a second), or as the box shows (-1).
        const int moment = run.moment(int(random.bounded(5, 400)));
        const bool escapeInBox = random.bounded(2) == 1; // where the focus is: the box or the window
        const QByteArray what = QStringLiteral("case %1: %2 of %3 members%4, %5 %6 (seed %7)")
                                    .arg(c)
                                    .arg(QString::fromUtf8(waitName(wait)))
                                    .arg(sizes.at(sizeIndex))
                                    .arg(withRepeat ? QStringLiteral(" and a repeat") : QString())
                                    .arg(QString::fromUtf8(WaitEnds::name(end)) + (escapeInBox ? QStringLiteral(" (keys in the box)") : QString()))
                                    .arg(WaitEnds::momentName(moment))
                                    .arg(seed)
                                    .toUtf8();
        const QString text = personal ? QStringLiteral("Merhaba [##Ad##]") : QStringLiteral("Merhaba");
        // "Tekrar" adds its 500 unless they came with "Orta" already.
        const int expected = sizes.at(sizeIndex) + (withRepeat && names.at(sizeIndex) != QStringLiteral("Orta") ? 500 : 0);

        rig.nav.DetachForm();
        QWidget *page = nullptr;
        if (wait == Wait::RecordsFill) {
            rig.nav.AttachForm(frmKaySMS::Name);
            auto *records = rig.page<frmKaySMS>();
            QVERIFY2(records, what.constData());
            // The contacts of one group's range chosen, in the list's order.
            emit records->form().TavXpButton7->Click();
            QVERIFY2(records->chosenNumbers().isEmpty(), what.constData());
            QStringList chosen;
            const qint64 first = 5300000000 + std::accumulate(sizes.begin(), sizes.begin() + sizeIndex, 0);
            for (int i = 0; i < sizes.at(sizeIndex); ++i)
                chosen << QString::number(first + i);
            rig.pages.frmKaySMS.rsKopuk = chosen;
            records->form().Text1->setText(text);
            page = records;
        } else {
            rig.nav.AttachForm(frmGrupSMS::Name);
            auto *groups = rig.page<frmGrupSMS>();
            QVERIFY2(groups, what.constData());
            choose(groups, names.at(sizeIndex));
            if (withRepeat)
                choose(groups, QStringLiteral("Tekrar"));
            groups->form().Text1->setText(text);
            page = groups;
        }
        QVERIFY2(page, what.constData());

        const int refusedBefore = InputGuard::refusedCount();
        const int wayOutBefore = buttons.wayOutClicks;
        const int otherBefore = buttons.otherClicks;
        WaitEnds::Moment m;
        WaitEnds::when(moment, &rig.host, [&] {
            WaitEnds::act(end, &rig.host, buttons.wayOut, buttons.other, m, [] {}, escapeInBox);
        });
        if (wait == Wait::RecordsFill)
            emit static_cast<frmKaySMS *>(page)->form().TavXpButton3->Click();
        else
            emit static_cast<frmGrupSMS *>(page)->form().TavXpButton3->Click();
        QTRY_VERIFY2_WITH_TIMEOUT(m.fired, what.constData(), 5000);
        QCoreApplication::processEvents();

        const QString left = WaitEnds::leftClean(m, &rig.host);
        QVERIFY2(left.isEmpty(), qPrintable(what + ": " + left));
        const bool stopped = m.during && WaitEnds::asksStop(end);
        qInfo("%s: %s%s%s", what.constData(), qPrintable(rig.shownPage()), stopped ? ", stopped" : "",
              m.guarded ? ", held" : "");
        if (end == End::WayOut) {
            QVERIFY2(buttons.wayOutActedOrRefused(m, refusedBefore, wayOutBefore), what.constData());
            // Acted on, during the wait or after it: the page asked for is shown.
            if (buttons.wayOutClicks > wayOutBefore) {
                QVERIFY2(rig.shownPage() == QStringLiteral("frmBrowser"), what.constData());
                continue;
            }
        }
        if (end == End::RefusedClick) {
            // Refused with a sign while the program waited, acted on after.
            QVERIFY2(buttons.otherActedOrRefused(m, refusedBefore, otherBefore), what.constData());
        }
        if (stopped && rig.shownPage() == frmGrupSMS::Name) {
            // The count's wait stopped (the count still going when "İleri"
            // came): the page stays with its choice, nothing filled.
            auto *groups = rig.page<frmGrupSMS>();
            QVERIFY2(groups->form().TreeView3->topLevelItemCount() == (withRepeat ? 2 : 1), what.constData());
            QVERIFY2(groups->form().Text1->text() == text, what.constData());
            continue;
        }
        auto *screen = rig.page<frmSMSfinal>();
        QVERIFY2(screen, what.constData());
        if (stopped) {
            QVERIFY2(screen->form().Frame1->isVisible(), what.constData());
            QCOMPARE(screen->form().Label4->text(), frmSMSfinal::StoppedCaption);
            QCOMPARE(screen->messageList().size(), 0);
        } else {
            // Whole: every member once, in order, with its personal text.
            QVERIFY2(!screen->form().Frame1->isVisible(), what.constData());
            const MessageList &list = screen->messageList();
            QVERIFY2(list.size() == expected, what.constData());
            QCOMPARE(screen->form().Text2->text(), QString::number(expected));
            const int probe = int(random.bounded(sizes.at(sizeIndex)));
            const qint64 first = 5300000000 + std::accumulate(sizes.begin(), sizes.begin() + sizeIndex, 0);
            QCOMPARE(list.at(probe).GsmNo, QString::number(first + probe));
            QCOMPARE(list.at(probe).Mesaj, personal ? QStringLiteral("Merhaba Kişi%1").arg(probe) : text);
        }
        // Input flows again once the wait is over.
        QTest::mouseClick(buttons.other, Qt::LeftButton);
        QVERIFY2(buttons.otherClicks > otherBefore, what.constData());
    }
}

void TestFillEnds::endsOfTheCountWait()
{
    // "İleri" while the groups are still counted (the file held elsewhere):
    // the box waits for the count with its "Vazgeç"; stopped, the page stays
    // as it was; let go, the count ends and the list is made whole.
    WaitEnds::Seeded run("TEXTORIA_COUNTENDS_SEED", "TEXTORIA_COUNTENDS_CASES", 4);
    for (int c = 0; c < run.cases; ++c) {
        const int members = MemberCounts::CountAtOnceUpTo + 1 + int(run.random.bounded(30000));
        const End end = End(run.random.bounded(5)); // every way but the program's end
        // ms after "İleri", or as the box shows (-1).
        const int moment = run.moment(int(run.random.bounded(20, 700)));
        const bool escapeInBox = run.random.bounded(2) == 1; // where the focus is: the box or the window
        const QByteArray what = QStringLiteral("case %1: %2 members, %3 %4 (seed %5)")
                                    .arg(c)
                                    .arg(members)
                                    .arg(QString::fromUtf8(WaitEnds::name(end)) + (escapeInBox ? QStringLiteral(" (keys in the box)") : QString()))
                                    .arg(WaitEnds::momentName(moment))
                                    .arg(run.seed)
                                    .toUtf8();
        SmsRig rig;
        QVERIFY2(groupOfNew(rig.db.db(), QStringLiteral("Herkes"), members) > 0, what.constData());
        FileHeld held{rig.db.db()};
        QVERIFY2(held.take(), what.constData());
        WaitEnds::Buttons buttons(&rig.host, [&] {
            rig.nav.DetachForm();
            rig.nav.AttachForm(QStringLiteral("frmBrowser"));
        });
        rig.nav.AttachForm(frmGrupSMS::Name);
        auto *page = rig.page<frmGrupSMS>();
        QVERIFY2(page, what.constData());
        choose(page, QStringLiteral("Herkes"));
        page->form().Text1->setText(QStringLiteral("Merhaba"));

        const int refusedBefore = InputGuard::refusedCount();
        WaitEnds::Moment m;
        WaitEnds::when(moment, &rig.host, [&] {
            WaitEnds::act(end, &rig.host, buttons.wayOut, buttons.other, m, [] {}, escapeInBox);
            held.release(); // the count goes on from here
        });
        emit page->form().TavXpButton3->Click();
        QTRY_VERIFY2_WITH_TIMEOUT(m.fired, what.constData(), 5000);
        QCoreApplication::processEvents();
        QVERIFY2(m.during, what.constData()); // the file was held until the moment
        QVERIFY2(m.offersStop, what.constData());
        const bool stopped = WaitEnds::asksStop(end);
        qInfo("%s: %s%s", what.constData(), qPrintable(rig.shownPage()), stopped ? ", stopped" : "");
        QVERIFY2(!InputGuard::isGuarded(&rig.host), what.constData());
        QVERIFY2(!frmBekle::shared() || !frmBekle::shared()->isVisible(), what.constData());
        if (end == End::WayOut) {
            QVERIFY2(rig.shownPage() == QStringLiteral("frmBrowser"), what.constData());
            continue;
        }
        if (end == End::RefusedClick)
            QVERIFY2(InputGuard::refusedCount() == refusedBefore + 1 && buttons.otherClicks == 0, what.constData());
        if (stopped) {
            QCOMPARE(rig.shownPage(), frmGrupSMS::Name);
            QCOMPARE(page->form().TreeView3->topLevelItemCount(), 1);
            // Asked again once the count is in: the list is made.
            QTRY_VERIFY2_WITH_TIMEOUT(page->form().TreeView1->topLevelItem(0)->text(0).endsWith(
                                          QStringLiteral("(%1)").arg(members)),
                                      what.constData(), 20000);
            emit page->form().TavXpButton3->Click();
        }
        auto *screen = rig.page<frmSMSfinal>();
        QVERIFY2(screen, what.constData());
        QCOMPARE(screen->messageList().size(), members);
        QCOMPARE(rig.state.ProgressTotal, members);
    }
}

void TestFillEnds::endsOfAddAll()
{
    // "Tümünü Ekle" of a long list: the box counts the numbers read with its
    // "Vazgeç". Stopped, the chosen list is exactly as it was and the page
    // says so; let go, every number of the list is chosen, in the list's order.
    WaitEnds::Seeded run("TEXTORIA_ADDALLENDS_SEED", "TEXTORIA_ADDALLENDS_CASES", 6);
    for (int c = 0; c < run.cases; ++c) {
        const int contacts = 20000 + int(run.random.bounded(40000));
        const int chosenBefore = int(run.random.bounded(4));
        const End end = End(run.random.bounded(5)); // every way but the program's end
        // ms after the press (the read takes a fraction of a second), or as the box shows (-1).
        const int moment = run.moment(int(run.random.bounded(1, 80)));
        const bool escapeInBox = run.random.bounded(2) == 1;
        const QByteArray what = QStringLiteral("case %1: %2 contacts, %3 chosen before, %4 %5 (seed %6)")
                                    .arg(c)
                                    .arg(contacts)
                                    .arg(chosenBefore)
                                    .arg(QString::fromUtf8(WaitEnds::name(end)) + (escapeInBox ? QStringLiteral(" (keys in the box)") : QString()))
                                    .arg(WaitEnds::momentName(moment))
                                    .arg(run.seed)
                                    .toUtf8();
        SmsRig rig;
        ContactSeed::many(rig.db.db(), contacts);
        QStringList before;
        for (int i = 0; i < chosenBefore; ++i)
            before << QString::number(5440000000 + run.random.bounded(9999999));
        rig.pages.frmKaySMS.rsKopuk = before;
        WaitEnds::Buttons buttons(&rig.host, [&] {
            rig.nav.DetachForm();
            rig.nav.AttachForm(QStringLiteral("frmBrowser"));
        });
        rig.nav.AttachForm(frmKaySMS::Name);
        auto *page = rig.page<frmKaySMS>();
        QVERIFY2(page, what.constData());
        QVERIFY2(page->chosenNumbers() == before, what.constData());
        const auto all = Sql::rows(rig.db.db(), QStringLiteral("SELECT GsmNo FROM TelDef ORDER BY Ad COLLATE TR, id"));
        QVERIFY2(all && all->size() == contacts, what.constData());
        QStringList every;
        for (const Sql::Row &r : *all)
            every << r.at(0).toString();

        const int refusedBefore = InputGuard::refusedCount();
        rig.prompt.clear();
        WaitEnds::Moment m;
        WaitEnds::when(moment, &rig.host, [&] {
            WaitEnds::act(end, &rig.host, buttons.wayOut, buttons.other, m, [] {}, escapeInBox);
        });
        emit page->form().TavXpButton6->Click();
        QTRY_VERIFY2_WITH_TIMEOUT(m.fired, what.constData(), 5000);
        QCoreApplication::processEvents();
        const QString left = WaitEnds::leftClean(m, &rig.host);
        QVERIFY2(left.isEmpty(), qPrintable(what + ": " + left));
        const bool stopped = m.during && WaitEnds::asksStop(end);
        qInfo("%s: %s%s", what.constData(), qPrintable(rig.shownPage()), stopped ? ", stopped" : "");
        if (end == End::WayOut) {
            // The page asked for is shown, and the records page left as any
            // page is (its chosen list goes with it): nothing read after it
            // is added to a page no longer there.
            QVERIFY2(rig.shownPage() == QStringLiteral("frmBrowser"), what.constData());
            QVERIFY2(rig.pages.frmKaySMS.rsKopuk.isEmpty(), what.constData());
            continue;
        }
        if (end == End::RefusedClick)
            QVERIFY2(buttons.otherActedOrRefused(m, refusedBefore, 0), what.constData());
        QCOMPARE(rig.shownPage(), frmKaySMS::Name);
        if (stopped) {
            QVERIFY2(page->chosenNumbers() == before, what.constData());
            QVERIFY2(rig.prompt.texts().contains(frmKaySMS::AddAllStoppedText), what.constData());
        } else {
            QVERIFY2(page->chosenNumbers() == every, what.constData());
            QVERIFY2(rig.prompt.shown.isEmpty(), what.constData());
        }
    }
}

QTEST_MAIN(TestFillEnds)
#include "tst_groupfillends.moc"

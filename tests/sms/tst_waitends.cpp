// A long wait on a sending page ended every way the user can end it, at a
// random moment: "Vazgeç" on the wait box, Escape in the window, a click on a
// way out (the navigation bar's part), a click elsewhere in the window (which
// the wait refuses with a sign) and nothing at all. After each, nothing the
// user did is lost without a sign and the page is sound: the list whole, or
// the overlay saying it was stopped, or the page asked for shown.
//
// Seeded: TEXTORIA_WAITENDS_SEED replays a run (the seed is printed when a
// case fails), TEXTORIA_WAITENDS_CASES sets how many cases it draws.

#include "controls/tavxpbutton.h"
#include "sms/frmdosyasms.h"
#include "sms/frmsmsfinal.h"
#include "smstestrig.h"
#include "ui/inputguard.h"
#include "ui/waitbox.h"
#include "support/waitends.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {
using WaitEnds::End;

bool writeLines(const QString &path, int lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes;
    for (int i = 0; i < lines; ++i)
        bytes += QByteArray::number(5320000000LL + i) + ";Sayın müşterimiz, siparişiniz " + QByteArray::number(i)
                 + " yola çıktı.\r\n";
    return f.write(bytes) == bytes.size();
}
} // namespace

class TestWaitEnds : public QObject
{
    Q_OBJECT
private slots:
    void endsOfTheFileWait();
};

void TestWaitEnds::endsOfTheFileWait()
{
    WaitEnds::Seeded run("TEXTORIA_WAITENDS_SEED", "TEXTORIA_WAITENDS_CASES", 10);
    QRandomGenerator &random = run.random;

    QTemporaryDir dir;
    const QList<int> sizes = {20000, 80000, 200000};
    QStringList files;
    for (int size : sizes) {
        files << dir.filePath(QStringLiteral("liste%1.txt").arg(size));
        QVERIFY(writeLines(files.constLast(), size));
    }

    SmsRig rig;
    // A way out, as the navigation bar is one, and a button that is none.
    WaitEnds::Buttons buttons(&rig.host, [&] {
        rig.nav.DetachForm();
        rig.nav.AttachForm(QStringLiteral("frmBrowser"));
    });

    for (int c = 0; c < run.cases; ++c) {
        const int sizeIndex = int(random.bounded(sizes.size()));
        const End end = End(random.bounded(5));
        const int moment = int(random.bounded(700)); // ms after "İleri"
        const QByteArray what = QStringLiteral("case %1: %2 lines, %3 after %4 ms (seed %5)")
                                    .arg(c)
                                    .arg(sizes.at(sizeIndex))
                                    .arg(QString::fromUtf8(WaitEnds::name(end)))
                                    .arg(moment)
                                    .arg(run.seed)
                                    .toUtf8();

        rig.nav.DetachForm();
        rig.nav.AttachForm(QStringLiteral("frmDosyaSMS"));
        auto *page = rig.page<frmDosyaSMS>();
        QVERIFY2(page, what.constData());
        page->form().Text1->setText(files.at(sizeIndex));
        page->form().Option2->setChecked(true);
        page->form().Combo3->setCurrentIndex(0); // ";"

        const int refusedBefore = InputGuard::refusedCount();
        const int wayOutBefore = buttons.wayOutClicks;
        const int otherBefore = buttons.otherClicks;
        WaitEnds::Moment m; // whether the ending came while the wait box was up, or the window was held
        QTimer::singleShot(moment, &rig.host,
                           [&] { WaitEnds::act(end, &rig.host, buttons.wayOut, buttons.other, m, [] {}); });
        emit page->form().TavXpButton3->Click();
        QTRY_VERIFY2_WITH_TIMEOUT(m.fired, what.constData(), 5000);
        QCoreApplication::processEvents();

        const QString left = WaitEnds::leftClean(m, &rig.host);
        QVERIFY2(left.isEmpty(), qPrintable(what + ": " + left));
        const bool stopped = m.during && WaitEnds::asksStop(end);
        if (end == End::WayOut) {
            // Acted on, during the wait or after it: the page asked for is
            // shown. Refused with a sign only in the last turn of the fill,
            // once the list is made and the screen is being put back.
            QVERIFY2(buttons.wayOutActedOrRefused(m, refusedBefore, wayOutBefore), what.constData());
            if (buttons.wayOutClicks > wayOutBefore) {
                QVERIFY2(rig.shownPage() == QStringLiteral("frmBrowser"), what.constData());
                continue;
            }
        }
        if (end == End::RefusedClick) {
            // Refused with a sign while the program waited, acted on after.
            QVERIFY2(buttons.otherActedOrRefused(m, refusedBefore, otherBefore), what.constData());
        }
        auto *screen = rig.page<frmSMSfinal>();
        QVERIFY2(screen, what.constData());
        if (stopped) {
            QVERIFY2(screen->form().Frame1->isVisible(), what.constData());
            QCOMPARE(screen->form().Label4->text(), frmSMSfinal::StoppedCaption);
            QCOMPARE(screen->messageList().size(), 0);
        } else {
            QVERIFY2(!screen->form().Frame1->isVisible(), what.constData());
            QVERIFY2(screen->messageList().size() == sizes.at(sizeIndex), what.constData());
            QCOMPARE(screen->form().Text2->text(), QString::number(sizes.at(sizeIndex)));
        }
        // Input flows again once the wait is over.
        QTest::mouseClick(buttons.other, Qt::LeftButton);
        QVERIFY2(buttons.otherClicks > otherBefore, what.constData());
    }
}

QTEST_MAIN(TestWaitEnds)
#include "tst_waitends.moc"

// A long wait on a sending page ended every way the user can end it, at a
// random moment: "Vazgeç" on the wait box, Escape in the window, a click on a
// way out (the navigation bar's part), a click elsewhere in the window (which
// the wait refuses with a sign) and nothing at all. After each, nothing the
// user did is lost without a sign and the page is sound: the list whole, or
// the overlay saying it was stopped, or the page asked for shown.
//
// A press on the way out as the wait ends, its release a moment later as a
// real mouse gives it: the page asked for is shown when the press came while
// the reading could still be stopped, and the click is refused with a sign
// when it came in the fill's last turn; never lost without either.
//
// Seeded: TEXTORIA_WAITENDS_SEED replays a run (the seed is printed when a
// case fails), TEXTORIA_WAITENDS_CASES sets how many cases it draws.

#include "controls/tavxpbutton.h"
#include "support/signwaits.h"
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

// A file of each size in `dir`.
QStringList writeFiles(const QTemporaryDir &dir, const QList<int> &sizes)
{
    QStringList files;
    for (int size : sizes) {
        files << dir.filePath(QStringLiteral("liste%1.txt").arg(size));
        if (!writeLines(files.constLast(), size))
            return {};
    }
    return files;
}

// The file page shown anew, `file` chosen as lines of number;message.
frmDosyaSMS *fileChosen(SmsRig &rig, const QString &file)
{
    rig.nav.DetachForm();
    rig.nav.AttachForm(QStringLiteral("frmDosyaSMS"));
    auto *page = rig.page<frmDosyaSMS>();
    if (page) {
        page->form().Text1->setText(file);
        page->form().Option2->setChecked(true);
        page->form().Combo3->setCurrentIndex(0); // ";"
    }
    return page;
}

// Where a press on the way out lands as the wait ends: in the reading's wait
// as its box goes (the last look at input of a wait the user may stop), or in
// the fill's last turn, as its overlay goes (the list made, the screen put
// back: nothing left to stop).
enum class PressAt { WaitBoxGoes, FillsLastTurn };

// Presses `wayOut` at `at`, in the turn of the event loop right after it; the
// release comes `heldMs` later, or (held longer) as the fill's overlay goes,
// whichever comes first.
class PressAsTheWaitEnds : public QObject
{
public:
    PressAsTheWaitEnds(QWidget *wayOut, PressAt at, int heldMs) : m_wayOut(wayOut), m_at(at), m_heldMs(heldMs)
    {
        qApp->installEventFilter(this);
    }
    ~PressAsTheWaitEnds() override { qApp->removeEventFilter(this); }
    bool pressed = false;
    bool released = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Hide)
            return false;
        const bool box = qobject_cast<frmBekle *>(watched) != nullptr;
        const bool overlay = watched->objectName() == QLatin1String("Frame1") && watched->parent()
                             && qobject_cast<frmSMSfinal *>(watched->parent());
        if (!pressed && ((m_at == PressAt::WaitBoxGoes && box) || (m_at == PressAt::FillsLastTurn && overlay))) {
            pressed = true;
            QMetaObject::invokeMethod(this, [this] { press(); }, Qt::QueuedConnection);
        } else if (pressed && overlay) {
            QMetaObject::invokeMethod(this, [this] { release(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void press()
    {
        QTest::mousePress(m_wayOut, Qt::LeftButton);
        QTimer::singleShot(m_heldMs, this, [this] { release(); });
    }
    void release()
    {
        if (std::exchange(released, true))
            return;
        QTest::mouseRelease(m_wayOut, Qt::LeftButton);
    }

    QWidget *m_wayOut;
    PressAt m_at;
    int m_heldMs;
};
} // namespace

class TestWaitEnds : public QObject
{
    Q_OBJECT
private slots:
    void endsOfTheFileWait();
    void wayOutPressAsTheWaitEnds();
};

void TestWaitEnds::endsOfTheFileWait()
{
    WaitEnds::Seeded run("TEXTORIA_WAITENDS_SEED", "TEXTORIA_WAITENDS_CASES", 10);
    QRandomGenerator &random = run.random;

    QTemporaryDir dir;
    const QList<int> sizes = {20000, 80000, 200000};
    const QStringList files = writeFiles(dir, sizes);
    QVERIFY(!files.isEmpty());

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

        auto *page = fileChosen(rig, files.at(sizeIndex));
        QVERIFY2(page, what.constData());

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

void TestWaitEnds::wayOutPressAsTheWaitEnds()
{
    WaitEnds::Seeded run("TEXTORIA_WAITENDS_SEED", "TEXTORIA_WAITENDS_CASES", 10);
    QRandomGenerator &random = run.random;

    QTemporaryDir dir;
    const QList<int> sizes = {20000, 80000};
    const QStringList files = writeFiles(dir, sizes);
    QVERIFY(!files.isEmpty());

    SmsRig rig;
    WaitEnds::Buttons buttons(&rig.host, [&] {
        rig.nav.DetachForm();
        rig.nav.AttachForm(QStringLiteral("frmBrowser"));
    });

    for (int c = 0; c < run.cases; ++c) {
        const int sizeIndex = int(random.bounded(sizes.size()));
        const PressAt at = PressAt(random.bounded(2));
        const int heldMs = 1 + int(random.bounded(300));
        const QByteArray what = QStringLiteral("case %1: %2 lines, pressed %3, held %4 ms (seed %5)")
                                    .arg(c)
                                    .arg(sizes.at(sizeIndex))
                                    .arg(at == PressAt::WaitBoxGoes ? QStringLiteral("as the wait box goes")
                                                                    : QStringLiteral("in the fill's last turn"))
                                    .arg(heldMs)
                                    .arg(run.seed)
                                    .toUtf8();

        auto *page = fileChosen(rig, files.at(sizeIndex));
        QVERIFY2(page, what.constData());

        const int refusedBefore = InputGuard::refusedCount();
        const int wayOutBefore = buttons.wayOutClicks;
        {
            PressAsTheWaitEnds user(buttons.wayOut, at, heldMs);
            emit page->form().TavXpButton3->Click();
            QTRY_VERIFY2_WITH_TIMEOUT(user.released, what.constData(), 5000);
            QTRY_VERIFY2_WITH_TIMEOUT(QGuiApplication::mouseButtons() == Qt::NoButton, what.constData(), 1000);
            QTest::qWait(20);
        }
        const QString left = WaitEnds::leftClean(WaitEnds::Moment{}, &rig.host);
        QVERIFY2(left.isEmpty(), qPrintable(what + ": " + left));
        const QByteArray counts = what
                                  + QStringLiteral(": %1 clicks acted on, %2 refused")
                                        .arg(buttons.wayOutClicks - wayOutBefore)
                                        .arg(InputGuard::refusedCount() - refusedBefore)
                                        .toUtf8();
        if (at == PressAt::WaitBoxGoes) {
            // The press reached the way out while the reading could still be
            // stopped: its release goes there too, and so does the user.
            QVERIFY2(buttons.wayOutClicks == wayOutBefore + 1, counts.constData());
            QVERIFY2(InputGuard::refusedCount() == refusedBefore, counts.constData());
            QVERIFY2(rig.shownPage() == QStringLiteral("frmBrowser"), what.constData());
        } else {
            // Nothing left to stop: refused with a sign, the list whole.
            QVERIFY2(buttons.wayOutClicks == wayOutBefore, counts.constData());
            QVERIFY2(InputGuard::refusedCount() == refusedBefore + 1, counts.constData());
            auto *screen = rig.page<frmSMSfinal>();
            QVERIFY2(screen, what.constData());
            QVERIFY2(screen->messageList().size() == sizes.at(sizeIndex), what.constData());
        }
    }
}

QTEST_MAIN(TestWaitEnds)
#include "tst_waitends.moc"

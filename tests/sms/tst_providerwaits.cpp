// The sending pages' waits on the provider ended every way the user can end
// them, at a random moment, against a provider that answers at once, slowly,
// never (past the transport's time-out) or with an error page: the account
// step of "Hızlı SMS", its send, and the result screen's send of a short or a
// long list (whose package is built before the request leaves).
//
// After each case, checked against a model:
// - what the provider received: one send request at most, none when the wait
//   was stopped while the package was built;
// - what GidenMesaj holds: a row for every send the provider may have taken,
//   never for one that did not leave; no send trace left unsettled;
// - what the user is told: "İşlem durduruldu." for a stop, "gönderilmiş
//   olabilir" for a send of unknown outcome, never "gönderilmedi" for a
//   request the provider received;
// - every input acted on or refused with a sign, and the page usable after
//   (a stopped account step runs again on the next activation).
//
// Seeded: TEXTORIA_PROVIDERWAITS_SEED replays a run (the seed is printed when a
// case fails), TEXTORIA_PROVIDERWAITS_CASES sets how many cases it draws.
#include "ui/messagetextbox.h"
#include "support/signwaits.h"
#include "controls/tavxpbutton.h"
#include "core/db/sqlutil.h"
#include "sms/frmsmsfinal.h"
#include "sms/frmsmssend.h"
#include "smstestrig.h"
#include "support/providerpace.h"
#include "support/seededcases.h"
#include "support/waitending.h"
#include "ui/windowlife.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QtTest>

namespace {
enum class Wait { Account, QuickSend, ListSend };

const char *waitName(Wait w)
{
    switch (w) {
    case Wait::Account: return "the account step";
    case Wait::QuickSend: return "the quick send";
    case Wait::ListSend: return "the result screen's send";
    }
    return "?";
}
constexpr int SlowMs = 500;

int sendRequests(const SmsRig &rig)
{
    return rig.requests(1) + rig.requests(41);
}

QList<Sql::Row> logRows(SmsRig &rig)
{
    return Sql::rows(rig.db.db(), QStringLiteral("SELECT msgid FROM GidenMesaj")).value_or(QList<Sql::Row>{});
}

} // namespace

class TestProviderWaits : public QObject
{
    Q_OBJECT
private slots:
    void endsOfProviderWaits();
};

void TestProviderWaits::endsOfProviderWaits()
{
    SeededCases run("TEXTORIA_PROVIDERWAITS_SEED", "TEXTORIA_PROVIDERWAITS_CASES", 16);
    QRandomGenerator &random = run.random;

    SmsRig rig;
    // Credit for the longest list: the provider takes every send it gets.
    ProviderSimulator::GatewayAccount account = *rig.sim.gatewayAccount(QStringLiteral("demo-DEMO01"));
    account.credit = 100000000;
    rig.sim.setGatewayAccount(account);
    WaitEnding ending(rig.host, [&rig] {
        rig.nav.DetachForm();
        rig.nav.AttachForm(QStringLiteral("frmBrowser"));
    });

    for (int c = 0; c < run.cases; ++c) {
        const auto wait = Wait(random.bounded(3));
        const auto provider = ProviderPace(random.bounded(ProviderPaces));
        const auto end = WaitEnd(random.bounded(5));
        const int listSize = wait == Wait::ListSend && random.bounded(2) ? 60000 : 1 + int(random.bounded(40));
        const int moment = int(random.bounded(SlowMs - 100)); // ms after the click
        const QByteArray what = QStringLiteral("case %1: %2 of %3, provider %4, %5 after %6 ms (seed %7)")
                                    .arg(c)
                                    .arg(QString::fromUtf8(waitName(wait)))
                                    .arg(listSize)
                                    .arg(QString::fromUtf8(providerPaceName(provider)), QString::fromUtf8(waitEndName(end)))
                                    .arg(moment)
                                    .arg(run.seed)
                                    .toUtf8();

        QVERIFY2(Sql::exec(rig.db.db(), QStringLiteral("DELETE FROM GidenMesaj")), what.constData());
        rig.sim.clearSwitches();
        rig.prompt.clear();
        rig.nav.DetachForm();

        // The page comes up with its account step done (but for the step's own case).
        frmSMSSend *quick = nullptr;
        frmSMSfinal *screen = nullptr;
        if (wait == Wait::QuickSend) {
            rig.nav.AttachForm(QStringLiteral("frmSMSSend"));
            quick = rig.page<frmSMSSend>();
            QVERIFY2(quick && quick->form().Combo1->count() > 0, what.constData());
            for (int i = 0; i < listSize; ++i)
                quick->form().List1->addItem(QString::number(5320000000LL + i));
            quick->form().Text2->setText(QStringLiteral("Kampanya başladı"));
        } else if (wait == Wait::ListSend) {
            screen = frmSMSfinal::attachNew(rig.ctx);
            QVERIFY2(screen, what.constData());
            screen->beginFill(QStringLiteral("Dosyadan SMS Gönder"));
            for (int i = 0; i < listSize; ++i)
                screen->addToSMS(QString::number(5320000000LL + i), QStringLiteral("Kampanya başladı"));
            screen->endFill(0);
            QVERIFY2(screen->form().Combo1->count() > 0, what.constData());
            // Enough credit for the long list.
            screen->form().Text1->setText(QString::number(10 * listSize));
        }
        rig.useProvider(rig.sim.baseUrl(), timeoutFor(provider));
        setPace(rig.sim, provider, SlowMs);
        const int sendsBefore = sendRequests(rig);
        const int accountBefore = rig.requests(4);
        const int refusedBefore = InputGuard::refusedCount();
        const int wayOutBefore = ending.wayOutClicks;
        const int otherBefore = ending.otherClicks;
        WaitEnding::Seen seen;
        ending.endAfter(moment, end, seen);
        // The click arrives as an event of the window, as a user's does: the
        // page's frame is known to the application while it runs.
        bool returned = false;
        QWidget *target = wait == Wait::QuickSend ? static_cast<QWidget *>(quick->form().TavXpButton3)
                          : wait == Wait::ListSend ? static_cast<QWidget *>(screen->form().TavXpButton2)
                                                   : &rig.host;
        QMetaObject::invokeMethod(
            target,
            [&, target] {
                switch (wait) {
                case Wait::Account: rig.nav.AttachForm(QStringLiteral("frmSMSSend")); break;
                case Wait::QuickSend:
                case Wait::ListSend: emit static_cast<TavXpButton *>(target)->Click(); break;
                }
                returned = true;
            },
            Qt::QueuedConnection);
        QTRY_VERIFY2_WITH_TIMEOUT(seen.fired && returned, what.constData(), 10000);
        QCoreApplication::processEvents();

        // The wait is over: nothing held, no box left up.
        QVERIFY2(!InputGuard::isGuarded(&rig.host), what.constData());
        QVERIFY2(!frmBekle::shared() || !frmBekle::shared()->isVisible(), what.constData());
        const bool stopped = WaitEnding::stopped(end, seen);
        const QStringList told = rig.prompt.texts();
        const QString said = told.join(u'\n');

        // A way out is acted on, but while the page holds its window for a
        // step that cannot be stopped (writing the send's trace), where it
        // is refused with a sign.
        const bool wayOutRefused = end == WaitEnd::WayOut && seen.guarded && !seen.stoppable;
        if (end == WaitEnd::WayOut && !wayOutRefused) {
            QCOMPARE(ending.wayOutClicks, wayOutBefore + 1);
            QVERIFY2(rig.shownPage() == QStringLiteral("frmBrowser"), what.constData());
        }
        if (wayOutRefused) {
            QCOMPARE(ending.wayOutClicks, wayOutBefore);
            QVERIFY2(InputGuard::refusedCount() > refusedBefore, what.constData());
        }
        if (end == WaitEnd::RefusedClick) {
            QVERIFY2(seen.guarded ? InputGuard::refusedCount() > refusedBefore && ending.otherClicks == otherBefore
                                 : ending.otherClicks == otherBefore + 1,
                     what.constData());
        }

        if (wait == Wait::Account) {
            // One request; one cut off by a stop may not have reached the provider.
            const int asked = rig.requests(4) - accountBefore;
            QVERIFY2(stopped ? asked <= 1 : asked == 1, what.constData());
            if (end == WaitEnd::WayOut && !wayOutRefused)
                continue;
            auto *page = rig.page<frmSMSSend>();
            QVERIFY2(page, what.constData());
            const bool answered = answers(provider);
            if (stopped) {
                // Nothing changed, and the page says the step was stopped.
                QCOMPARE(page->form().Combo1->count(), 0);
                QVERIFY2(page->form().lblNet->isVisible(), what.constData());
                QVERIFY2(page->form().lblNet->text().startsWith(QStringLiteral("İşlem durduruldu.")), what.constData());
            } else if (answered) {
                QVERIFY2(page->form().Combo1->count() > 0, what.constData());
            } else {
                QCOMPARE(page->form().Combo1->count(), 0);
                QVERIFY2(page->form().lblNet->isVisible()
                             && !page->form().lblNet->text().startsWith(QStringLiteral("İşlem durduruldu.")),
                         what.constData());
            }
            // A later step runs again and gets through.
            if (page->form().Combo1->count() == 0) {
                rig.sim.clearSwitches();
                page->activate();
                QVERIFY2(page->form().Combo1->count() > 0, what.constData());
                QVERIFY2(!page->form().lblNet->isVisible(), what.constData());
            }
            continue;
        }

        // A send: the model of what the provider got, what is kept and what is said.
        const int sends = sendRequests(rig) - sendsBefore;
        const auto rows = logRows(rig);
        QVERIFY2(sends <= 1, what.constData()); // never sent twice
        QCOMPARE(Sql::rows(rig.db.db(), QStringLiteral("SELECT * FROM SendTrace"))->size(), 0);
        if (sends == 1) {
            // The provider got it: never said not sent, and its row is kept.
            QVERIFY2(rows.size() == 1, what.constData());
            QVERIFY2(!said.contains(QStringLiteral("Mesajlar gönderilmedi.")), qPrintable(said));
        }
        if (rows.size() == 1 && rows.first().at(0).toString().isEmpty())
            QVERIFY2(said.contains(QStringLiteral("gönderilmiş olabilir")), qPrintable(said));
        if (stopped && seen.step == QStringLiteral("Mesaj paketi oluşturuluyor...")) {
            // Stopped before the request left: nothing went, nothing is kept.
            QCOMPARE(sends, 0);
            QCOMPARE(rows.size(), 0);
        }
        if (!stopped && sends == 1 && answers(provider)) {
            QVERIFY2(!rows.first().at(0).toString().isEmpty(), what.constData());
            QVERIFY2(said.contains(QStringLiteral("Başarı İle Gönderildi")), qPrintable(said));
        }
        // A stop is said as such, unless the answer was in before it (then the
        // answer stands: the send was taken and is said so).
        const bool takenFirst = rows.size() == 1 && !rows.first().at(0).toString().isEmpty()
                                && said.contains(QStringLiteral("Başarı İle Gönderildi"));
        if (stopped && end != WaitEnd::WayOut)
            QVERIFY2(said.contains(QStringLiteral("İşlem durduruldu.")) || takenFirst, qPrintable(said));
        // Input flows again once the wait is over.
        QTest::mouseClick(ending.other, Qt::LeftButton);
        QVERIFY2(ending.otherClicks > otherBefore, what.constData());
    }
}

int main(int argc, char **argv)
{
    // As the program runs: a page is never deleted under its own running frame.
    FramedApplication app(argc, argv);
    TestProviderWaits test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_providerwaits.moc"

// The login dialog's check with the gateway ended every way the user can end
// it, at a random moment, against a provider that answers at once, slowly,
// never (past the transport's time-out) or with an error page, with and
// without "remember me". The model, after each case:
// - a stopped check stores nothing, leaves the dialog open with what was
//   typed and both buttons on, and says "İşlem durduruldu. Giriş yapılmadı.";
// - an answered one that was not stopped logs in (stored, the dialog
//   accepted); one that came to nothing says why, never that it was stopped;
// - the gateway is asked once at most, never again on its own;
// - every input is acted on or refused with a sign, no box is left up, and a
//   later "Tamam" still logs in.
//
// Seeded: TEXTORIA_LOGINWAIT_SEED replays a run (the seed is printed when a
// case fails), TEXTORIA_LOGINWAIT_CASES sets how many cases it draws.
#include "controls/tavxpbutton.h"
#include "support/signwaits.h"
#include "core/platform/secretstore.h"
#include "shell/logindialog.h"
#include "shell/loginflow.h"
#include "shellfixture.h"
#include "support/providerpace.h"
#include "support/seededcases.h"
#include "support/waitending.h"
#include "ui/windowlife.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QtTest>

#include <array>

namespace {
constexpr int SlowMs = 600; // past the moment the wait box comes

int gatewayRequests(const ProviderSimulator &sim)
{
    int n = 0;
    for (const ProviderSimulator::LogEntry &entry : sim.log())
        n += entry.service == u"gateway" ? 1 : 0;
    return n;
}
} // namespace

class TestLoginWait : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(f.start()); }
    void cleanup() { f.finish(); }
    void endsOfTheLoginCheck();

private:
    ShellFixture f;
};

void TestLoginWait::endsOfTheLoginCheck()
{
    SeededCases run("TEXTORIA_LOGINWAIT_SEED", "TEXTORIA_LOGINWAIT_CASES", 12);
    const QString stopped = QStringLiteral("İşlem durduruldu. Giriş yapılmadı.");
    QCOMPARE(LoginFlow::stoppedText(), stopped);
    for (int c = 0; c < run.cases; ++c) {
        const auto provider = ProviderPace(run.random.bounded(ProviderPaces));
        // Every way but the navigation bar, which the login dialog has not.
        const auto end = std::array{WaitEnd::Stop, WaitEnd::Escape, WaitEnd::RefusedClick,
                                    WaitEnd::None}[run.random.bounded(4)];
        const bool remember = run.random.bounded(2);
        const int moment = 1 + int(run.random.bounded(SlowMs + 100));
        const QByteArray what = QStringLiteral("case %1: provider %2, %3 after %4 ms, remember %5 (seed %6)")
                                    .arg(c)
                                    .arg(QString::fromUtf8(providerPaceName(provider)), QString::fromUtf8(waitEndName(end)))
                                    .arg(moment)
                                    .arg(remember)
                                    .arg(run.seed)
                                    .toUtf8();

        QVERIFY2(f.fresh(), what.constData());
        f.state.VantrelCompany = QStringLiteral("DEMO01");
        f.useProvider(f.sim.baseUrl(), timeoutFor(provider));
        frmFirstSettings dialog(f.ctx);
        dialog.show();
        QVERIFY2(QTest::qWaitForWindowExposed(&dialog), what.constData());
        auto *user = dialog.findChild<QLineEdit *>(QStringLiteral("Text1"));
        auto *password = dialog.findChild<QLineEdit *>(QStringLiteral("Text2"));
        auto *company = dialog.findChild<QLineEdit *>(QStringLiteral("Text3"));
        auto *ok = dialog.findChild<TavXpButton *>(QStringLiteral("TavXpButton1"));
        auto *cancel = dialog.findChild<TavXpButton *>(QStringLiteral("TavXpButton2"));
        QVERIFY2(user && password && company && ok && cancel, what.constData());
        user->setText(QStringLiteral("demo"));
        password->setText(QStringLiteral("demo123"));
        company->setText(QStringLiteral("DEMO01"));
        dialog.findChild<QCheckBox *>(QStringLiteral("Check1"))->setChecked(remember);

        setPace(f.sim, provider, SlowMs);
        f.sim.clearLog();
        WaitEnding ending(dialog, [] {});
        const int refusedBefore = InputGuard::refusedCount();
        WaitEnding::Seen seen;
        ending.endAfter(moment, end, seen);
        bool returned = false;
        // As a user's click comes: an event of the dialog.
        QMetaObject::invokeMethod(
            &dialog,
            [&] {
                dialog.TavXpButton1_Click();
                returned = true;
            },
            Qt::QueuedConnection);
        QTRY_VERIFY2_WITH_TIMEOUT(seen.fired && returned, what.constData(), 10000);
        QCoreApplication::processEvents();

        QVERIFY2(!InputGuard::isGuarded(&dialog), what.constData());
        QVERIFY2(!frmBekle::shared() || !frmBekle::shared()->isVisible(), what.constData());
        const bool wasStopped = WaitEnding::stopped(end, seen);
        const QString said = f.prompt.texts().join(u'\n');
        const bool stored = !f.secrets->read(SecretStore::gatewayKey()).isEmpty();
        const int asked = gatewayRequests(f.sim);
        // Escape after the check is the dialog's own "Vazgeç".
        const bool escapedAfter = end == WaitEnd::Escape && !seen.stoppable;
        if (end == WaitEnd::RefusedClick) {
            QVERIFY2(seen.guarded ? InputGuard::refusedCount() > refusedBefore && ending.otherClicks == 0
                                  : ending.otherClicks == 1,
                     what.constData());
        }
        const bool answered = answers(provider);
        if (wasStopped) {
            QVERIFY2(asked <= 1, what.constData());
            QVERIFY2(!stored, what.constData());
            QVERIFY2(said.contains(stopped), qPrintable(said));
            QVERIFY2(dialog.isVisible(), what.constData());
            QVERIFY2(ok->isEnabled() && cancel->isEnabled(), what.constData());
            QCOMPARE(user->text(), QStringLiteral("demo"));
            QCOMPARE(password->text(), QStringLiteral("demo123"));
            QCOMPARE(company->text(), QStringLiteral("DEMO01"));
        } else if (answered) {
            QCOMPARE(asked, 1);
            QVERIFY2(stored, what.constData());
            QVERIFY2(!said.contains(QStringLiteral("durduruldu")), qPrintable(said));
            QVERIFY2(!dialog.isVisible(), what.constData());
            if (!escapedAfter)
                QCOMPARE(dialog.result(), int(QDialog::Accepted));
        } else {
            QCOMPARE(asked, 1);
            QVERIFY2(!stored, what.constData());
            QVERIFY2(!said.isEmpty() && !said.contains(QStringLiteral("durduruldu")), qPrintable(said));
            QVERIFY2(dialog.isVisible() != escapedAfter, what.constData());
        }

        // Input flows again, and a later "Tamam" logs in.
        if (dialog.isVisible()) {
            QTest::mouseClick(ending.other, Qt::LeftButton);
            QVERIFY2(ending.otherClicks > 0, what.constData());
            f.sim.clearSwitches();
            f.prompt.clear();
            dialog.TavXpButton1_Click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY2(!f.secrets->read(SecretStore::gatewayKey()).isEmpty(), what.constData());
        }
        f.finish();
    }
}

int main(int argc, char **argv)
{
    // As the program runs: a window is never deleted under its own running frame.
    FramedApplication app(argc, argv);
    TestLoginWait test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loginwait.moc"

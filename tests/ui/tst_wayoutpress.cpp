// A press on the navigation bar during a wait on the provider, its release
// coming a moment later as a real mouse gives it: the wait stops, the request
// is told as one that may have gone, and the page asked for is shown, also
// when the stopped page then says what happened in a message box of its own.
//
// Seeded cases over the moment of the press (before and after the wait box
// comes), the time the button is held, and whether the page shows a box next.
// TEXTORIA_WAYOUTPRESS_SEED replays a run (the seed is printed when a case
// fails), TEXTORIA_WAYOUTPRESS_CASES sets how many cases it draws.
#include "core/appstate.h"
#include "support/signwaits.h"
#include "core/net/httptransport.h"
#include "shell/navigationbar.h"
#include "support/seededcases.h"
#include "ui/inputguard.h"
#include "ui/qtprompt.h"
#include "ui/stoppablewait.h"

#include <QApplication>
#include <QHostAddress>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVBoxLayout>
#include <QtTest>

class TestWayOutPress : public QObject
{
    Q_OBJECT
private slots:
    void pressThenReleaseGoesThere();
};

void TestWayOutPress::pressThenReleaseGoesThere()
{
    SeededCases run("TEXTORIA_WAYOUTPRESS_SEED", "TEXTORIA_WAYOUTPRESS_CASES", 10);

    QTcpServer never; // takes the request and never answers
    QVERIFY(never.listen(QHostAddress::LocalHost));
    qint64 bytesIn = 0;
    connect(&never, &QTcpServer::newConnection, [&] {
        QTcpSocket *s = never.nextPendingConnection();
        connect(s, &QTcpSocket::readyRead, s, [s, &bytesIn] { bytesIn += s->readAll().size(); });
    });
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/sms").arg(never.serverPort()));

    // The navigation bar's own button, in a bar that is a way out as the
    // program's is: it acts on the release inside it.
    QWidget top;
    auto *bar = new QWidget(&top);
    auto *nav = new zib_mp_button(bar);
    nav->setBtnText(QStringLiteral("Telefon Defteri"));
    (new QVBoxLayout(bar))->addWidget(nav);
    auto *page = new QWidget(&top);
    auto *l = new QVBoxLayout(&top);
    l->addWidget(bar);
    l->addWidget(page);
    (new QVBoxLayout(page))->addWidget(new QPushButton(QStringLiteral("Gönder"), page));
    InputGuard::markWayOut(bar);
    int wentThere = 0;
    connect(nav, &zib_mp_button::ButtonClick, [&] { ++wentThere; });
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    AppState state;
    QtPrompt prompt(&top);
    QTimer closer; // what the user does with the page's box: reads it and closes it
    connect(&closer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->accept();
    });

    for (int c = 0; c < run.cases; ++c) {
        const int pressMs = 20 + int(run.random.bounded(2 * StoppableWait::BoxDelayMs));
        const int heldMs = 1 + int(run.random.bounded(300));
        const bool boxAfter = run.random.bounded(2);
        const QByteArray what = QStringLiteral("case %1: press after %2 ms, held %3 ms, %4 (seed %5)")
                                    .arg(c)
                                    .arg(pressMs)
                                    .arg(heldMs)
                                    .arg(boxAfter ? QStringLiteral("a box after") : QStringLiteral("no box"))
                                    .arg(run.seed)
                                    .toUtf8();
        wentThere = 0;
        bytesIn = 0;
        QTimer::singleShot(pressMs, nav, [nav, heldMs] {
            QTest::mousePress(nav, Qt::LeftButton);
            QTimer::singleShot(heldMs, nav, [nav] { QTest::mouseRelease(nav, Qt::LeftButton); });
        });
        bool whole = true;
        HttpResult r;
        {
            const InputGuard pageGuard(page); // the send's own guard, held until its box is read
            {
                StoppableWait wait(state, page, false, StoppableWait::Box::WhenSlow);
                whole = wait.runExchange([&] {
                    HttpTransport t;
                    t.setTimeoutMs(5000);
                    r = t.post(url, "<x/>", "text/xml");
                });
            }
            if (boxAfter) {
                closer.start(100);
                prompt.message(QStringLiteral("İşlem durduruldu."), QStringLiteral("Uyarı"), Prompt::Icon::Warning,
                               Prompt::Buttons::Ok);
                closer.stop();
            }
        }
        QTRY_VERIFY2_WITH_TIMEOUT(QGuiApplication::mouseButtons() == Qt::NoButton, what.constData(), 1000);
        QTest::qWait(20);
        QVERIFY2(!whole && r.stopped && !r.delivered, what.constData());
        if (bytesIn > 0)
            QVERIFY2(r.requestSent, what.constData());
        QVERIFY2(wentThere == 1, what.constData());
    }
}

QTEST_MAIN(TestWayOutPress)
#include "tst_wayoutpress.moc"

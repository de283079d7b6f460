// The input guard: a window takes no input while a guard lives, other windows
// do, and input that arrived meanwhile is dropped instead of replayed.
#include "ui/inputguard.h"
#include "support/signwaits.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWheelEvent>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

namespace {
struct Window {
    QWidget top;
    QWidget *page = new QWidget(&top); // like a hosted page inside the main window
    QPushButton *nav = new QPushButton(QStringLiteral("nav"), &top);
    QPushButton *button = new QPushButton(QStringLiteral("Gönder"), page);
    QLineEdit *edit = new QLineEdit(page);
    Window()
    {
        auto *l = new QVBoxLayout(&top);
        l->addWidget(nav);
        l->addWidget(page);
        auto *pl = new QVBoxLayout(page);
        pl->addWidget(button);
        pl->addWidget(edit);
        top.show();
        edit->setFocus();
    }
};

void postClick(QWidget *w)
{
    const QPoint p = w->rect().center();
    const QPoint g = w->mapToGlobal(p);
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, p, g, Qt::LeftButton, Qt::LeftButton,
                                                   Qt::NoModifier));
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, p, g, Qt::LeftButton, Qt::NoButton,
                                                   Qt::NoModifier));
}
} // namespace

class TestInputGuard : public QObject
{
    Q_OBJECT

private slots:
    void wholeWindowTakesNoInput();
    void otherWindowsKeepInput();
    void queuedInputIsDroppedNotReplayed();
    void guardsNest();
    void guardOutlivingItsWindow();
    void stoppableWaitActsOrRefusesVisibly_data();
    void stoppableWaitActsOrRefusesVisibly();
    void clickAcrossAGuardsEdge_data();
    void clickAcrossAGuardsEdge();
};

void TestInputGuard::wholeWindowTakesNoInput()
{
    Window w;
    QSignalSpy clicked(w.button, &QPushButton::clicked);
    QSignalSpy navClicked(w.nav, &QPushButton::clicked);
    {
        InputGuard guard(w.page);
        QVERIFY(InputGuard::isGuarded(w.nav));
        QTest::mouseClick(w.button, Qt::LeftButton);
        QTest::mouseDClick(w.button, Qt::LeftButton);
        QTest::mouseClick(w.nav, Qt::LeftButton); // the navigation is part of the window
        QTest::keyClicks(w.edit, QStringLiteral("abc"));
        QTest::keyClick(w.button, Qt::Key_Space);
        QCOMPARE(clicked.size(), 0);
        QCOMPARE(navClicked.size(), 0);
        QCOMPARE(w.edit->text(), QString());
    }
    QVERIFY(!InputGuard::isGuarded(w.nav));
    QTest::mouseClick(w.button, Qt::LeftButton);
    QTest::keyClicks(w.edit, QStringLiteral("x"));
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(w.edit->text(), QStringLiteral("x"));
}

void TestInputGuard::otherWindowsKeepInput()
{
    Window w;
    InputGuard guard(w.page);
    QDialog box(&w.top); // a message box or dialog: a window of its own
    auto *ok = new QPushButton(QStringLiteral("Tamam"), &box);
    box.show();
    QSignalSpy clicked(ok, &QPushButton::clicked);
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
}

void TestInputGuard::queuedInputIsDroppedNotReplayed()
{
    Window w;
    QSignalSpy clicked(w.button, &QPushButton::clicked);
    {
        InputGuard guard(w.page);
        // A click that is still waiting in the queue when the work ends.
        postClick(w.button);
    }
    QCoreApplication::processEvents();
    QCOMPARE(clicked.size(), 0);

    // The same click while the work waits in a local loop (a request in flight).
    {
        InputGuard guard(w.page);
        QEventLoop wait;
        QTimer::singleShot(0, &wait, [&] { postClick(w.button); });
        QTimer::singleShot(20, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    QCoreApplication::processEvents();
    QCOMPARE(clicked.size(), 0);
}

void TestInputGuard::guardsNest()
{
    Window w;
    QSignalSpy clicked(w.button, &QPushButton::clicked);
    auto outer = std::make_unique<InputGuard>(w.page);
    {
        InputGuard inner(w.button);
    }
    QTest::mouseClick(w.button, Qt::LeftButton);
    QCOMPARE(clicked.size(), 0);
    outer.reset();
    QTest::mouseClick(w.button, Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
}

void TestInputGuard::guardOutlivingItsWindow()
{
    auto w = std::make_unique<Window>();
    auto guard = std::make_unique<InputGuard>(w->page);
    w.reset();
    guard.reset(); // nothing left to guard; must not touch the dead window
    QWidget other;
    other.show();
    QVERIFY(!InputGuard::isGuarded(&other));
}

// Under a guard over work that can be stopped, every press or key is either
// acted on (Escape stops the work; a way out stops it and then takes the
// click) or refused with a sign: counted, and the wait cursor up at once.
void TestInputGuard::stoppableWaitActsOrRefusesVisibly_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("stops");
    QTest::addColumn<bool>("navClicked");
    QTest::addColumn<int>("refused");
    QTest::newRow("escape") << "escape" << true << false << 0;
    QTest::newRow("way out") << "nav" << true << true << 0;
    QTest::newRow("click in the page") << "button" << false << false << 1;
    QTest::newRow("double click in the page") << "dclick" << false << false << 1;
    QTest::newRow("typing") << "keys" << false << false << 3;
    QTest::newRow("wheel") << "wheel" << false << false << 1;
}

void TestInputGuard::stoppableWaitActsOrRefusesVisibly()
{
    QFETCH(QString, input);
    QFETCH(bool, stops);
    QFETCH(bool, navClicked);
    QFETCH(int, refused);
    Window w;
    InputGuard::markWayOut(w.nav);
    QSignalSpy clicked(w.button, &QPushButton::clicked);
    QSignalSpy navSpy(w.nav, &QPushButton::clicked);
    int stopCalls = 0;
    bool stoppedBeforeNav = false;
    connect(w.nav, &QPushButton::clicked, w.nav, [&] { stoppedBeforeNav = stopCalls > 0; });
    const int before = InputGuard::refusedCount();
    const int cursors = QGuiApplication::overrideCursor() ? 1 : 0;
    {
        InputGuard guard(w.page);
        guard.setStop([&] { ++stopCalls; });
        if (input == u"escape")
            QTest::keyClick(w.edit, Qt::Key_Escape);
        else if (input == u"nav")
            QTest::mouseClick(w.nav, Qt::LeftButton);
        else if (input == u"button")
            QTest::mouseClick(w.button, Qt::LeftButton);
        else if (input == u"dclick")
            QTest::mouseDClick(w.button, Qt::LeftButton);
        else if (input == u"keys")
            QTest::keyClicks(w.edit, QStringLiteral("abc"));
        else if (input == u"wheel") {
            const QPointF at = w.button->rect().center();
            QWheelEvent wheel(at, w.button->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(w.button, &wheel);
        }
        QCOMPARE(stopCalls > 0, stops);
        QCOMPARE(navSpy.size() > 0, navClicked);
        QCOMPARE(InputGuard::refusedCount() - before, refused);
        // The sign of a refusal shows while the guard lives, and goes with it.
        QCOMPARE(QGuiApplication::overrideCursor() != nullptr, refused > 0 || cursors > 0);
        QCOMPARE(clicked.size(), 0);
        QCOMPARE(w.edit->text(), QString());
    }
    if (navClicked)
        QVERIFY(stoppedBeforeNav);
    QCOMPARE(QGuiApplication::overrideCursor() ? 1 : 0, cursors);
}

// A click whose press and release fall on the two sides of a guard's start or
// end, as a real mouse gives them a moment apart: acted on, or refused with
// one sign; never lost without one.
void TestInputGuard::clickAcrossAGuardsEdge_data()
{
    QTest::addColumn<QString>("edge");
    QTest::addColumn<int>("buttonClicks");
    QTest::addColumn<int>("navClicks");
    QTest::addColumn<int>("refused");
    QTest::newRow("pressed before a guard, released under it") << "before" << 0 << 0 << 1;
    QTest::newRow("pressed and released under a guard") << "under" << 0 << 0 << 1;
    QTest::newRow("pressed under a guard, released after it") << "after" << 0 << 0 << 1;
    QTest::newRow("way out pressed as a stoppable guard ends, the next guard holding") << "wayout" << 0 << 1 << 0;
}

void TestInputGuard::clickAcrossAGuardsEdge()
{
    QFETCH(QString, edge);
    QFETCH(int, buttonClicks);
    QFETCH(int, navClicks);
    QFETCH(int, refused);
    Window w;
    InputGuard::markWayOut(w.nav);
    QSignalSpy clicked(w.button, &QPushButton::clicked);
    QSignalSpy navSpy(w.nav, &QPushButton::clicked);
    const int before = InputGuard::refusedCount();
    if (edge == u"before") {
        QTest::mousePress(w.button, Qt::LeftButton);
        InputGuard guard(w.page);
        QTest::mouseRelease(w.button, Qt::LeftButton);
    } else if (edge == u"under") {
        InputGuard guard(w.page);
        QTest::mousePress(w.button, Qt::LeftButton);
        QTest::mouseRelease(w.button, Qt::LeftButton);
    } else if (edge == u"after") {
        {
            InputGuard guard(w.page);
            QTest::mousePress(w.button, Qt::LeftButton);
        }
        QTest::mouseRelease(w.button, Qt::LeftButton);
    } else if (edge == u"wayout") {
        // The work's own guard, and a wait the user may stop inside it; the
        // press lands in the wait's last look at the queue.
        InputGuard outer(w.page);
        {
            InputGuard wait(w.page);
            wait.setStop([] {});
            QMetaObject::invokeMethod(
                w.nav,
                [&w] {
                    QTest::mousePress(w.nav, Qt::LeftButton);
                    QTimer::singleShot(50, w.nav, [&w] { QTest::mouseRelease(w.nav, Qt::LeftButton); });
                },
                Qt::QueuedConnection);
        }
        // The release comes from a timer in the press's turn: waited for.
        QTRY_COMPARE(QGuiApplication::mouseButtons(), Qt::NoButton);
    }
    QCoreApplication::processEvents();
    QCOMPARE(QGuiApplication::mouseButtons(), Qt::NoButton);
    QCOMPARE(clicked.size(), buttonClicks);
    QCOMPARE(navSpy.size(), navClicks);
    QCOMPARE(InputGuard::refusedCount() - before, refused);
}

QTEST_MAIN(TestInputGuard)
#include "tst_inputguard.moc"

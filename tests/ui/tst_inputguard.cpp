// The input guard: a window takes no input while a guard lives, other windows
// do, and input that arrived meanwhile is dropped instead of replayed.
#include "ui/inputguard.h"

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

QTEST_MAIN(TestInputGuard)
#include "tst_inputguard.moc"

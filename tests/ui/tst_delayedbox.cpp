// A wait whose box comes only once it is slow (a provider's answer): input the
// wait refuses before its box is up brings the box with the refusal's word,
// also when the wait ends soon after; and a mouse button held on and on (a
// touchpad's drag, a stuck button) puts the box off no further than a second
// into the wait, so its Vazgeç is there.
//
// Seeded cases over what the user does (keys, clicks, double clicks, wheel
// turns, one or several), whether the wait ends as soon as it is seen or goes
// on past the box's own delay, and for a held button which button is held and
// where (another window of the program, or the waiting page itself).
// TEXTORIA_DELAYEDBOX_SEED replays a run (the seed is printed when a case
// fails), TEXTORIA_DELAYEDBOX_CASES sets how many cases each test draws.
#include "core/appstate.h"
#include "support/signwaits.h"
#include "support/seededcases.h"
#include "ui/inputguard.h"
#include "ui/stoppablewait.h"
#include "ui/waitbox.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

namespace {
// What the wait's own loop turns on until `done` holds; false when it never did
// (a hang guard far beyond any busy machine's pace).
bool turnUntil(const std::function<bool()> &done)
{
    QDeadlineTimer guard(30000);
    while (!done()) {
        if (guard.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

bool boxUp()
{
    frmBekle *box = frmBekle::shared();
    return box && box->isVisible();
}

bool boxSaysRefused()
{
    return boxUp() && frmBekle::shared()->stepText() == InputGuard::refusalText(true);
}

enum class Input { Key, Click, DoubleClick, Wheel };

const char *inputName(Input i)
{
    switch (i) {
    case Input::Key: return "a key";
    case Input::Click: return "a click";
    case Input::DoubleClick: return "a double click";
    case Input::Wheel: return "a wheel turn";
    }
    return "?";
}

struct Page
{
    QWidget top;
    QWidget *page = nullptr;
    QLineEdit *edit = nullptr;
    QPushButton *button = nullptr;
    Page()
    {
        page = new QWidget(&top);
        (new QVBoxLayout(&top))->addWidget(page);
        auto *l = new QVBoxLayout(page);
        edit = new QLineEdit(page);
        button = new QPushButton(QStringLiteral("Gönder"), page);
        l->addWidget(edit);
        l->addWidget(button);
        top.show();
    }
    void give(Input input) const
    {
        switch (input) {
        case Input::Key: QTest::keyClick(edit, Qt::Key_A); break;
        case Input::Click: QTest::mouseClick(button, Qt::LeftButton); break;
        case Input::DoubleClick:
            // As a mouse gives it: a click, then the second press as a double
            // click, and its release.
            QTest::mouseClick(button, Qt::LeftButton);
            QTest::mouseDClick(button, Qt::LeftButton);
            QTest::mouseRelease(button, Qt::LeftButton);
            break;
        case Input::Wheel: {
            const QPointF at = button->rect().center();
            QWheelEvent wheel(at, button->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(button, &wheel);
            break;
        }
        }
    }
};
} // namespace

class TestDelayedBox : public QObject
{
    Q_OBJECT
private slots:
    void refusedInputBringsTheBoxWithItsWord();
    void heldButtonPutsTheBoxOffNoFurther();
};

void TestDelayedBox::refusedInputBringsTheBoxWithItsWord()
{
    SeededCases run("TEXTORIA_DELAYEDBOX_SEED", "TEXTORIA_DELAYEDBOX_CASES", 12);
    qInfo("TEXTORIA_DELAYEDBOX_SEED=%u", run.seed);
    Page w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.top));
    AppState state;

    for (int c = 0; c < run.cases; ++c) {
        const int count = 1 + int(run.random.bounded(3));
        QList<Input> inputs;
        QStringList names;
        for (int i = 0; i < count; ++i) {
            inputs.append(Input(run.random.bounded(4)));
            names.append(QString::fromLatin1(inputName(inputs.last())));
        }
        const bool goesOn = run.random.bounded(2);
        const QByteArray what = QStringLiteral("case %1: %2, the wait %3 (seed %4)")
                                    .arg(c)
                                    .arg(names.join(QStringLiteral(", ")))
                                    .arg(goesOn ? QStringLiteral("going on past the box's delay")
                                                : QStringLiteral("ending once the box is seen"))
                                    .arg(run.seed)
                                    .toUtf8();
        const int refusedBefore = InputGuard::refusedCount();
        bool seen = false;
        bool stillSaid = true;
        bool whole = false;
        {
            StoppableWait wait(state, w.page, false, StoppableWait::Box::WhenSlow);
            wait.setStep(QStringLiteral("Hesap bilgileri alınıyor..."));
            whole = wait.runExchange([&] {
                // The input comes at the wait's first turn, long before its box
                // would come of itself.
                bool given = false;
                QTimer::singleShot(0, w.button, [&] {
                    for (Input i : inputs)
                        w.give(i);
                    given = true;
                });
                seen = turnUntil([&] { return given && boxSaysRefused(); });
                if (seen && goesOn) {
                    // On past the moment the box would have come of itself: its
                    // word stays what the user was told.
                    bool past = false;
                    QTimer::singleShot(2 * StoppableWait::BoxDelayMs, w.button, [&] { past = true; });
                    turnUntil([&] { return past; });
                    stillSaid = boxSaysRefused();
                }
            });
        }
        QVERIFY2(whole, what.constData());
        QVERIFY2(InputGuard::refusedCount() > refusedBefore, what.constData());
        QVERIFY2(seen, what.constData());
        QVERIFY2(stillSaid, what.constData());
        QVERIFY2(w.edit->text().isEmpty(), what.constData());
        QTRY_VERIFY2_WITH_TIMEOUT(!boxUp(), what.constData(), 30000);
    }
}

void TestDelayedBox::heldButtonPutsTheBoxOffNoFurther()
{
    SeededCases run("TEXTORIA_DELAYEDBOX_SEED", "TEXTORIA_DELAYEDBOX_CASES", 6);
    qInfo("TEXTORIA_DELAYEDBOX_SEED=%u", run.seed);
    Page w;
    QWidget other; // another window of the program: nothing holds its input
    auto *held = new QPushButton(QStringLiteral("Sürükle"), &other);
    (new QVBoxLayout(&other))->addWidget(held);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.top));
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    AppState state;
    const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};

    for (int c = 0; c < run.cases; ++c) {
        const Qt::MouseButton button = buttons[run.random.bounded(3)];
        const bool inPage = run.random.bounded(2);
        QWidget *target = inPage ? static_cast<QWidget *>(w.button) : held;
        const QByteArray what = QStringLiteral("case %1: button %2 held %3 (seed %4)")
                                    .arg(c)
                                    .arg(int(button))
                                    .arg(inPage ? QStringLiteral("in the waiting page")
                                                : QStringLiteral("in another window"))
                                    .arg(run.seed)
                                    .toUtf8();
        bool pressed = false;
        bool seen = false;
        bool heldThen = false;
        bool said = false;
        {
            StoppableWait wait(state, w.page, false, StoppableWait::Box::WhenSlow);
            wait.runExchange([&] {
                QTimer::singleShot(0, target, [&] {
                    QTest::mousePress(target, button);
                    pressed = true;
                });
                seen = turnUntil([&] { return pressed && boxUp(); });
                heldThen = QGuiApplication::mouseButtons() != Qt::NoButton;
                said = boxSaysRefused();
            });
        }
        QTest::mouseRelease(target, button);
        QVERIFY2(seen, what.constData());
        QVERIFY2(heldThen, what.constData());
        // A press the wait refused is said so on the box that came.
        if (inPage)
            QVERIFY2(said, what.constData());
        QTRY_VERIFY2_WITH_TIMEOUT(QGuiApplication::mouseButtons() == Qt::NoButton, what.constData(), 30000);
        QTRY_VERIFY2_WITH_TIMEOUT(!boxUp(), what.constData(), 30000);
    }
}

QTEST_MAIN(TestDelayedBox)
#include "tst_delayedbox.moc"

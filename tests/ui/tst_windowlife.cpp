// One window life: a window asked to go (deleteLater, a close that deletes, a
// page detached) while a frame of its own or of a child still runs goes only
// once the outermost of those frames has returned, whatever nested loop ran
// the posted events meanwhile; a window no frame runs in goes as before.
//
// Generated: seeded random cases over the dimensions of the class (the nested
// loop that turns, how the delete is asked and when, how deep the frames nest,
// where the frame runs, the dialog on the stack whose parent is going). The
// seed is printed; TEXTORIA_WINDOWLIFE_SEED replays one. Built with
// -DTEXTORIA_SANITIZE=ON, AddressSanitizer fails any heap error on the way.
#include "ui/inputguard.h"
#include "support/signwaits.h"
#include "ui/windowlife.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

namespace {
enum class Loop { Dialog, MessageBox, EventLoop, ProcessEvents, SendPosted, InputGuardEnds, Count };
enum class Ask { DeleteLater, CloseDeletes, Detach, ParentDeleteLater, Count };
enum class When { BeforeLoop, FromTimerInLoop, PostedCall, Count };
enum class Where { Target, Child, Grandchild, Elsewhere, Count };
// How the code of a frame is reached: an event delivered to the frame's object,
// or through an object no window owns (a timer held by value and connected with
// the page as context, a single-shot timer with the page as context, a runner's
// result object calling the page's code).
enum class Via { Event, MemberTimer, SingleShot, ResultObject, Count };

const char *const loopNames[] = {"dialog", "messagebox", "eventloop", "processEvents", "sendPostedEvents", "inputguard"};
const char *const askNames[] = {"deleteLater", "close", "detach", "parentDeleteLater"};
const char *const whenNames[] = {"before", "timer", "posted"};
const char *const whereNames[] = {"target", "child", "grandchild", "elsewhere"};
const char *const viaNames[] = {"event", "memberTimer", "singleShot", "resultObject"};

struct Case {
    QList<Loop> loops; // one nested loop per frame, outermost first
    Ask ask = Ask::DeleteLater;
    When when = When::BeforeLoop;
    Where where = Where::Target;
    Via via = Via::Event;
    QString describe() const
    {
        QStringList l;
        for (Loop loop : loops)
            l << QString::fromLatin1(loopNames[int(loop)]);
        return QStringLiteral("loops=%1 ask=%2 when=%3 where=%4 via=%5")
            .arg(l.join(u','), QString::fromLatin1(askNames[int(ask)]), QString::fromLatin1(whenNames[int(when)]),
                 QString::fromLatin1(whereNames[int(where)]), QString::fromLatin1(viaNames[int(via)]));
    }
};

Case generate(QRandomGenerator &rng)
{
    Case c;
    const int depth = 1 + int(rng.bounded(3));
    for (int i = 0; i < depth; ++i)
        c.loops << Loop(rng.bounded(int(Loop::Count)));
    c.ask = Ask(rng.bounded(int(Ask::Count)));
    c.when = When(rng.bounded(int(When::Count)));
    c.where = Where(rng.bounded(int(Where::Count)));
    c.via = Via(rng.bounded(int(Via::Count)));
    return c;
}

// Runs `run` in a frame reached `via`, the code being `object`'s; what it needs
// outlives the case in `keep`.
void enterVia(Via via, QObject *object, const std::function<void()> &run, std::vector<std::unique_ptr<QObject>> &keep)
{
    switch (via) {
    case Via::MemberTimer: {
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, object, run);
        timer->start(1);
        keep.push_back(std::move(timer));
        return;
    }
    case Via::SingleShot:
        QTimer::singleShot(2, object, run);
        return;
    case Via::ResultObject: {
        auto result = std::make_unique<QObject>();
        QMetaObject::invokeMethod(result.get(), run, Qt::QueuedConnection);
        keep.push_back(std::move(result));
        return;
    }
    case Via::Event:
    case Via::Count:
        break;
    }
    QMetaObject::invokeMethod(object, run, Qt::QueuedConnection);
}

// A main window with a host and a page in it, the page with a button and a
// field: what a page's handler runs in.
struct Scene {
    QWidget main;
    QWidget *host = new QWidget(&main);
    QWidget *page = new QWidget(host);
    QWidget *panel = new QWidget(page);
    QPushButton *button = new QPushButton(QStringLiteral("İleri"), panel);
    QPushButton *elsewhere = new QPushButton(QStringLiteral("Telefon Defteri"), &main);
    Scene()
    {
        auto *l = new QVBoxLayout(&main);
        l->addWidget(elsewhere);
        l->addWidget(host);
        page->setAttribute(Qt::WA_DeleteOnClose);
        main.show();
    }
};

// Turns one nested loop of `kind` until `done` holds, or at most a generous
// while (a frame whose inner frame was lost with its object): false then. The
// frames inside it take their time first, longer on a busy machine.
bool turn(Loop kind, QWidget *over, const std::function<bool()> &until)
{
    QElapsedTimer clock;
    clock.start();
    bool timedOut = false;
    const auto done = [&] {
        if (clock.elapsed() > TextoriaTest::SignWaitMs)
            timedOut = true;
        return timedOut || until();
    };
    QTimer poll;
    poll.setInterval(1);
    switch (kind) {
    case Loop::Dialog: {
        QDialog dialog(over);
        QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
            if (done())
                dialog.reject();
        });
        poll.start();
        dialog.exec();
        break;
    }
    case Loop::MessageBox: {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Bilgi"), QStringLiteral("Aktarım bitti."),
                        QMessageBox::Ok, over);
        QObject::connect(&poll, &QTimer::timeout, &box, [&] {
            if (done())
                box.done(QMessageBox::Ok);
        });
        poll.start();
        box.exec();
        break;
    }
    case Loop::EventLoop: {
        QEventLoop loop;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        poll.start();
        loop.exec();
        break;
    }
    case Loop::ProcessEvents:
        while (!done())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        break;
    case Loop::SendPosted:
        while (!done()) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        break;
    case Loop::InputGuardEnds: {
        const InputGuard guard(over);
        while (!done())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        break; // the guard's end delivers what is queued
    }
    case Loop::Count:
        break;
    }
    return !timedOut;
}

QObject *frameObject(Scene &s, Where where)
{
    switch (where) {
    case Where::Target:
        return s.page;
    case Where::Child:
        return s.panel;
    case Where::Grandchild:
        return s.button;
    case Where::Elsewhere:
    case Where::Count:
        break;
    }
    return s.elsewhere;
}
} // namespace

class TestWindowLife : public QObject
{
    Q_OBJECT
private slots:
    void generatedCases();
    void windowLoadIsAFrame();
    void leaving_data();
    void leaving();
};

void TestWindowLife::generatedCases()
{
    quint32 seed = QRandomGenerator::global()->generate();
    if (qEnvironmentVariableIsSet("TEXTORIA_WINDOWLIFE_SEED"))
        seed = qEnvironmentVariable("TEXTORIA_WINDOWLIFE_SEED").toUInt();
    qInfo("seed %u (TEXTORIA_WINDOWLIFE_SEED replays it)", seed);
    QRandomGenerator rng(seed);
    for (int n = 0; n < 150; ++n) {
        const Case c = generate(rng);
        const QString what = QStringLiteral("seed %1 case %2: %3").arg(seed).arg(n).arg(c.describe());
        auto scene = std::make_unique<Scene>();
        Scene &s = *scene;
        QPointer<QWidget> page = s.page;
        QPointer<QWidget> host = s.host;
        bool asked = false;
        bool aliveUnderEveryFrame = true;
        int framesReturned = 0;
        const auto ask = [&] {
            if (asked || !page)
                return;
            asked = true;
            switch (c.ask) {
            case Ask::DeleteLater:
                page->deleteLater();
                break;
            case Ask::CloseDeletes:
                page->close();
                break;
            case Ask::Detach: // as the host takes a page out
                page->setAttribute(Qt::WA_DeleteOnClose, false);
                page->close();
                page->hide();
                page->deleteLater();
                break;
            case Ask::ParentDeleteLater:
                host->deleteLater();
                break;
            case Ask::Count:
                break;
            }
        };
        QPointer<QWidget> goes = c.ask == Ask::ParentDeleteLater ? host : page;
        // Frame k runs in an event delivered to the frame object; it holds a
        // dialog on its stack whose parent is the page, opens frame k + 1
        // inside its nested loop, and asks for the delete from the innermost.
        // Code running elsewhere keeps nothing of the page on its stack.
        QWidget *under = c.where == Where::Elsewhere ? static_cast<QWidget *>(s.elsewhere) : s.button;
        bool heldBackElsewhere = false;
        bool leavingUnseen = false;
        std::vector<std::unique_ptr<QObject>> keep;
        std::function<void(int)> frame = [&](int k) {
            QDialog onStack(c.where == Where::Elsewhere ? under : page.data());
            onStack.setObjectName(QStringLiteral("onStack%1").arg(k));
            const bool innermost = k + 1 == c.loops.size();
            bool innerDone = innermost;
            if (!innermost) {
                enterVia(c.via, frameObject(s, c.where), [&, k] {
                    frame(k + 1);
                    innerDone = true;
                }, keep);
            } else if (c.when == When::BeforeLoop) {
                ask();
            } else if (c.when == When::FromTimerInLoop) {
                QTimer::singleShot(2, &s.main, ask);
            } else {
                QMetaObject::invokeMethod(&s.main, ask, Qt::QueuedConnection);
            }
            int turns = 0;
            if (!turn(c.loops.at(k), under, [&] { return innerDone && asked && ++turns > 3; }))
                aliveUnderEveryFrame = false; // the frame inside it never returned
            // Only a frame reached through an object no window owns may be
            // working on the page from elsewhere.
            if (c.where == Where::Elsewhere && c.via == Via::Event && WindowLife::postponedCount() > 0)
                heldBackElsewhere = true;
            // Back from its loop, the page's code knows its page is going: closed
            // (as the host and the windows close it), or its delete held back.
            const bool askedByClose = c.ask == Ask::CloseDeletes || c.ask == Ask::Detach;
            if ((askedByClose || WindowLife::postponedCount() > 0) && !WindowLife::leaving(goes))
                leavingUnseen = true;
            // Still here: what the frame holds of the page is whole.
            onStack.setWindowTitle(QStringLiteral("frame %1 returned").arg(k));
            if (c.where != Where::Elsewhere && !goes)
                aliveUnderEveryFrame = false;
            ++framesReturned;
        };
        enterVia(c.via, frameObject(s, c.where), [&] { frame(0); }, keep);
        QTRY_COMPARE_WITH_TIMEOUT(framesReturned, int(c.loops.size()), 15000);
        QVERIFY2(!leavingUnseen, qPrintable(what + QStringLiteral(": the page's code did not see it going")));
        QVERIFY2(aliveUnderEveryFrame, qPrintable(what + QStringLiteral(": deleted under a running frame")));
        QVERIFY2(!heldBackElsewhere, qPrintable(what + QStringLiteral(": held back with no frame in it")));
        // Once every frame returned, the delete is carried out.
        QTRY_VERIFY2_WITH_TIMEOUT(!goes, qPrintable(what + QStringLiteral(": never deleted")), 5000);
        QCOMPARE(WindowLife::postponedCount(), 0);
        QVERIFY(!WindowLife::running(&s.main));
    }
}

// Code that works on a window outside any event delivered to it (a main
// window's load, run by the start-up) is a frame of it too.
void TestWindowLife::windowLoadIsAFrame()
{
    auto *window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QPointer<QWidget> alive = window;
    {
        const WindowFrame loading(window);
        QTimer::singleShot(0, window, &QWidget::close); // a signal's close during the load
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QVERIFY(alive);
        QVERIFY(!alive->isVisible());
        QCOMPARE(WindowLife::postponedCount(), 1);
    }
    QTRY_VERIFY(!alive);
    QCOMPARE(WindowLife::postponedCount(), 0);
}

// A page is on its way out once closed to go, and no longer once shown again (a
// kept page attached anew); a page nothing asked of is not.
void TestWindowLife::leaving_data()
{
    QTest::addColumn<bool>("deleteOnClose");
    QTest::addColumn<bool>("close");
    QTest::addColumn<bool>("showAgain");
    QTest::addColumn<bool>("leaving");
    QTest::newRow("untouched") << false << false << false << false;
    QTest::newRow("page taken out") << false << true << false << true;
    QTest::newRow("page taken out, attached again") << false << true << true << false;
    QTest::newRow("closed to be deleted") << true << true << false << true;
}

void TestWindowLife::leaving()
{
    QFETCH(bool, deleteOnClose);
    QFETCH(bool, close);
    QFETCH(bool, showAgain);
    QFETCH(bool, leaving);
    Scene s;
    s.page->setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
    QPointer<QWidget> page = s.page;
    bool seen = !leaving;
    bool childSeen = !leaving;
    QMetaObject::invokeMethod(s.button, [&] {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Uyarı"), QStringLiteral("Gönderilsin mi?"),
                        QMessageBox::Yes | QMessageBox::No, page);
        QTimer::singleShot(5, &box, [&] {
            if (close)
                page->close();
            if (showAgain)
                page->show();
            box.done(QMessageBox::Yes);
        });
        box.exec();
        QCoreApplication::processEvents();
        seen = WindowLife::leaving(page);
        childSeen = WindowLife::leaving(s.button);
    }, Qt::QueuedConnection);
    QTRY_COMPARE(seen, leaving);
    QCOMPARE(childSeen, leaving);
    QCOMPARE(WindowLife::leaving(nullptr), true);
}

int main(int argc, char **argv)
{
    FramedApplication app(argc, argv);
    TestWindowLife test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowlife.moc"

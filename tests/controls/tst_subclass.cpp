/*
 * Tests MSubclass, which lets ISubclass clients register for an event type on a window and then,
 * guided by each client's Response, runs the window's own event handling before them, after them,
 * or not at all. Window logs "old" when its own event() gets a test message, and Client logs its
 * name when its WindowProc runs. Each test compares that log against the expected call order and
 * compares the send helper's accepted flag against the expected result. AttachMessage returns an
 * empty optional on success and a SubclassError otherwise, while RegistrationCount, ClientCount
 * and ClientAt read the bookkeeping back. Registrations end through DetachMessage, by destroying
 * the client, or by destroying the window.
 */
#include "controls/subclass.h"

#include <QCloseEvent>
#include <QThread>
#include <QWindow>
#include <QtTest>
#include <QWidget>

#include <functional>

using namespace MSubclass;

namespace {

// User event types nothing else in Qt sends, so every "old" or client entry in a log comes from
// the test's own send() calls.
const auto kMsg = QEvent::Type(QEvent::User + 1);
const auto kOtherMsg = QEvent::Type(QEvent::User + 2);

// A window whose own handling of the test messages is recorded as "old".
class Window : public QWidget
{
public:
    explicit Window(QStringList *log) : m_log(log) {}
    // Becomes the accepted flag of each test message the window handles itself, so a test can see
    // whether the window's result or a client's result survives.
    bool oldAccepts = true;

protected:
    // Returning true for the test types keeps QWidget from acting on them; every other event goes
    // through the normal widget handling, which consumedCloseIsRefused relies on for Close.
    bool event(QEvent *e) override
    {
        if (e->type() == kMsg || e->type() == kOtherMsg) {
            m_log->append(QStringLiteral("old"));
            e->setAccepted(oldAccepts);
            return true;
        }
        return QWidget::event(e);
    }

private:
    QStringList *m_log;
};

class Client : public ISubclass
{
public:
    Client(const QString &name, QStringList *log, Response response = ResponseConsume, bool result = true)
        : m_name(name), m_log(log), m_response(response), m_result(result) {}

    // Read by the dispatcher on each message to choose whether the window's handling runs and
    // where; setMsgResponse lets it be changed after construction.
    Response MsgResponse() const override { return m_response; }
    void setMsgResponse(Response response) override { m_response = response; }
    // The returned m_result is what a consuming client reports as the message's accepted flag.
    bool WindowProc(QObject *, QEvent *) override
    {
        m_log->append(m_name);
        if (onCall)
            onCall();
        return m_result;
    }

    // Runs inside dispatch, after the name is logged, so a test can change registrations while a
    // message is being handled.
    std::function<void()> onCall;

private:
    QString m_name;
    QStringList *m_log;
    Response m_response;
    bool m_result;
};

// Sends one test message; returns its result (the accepted flag).
bool send(QObject *window, QEvent::Type type = kMsg)
{
    QEvent e(type);
    // QEvent starts out accepted, so the flag is cleared first; otherwise a handler that leaves it
    // alone would look like one that accepted.
    e.setAccepted(false);
    QCoreApplication::sendEvent(window, &e);
    return e.isAccepted();
}

} // namespace

class TestSubclass : public QObject
{
    Q_OBJECT

private slots:
    void firstRegistrationInstalls()
    {
        QStringList log;
        Window w(&log);
        Client c(QStringLiteral("c"), &log);
        QVERIFY(!IsSubclassed(&w));
        // An empty optional means success, so the negation asserts that no error came back.
        QVERIFY(!AttachMessage(&c, &w, kMsg));
        QVERIFY(IsSubclassed(&w));
        QCOMPARE(RegistrationCount(&w), 1);
        QCOMPARE(ClientCount(&w, kMsg), 1);
        // ClientAt counts from 1, so position 1 is the first client registered for the message.
        QCOMPARE(ClientAt(&w, kMsg, 1), &c);
        QVERIFY(!AttachMessage(&c, &w, kOtherMsg));
        // Registrations are counted per client and message pair, so one client on two messages
        // counts as 2.
        QCOMPARE(RegistrationCount(&w), 2);
        QCOMPARE(ClientCount(&w, kOtherMsg), 1);
        DetachMessage(&c, &w, kMsg);
        DetachMessage(&c, &w, kOtherMsg);
    }

    void messageWithoutClientReachesWindow()
    {
        QStringList log;
        Window w(&log);
        w.oldAccepts = true;
        Client c(QStringLiteral("c"), &log, ResponseConsume, false);
        QVERIFY(!AttachMessage(&c, &w, kMsg));
        // kOtherMsg has no client, so it goes straight to the window even though the window is
        // subclassed, and the refusing client never runs.
        QVERIFY(send(&w, kOtherMsg));
        QCOMPARE(log, QStringList{QStringLiteral("old")});
        DetachMessage(&c, &w, kMsg);
    }

    void singleClientResponse_data()
    {
        QTest::addColumn<int>("response");
        QTest::addColumn<bool>("clientResult");
        QTest::addColumn<bool>("oldResult");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<bool>("result");
        // With ResponseConsume only the client runs, and its return value becomes the result; here
        // false wins over the window's true.
        QTest::newRow("consume") << int(ResponseConsume) << false << true << QStringList{"c"} << false;
        QTest::newRow("consume-accepting") << int(ResponseConsume) << true << false << QStringList{"c"} << true;
        // With ResponseCallOldAfter the window runs last, and its accepted flag replaces the
        // client's: false then true gives true.
        QTest::newRow("old-after") << int(ResponseCallOldAfter) << false << true << QStringList{"c", "old"} << true;
        QTest::newRow("old-after-refusing") << int(ResponseCallOldAfter) << true << false << QStringList{"c", "old"} << false;
        // With ResponseCallOldBefore the window runs first and the client's value is the one that
        // stays: old true, client false gives false.
        QTest::newRow("old-before") << int(ResponseCallOldBefore) << false << true << QStringList{"old", "c"} << false;
        QTest::newRow("old-before-accepting") << int(ResponseCallOldBefore) << true << false << QStringList{"old", "c"} << true;
    }

    void singleClientResponse()
    {
        QFETCH(int, response);
        QFETCH(bool, clientResult);
        QFETCH(bool, oldResult);
        QFETCH(QStringList, order);
        QFETCH(bool, result);
        QStringList log;
        Window w(&log);
        w.oldAccepts = oldResult;
        Client c(QStringLiteral("c"), &log, Response(response), clientResult);
        QVERIFY(!AttachMessage(&c, &w, kMsg));
        QCOMPARE(send(&w), result);
        QCOMPARE(log, order);
        DetachMessage(&c, &w, kMsg);
    }

    void clientsInOrderFirstAndLastDecide_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("consume-consume") << int(ResponseConsume) << int(ResponseConsume) << QStringList{"c1", "c2"};
        // Only the first client's "before" makes the window run ahead of the chain, and only the
        // last client's "after" makes it run behind.
        QTest::newRow("before-consume") << int(ResponseCallOldBefore) << int(ResponseConsume) << QStringList{"old", "c1", "c2"};
        QTest::newRow("consume-after") << int(ResponseConsume) << int(ResponseCallOldAfter) << QStringList{"c1", "c2", "old"};
        // Here the first client asks for "after" and the last asks for "before"; neither is in the
        // position that counts, so the window never runs.
        QTest::newRow("after-before-ignored") << int(ResponseCallOldAfter) << int(ResponseCallOldBefore) << QStringList{"c1", "c2"};
        // The first client asks for "before" and the last asks for "after", yet the window runs
        // only once, ahead of both clients.
        QTest::newRow("before-after-once") << int(ResponseCallOldBefore) << int(ResponseCallOldAfter) << QStringList{"old", "c1", "c2"};
    }

    void clientsInOrderFirstAndLastDecide()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(QStringList, order);
        QStringList log;
        Window w(&log);
        Client c1(QStringLiteral("c1"), &log, Response(first));
        Client c2(QStringLiteral("c2"), &log, Response(second));
        QVERIFY(!AttachMessage(&c1, &w, kMsg));
        QVERIFY(!AttachMessage(&c2, &w, kMsg));
        send(&w);
        QCOMPARE(log, order);
        DetachMessage(&c1, &w, kMsg);
        DetachMessage(&c2, &w, kMsg);
    }

    void consumedCloseIsRefused()
    {
        QStringList log;
        Window w(&log);
        w.show();
        Client host(QStringLiteral("host"), &log, ResponseConsume, false);
        QVERIFY(!AttachMessage(&host, &w, QEvent::Close));
        // The consuming client returns false, so the Close event is left unaccepted, and close()
        // reports failure and leaves the window shown.
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        DetachMessage(&host, &w, QEvent::Close);
        QVERIFY(w.close());
        QVERIFY(!w.isVisible());
    }

    void duplicateRegistrationRefusedWithoutCounting()
    {
        QStringList log;
        Window w(&log);
        Client c(QStringLiteral("c"), &log);
        QVERIFY(!AttachMessage(&c, &w, kMsg));
        // The second attach of the same client and message is refused; the asserts below show it
        // adds to neither count.
        const std::optional<SubclassError> error = AttachMessage(&c, &w, kMsg);
        QVERIFY(error);
        QCOMPARE(error->code, 13082);
        // number is 0x80040000 combined by OR with code, so the two fields always agree.
        QCOMPARE(quint32(error->number), 0x80040000u | 13082u);
        QCOMPARE(error->description, QStringLiteral("Message already handled by another class"));
        // source is the executable's complete base name followed by ".WindowProc".
        QCOMPARE(error->source, QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".WindowProc");
        QCOMPARE(RegistrationCount(&w), 1);
        QCOMPARE(ClientCount(&w, kMsg), 1);
        // The one real registration still unsubclasses the window when it goes.
        DetachMessage(&c, &w, kMsg);
        QVERIFY(!IsSubclassed(&w));
        QCOMPARE(RegistrationCount(&w), 0);
    }

    void invalidWindow()
    {
        QStringList log;
        Client c(QStringLiteral("c"), &log);
        QObject notAWindow;
        // Both a null pointer and an object that is not a window give the same error 13083.
        for (QObject *window : {static_cast<QObject *>(nullptr), &notAWindow}) {
            const std::optional<SubclassError> error = AttachMessage(&c, window, kMsg);
            QVERIFY(error);
            QCOMPARE(error->code, 13083);
            QCOMPARE(error->description, QStringLiteral("Invalid window"));
        }
        QCOMPARE(RegistrationCount(&notAWindow), 0);
    }

    void windowOfAnotherThread()
    {
        QStringList log;
        Client c(QStringLiteral("c"), &log);
        QThread thread;
        QWindow window;
        // The thread is never started; the move only changes the window's thread affinity so the
        // attach sees a window owned by another thread.
        window.moveToThread(&thread);
        const std::optional<SubclassError> error = AttachMessage(&c, &window, kMsg);
        // The window is moved back before any assert, so the stack object is back on this thread
        // before it can be destroyed, even if a check fails and the function returns early.
        window.moveToThread(QThread::currentThread());
        QVERIFY(error);
        QCOMPARE(error->code, 13084);
        QCOMPARE(error->description, QStringLiteral("Can't modify external window"));
        QCOMPARE(RegistrationCount(&window), 0);
        QVERIFY(!IsSubclassed(&window));
    }

    void detachFirstOfThree()
    {
        QStringList log;
        Window w(&log);
        Client c1(QStringLiteral("c1"), &log), c2(QStringLiteral("c2"), &log), c3(QStringLiteral("c3"), &log);
        for (Client *c : {&c1, &c2, &c3})
            QVERIFY(!AttachMessage(c, &w, kMsg));
        DetachMessage(&c1, &w, kMsg);
        QCOMPARE(ClientCount(&w, kMsg), 2);
        QCOMPARE(ClientAt(&w, kMsg, 1), &c2);
        QCOMPARE(ClientAt(&w, kMsg, 2), &c3);
        // A position past the last client gives nullptr rather than failing.
        QCOMPARE(ClientAt(&w, kMsg, 3), nullptr);
        // Only c1's registration went away, so the window stays subclassed with the other two.
        QCOMPARE(RegistrationCount(&w), 2);
        send(&w);
        QCOMPARE(log, (QStringList{"c2", "c3"}));
        DetachMessage(&c2, &w, kMsg);
        DetachMessage(&c3, &w, kMsg);
    }

    void detachLastRestoresWindow()
    {
        QStringList log;
        Window w(&log);
        Client c(QStringLiteral("c"), &log);
        QVERIFY(!AttachMessage(&c, &w, kMsg));
        DetachMessage(&c, &w, kMsg);
        QVERIFY(!IsSubclassed(&w));
        QCOMPARE(RegistrationCount(&w), 0);
        QCOMPARE(ClientCount(&w, kMsg), 0);
        send(&w);
        QCOMPARE(log, QStringList{"old"});
    }

    void detachOfUnregisteredClientChangesNothing()
    {
        QStringList log;
        Window w(&log);
        Client c(QStringLiteral("c"), &log), stranger(QStringLiteral("s"), &log);
        QVERIFY(!AttachMessage(&c, &w, kMsg));
        DetachMessage(&stranger, &w, kMsg);
        DetachMessage(&c, &w, kOtherMsg);
        QCOMPARE(RegistrationCount(&w), 1);
        QCOMPARE(ClientCount(&w, kMsg), 1);
        QCOMPARE(ClientAt(&w, kMsg, 1), &c);
        DetachMessage(&c, &w, kMsg);
    }

    void clientLeavingDuringDispatch()
    {
        // The emptied last position sends the event to the window's own handling.
        QStringList log;
        Window w(&log);
        Client c1(QStringLiteral("c1"), &log), c2(QStringLiteral("c2"), &log);
        QVERIFY(!AttachMessage(&c1, &w, kMsg));
        QVERIFY(!AttachMessage(&c2, &w, kMsg));
        c1.onCall = [&] { DetachMessage(&c1, &w, kMsg); };
        send(&w);
        QCOMPARE(log, (QStringList{"c1", "old"}));
        log.clear();
        send(&w);
        QCOMPARE(log, QStringList{"c2"});
        DetachMessage(&c2, &w, kMsg);
    }

    void destroyedClientIsDetached()
    {
        QStringList log;
        Window w(&log);
        auto c = std::make_unique<Client>(QStringLiteral("c"), &log);
        QVERIFY(!AttachMessage(c.get(), &w, kMsg));
        QVERIFY(!AttachMessage(c.get(), &w, kOtherMsg));
        // Destroying the client removes both of its registrations, and since they were the
        // window's last, the window goes back to its own handling.
        c.reset();
        QVERIFY(!IsSubclassed(&w));
        QCOMPARE(RegistrationCount(&w), 0);
        send(&w);
        QCOMPARE(log, QStringList{"old"});
    }

    void clientOutlivesWindow()
    {
        QStringList log;
        Client c(QStringLiteral("c"), &log);
        {
            Window w(&log);
            QVERIFY(!AttachMessage(&c, &w, kMsg));
        }
        // The window took its bookkeeping with it; the client carries on elsewhere.
        Window other(&log);
        // A client may register again on a new window once its old window is gone, and the new
        // registration counts from zero.
        QVERIFY(!AttachMessage(&c, &other, kMsg));
        QCOMPARE(RegistrationCount(&other), 1);
        send(&other);
        QCOMPARE(log, QStringList{"c"});
        DetachMessage(&c, &other, kMsg);
    }
};

QTEST_MAIN(TestSubclass)
#include "tst_subclass.moc"

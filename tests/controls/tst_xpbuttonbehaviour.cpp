/*
 * Tests XpButtonBehaviour without any widget. It is handed a Recorder sink that writes each
 * request (redraw look, repaint, hover timer, focus move, raised event) as one word, and the
 * joined log is compared with an expected string. Scripts of input words are run through run;
 * eventOrder runs its before steps unchecked, clears the log, then runs the script. Other tests
 * cover the remembered last button and key, how AccessKeyOf picks a caption's access key, and that
 * a Click handler destroying the behaviour ends the key release.
 */
#include "controls/accesskey.h"
#include "controls/xpbuttonbehaviour.h"

#include <QtTest>

namespace {

// Writes every request of the behaviour as one word: looks in lower case,
// "repaint", "timer+"/"timer-", "tab"/"backtab", and events with their codes.
class Recorder : public XpButtonSink
{
public:
    // Every request in arrival order, one word each.
    QStringList log;

    void redraw(XpLook look) override
    {
        // Indexed by the enum's integer value, so the order must follow XpLook's values.
        static const char *const names[] = {"disabled", "pressed", "normal", "hover", "focus"};
        log << QString::fromLatin1(names[int(look)]);
    }
    void repaintNow() override { log << QStringLiteral("repaint"); }
    void setHoverTimer(bool running) override { log << (running ? QStringLiteral("timer+") : QStringLiteral("timer-")); }
    void moveFocus(bool forward) override { log << (forward ? QStringLiteral("tab") : QStringLiteral("backtab")); }
    // MouseDown logs all four fields; the other events log only their code, so the scripts' fixed
    // positions do not clutter the expected strings.
    void raise(const XpButtonEvent &e) override
    {
        switch (e.kind) {
        case XpButtonEvent::Click: log << QStringLiteral("Click"); break;
        case XpButtonEvent::MouseDown: log << QStringLiteral("MouseDown(%1,%2,%3,%4)").arg(e.code).arg(e.shift).arg(e.x).arg(e.y); break;
        case XpButtonEvent::MouseMove: log << QStringLiteral("MouseMove(%1)").arg(e.code); break;
        case XpButtonEvent::MouseUp: log << QStringLiteral("MouseUp(%1)").arg(e.code); break;
        case XpButtonEvent::KeyPress: log << QStringLiteral("KeyPress(%1)").arg(e.code); break;
        case XpButtonEvent::KeyDown: log << QStringLiteral("KeyDown(%1)").arg(e.code); break;
        case XpButtonEvent::KeyUp: log << QStringLiteral("KeyUp(%1)").arg(e.code); break;
        case XpButtonEvent::MouseOver: log << QStringLiteral("MouseOver"); break;
        case XpButtonEvent::MouseOut: log << QStringLiteral("MouseOut"); break;
        }
    }
};

// Runs a script of inputs separated by ";":
//   move B over|out   pointer move with button state B (0 none, 1 left, 2 right)
//   tick over|gone    hover timer tick
//   press B x y / release B / click / dblclick
//   down K / char A / up K     key down, character, key up
//   focusin / focusout / access / disable
void run(XpButtonBehaviour &b, const QString &script)
{
    // An unknown word hits QFAIL, which records the failure and returns from run; the calling test
    // then still reaches its compare.
    const QStringList steps = script.split(u';', Qt::SkipEmptyParts);
    for (const QString &step : steps) {
        const QStringList w = step.simplified().split(u' ');
        const QString cmd = w.value(0);
        // The second word as a number: the mouse button for press, move and release, the key code
        // for down, char and up; missing words give 0.
        const int n = w.value(1).toInt();
        if (cmd == u"move")
            b.mouseMove(n, 0, 5, 5, w.value(2) == u"over");
        else if (cmd == u"tick")
            b.hoverTick(w.value(1) == u"over");
        else if (cmd == u"press")
            b.mousePress(n, w.value(2).toInt(), w.value(3).toFloat(), w.value(4).toFloat());
        else if (cmd == u"release")
            b.mouseRelease(n, 0, 5, 5);
        else if (cmd == u"click")
            b.click();
        else if (cmd == u"dblclick")
            b.doubleClick();
        else if (cmd == u"down")
            b.keyDown(n, 0);
        else if (cmd == u"char")
            b.keyPress(n);
        else if (cmd == u"up")
            b.keyUp(n, 0);
        else if (cmd == u"focusin")
            b.focusIn();
        else if (cmd == u"focusout")
            b.focusOut();
        else if (cmd == u"access")
            b.accessKey();
        else if (cmd == u"disable")
            b.setEnabled(false);
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

} // namespace

class TestXpButtonBehaviour : public QObject
{
    Q_OBJECT

private slots:
    void eventOrder_data()
    {
        QTest::addColumn<QString>("before");   // inputs whose output is not checked
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");

        // Trace: press gives repaint, pressed, MouseDown; release gives normal, repaint, MouseUp;
        // click gives normal, repaint, Click.
        QTest::newRow("left-click") << ""
            << "press 1 0 7 8; release 1; click"
            << "repaint pressed MouseDown(1,0,7,8) normal repaint MouseUp(1) normal repaint Click";
        QTest::newRow("right-click-no-pressed-look-no-click") << ""
            << "press 2 0 7 8; release 2; click"
            << "repaint MouseDown(2,0,7,8) normal repaint MouseUp(2)";
        // A middle press (4) with shift 1 keeps the plain look and, like the right button, leads
        // to no Click.
        QTest::newRow("middle-press-plain-look") << ""
            << "press 4 1 3 3; release 4; click"
            << "repaint normal MouseDown(4,1,3,3) normal repaint MouseUp(4)";
        // dblclick acts as a new left press reported at 0,0, and its release raises MouseUp but no
        // second Click.
        QTest::newRow("double-click-one-click") << ""
            << "press 1 0 7 8; release 1; click; dblclick; release 1"
            << "repaint pressed MouseDown(1,0,7,8) normal repaint MouseUp(1) normal repaint Click "
               "repaint pressed MouseDown(1,0,0,0) normal repaint MouseUp(1)";
        QTest::newRow("right-double-click") << ""
            << "press 2 0 7 8; release 2; click; dblclick; release 2"
            << "repaint MouseDown(2,0,7,8) normal repaint MouseUp(2) normal repaint MouseUp(2)";
        QTest::newRow("click-while-hovering") << "move 0 over"
            << "press 1 0 7 8; release 1; click"
            << "repaint pressed MouseDown(1,0,7,8) hover repaint MouseUp(1) hover repaint Click";
        // On first focus, Space keeps the focus look while down, then Click comes before KeyUp.
        QTest::newRow("space-first-time-no-pressed-look") << "focusin"
            << "down 32; char 32; up 32"
            << "focus KeyDown(32) KeyPress(32) focus repaint Click KeyUp(32)";
        // Once a mouse click has happened, the same keys show the pressed look on KeyDown.
        QTest::newRow("space-after-click") << "focusin; press 1 0 1 1; release 1; click"
            << "down 32; char 32; up 32"
            << "pressed KeyDown(32) KeyPress(32) focus repaint Click KeyUp(32)";
        QTest::newRow("enter") << "focusin; access"
            << "down 13; char 13; up 13"
            << "pressed KeyDown(13) KeyPress(13) focus repaint Click KeyUp(13)";
        QTest::newRow("enter-down-space-up-no-click") << "focusin"
            << "down 13; char 13; up 32"
            << "focus KeyDown(13) KeyPress(13) KeyUp(32)";
        QTest::newRow("letter-no-click") << "focusin"
            << "down 65; char 97; up 65"
            << "KeyDown(65) KeyPress(97) KeyUp(65)";
        // Codes 37 and 39 ask for the next control, 38 and 40 for the previous, each before its
        // KeyDown is raised.
        QTest::newRow("arrows-move-focus") << ""
            << "down 37; down 39; down 38; down 40"
            << "tab KeyDown(37) tab KeyDown(39) backtab KeyDown(38) backtab KeyDown(40)";
        QTest::newRow("access-key") << ""
            << "access"
            << "normal repaint Click";
        // The first move starts the hover timer, shows hover and raises MouseOver without
        // MouseMove. A tick with the pointer still over does nothing; a tick with it gone stops
        // the timer, shows normal and raises MouseOut.
        QTest::newRow("pointer-visit") << ""
            << "move 0 over; move 0 over; move 0 over; tick over; tick gone"
            << "timer+ hover MouseOver MouseMove(0) MouseMove(0) timer- normal MouseOut";
        // While the right button is held, moves raise MouseMove only, with no hover look or timer.
        QTest::newRow("other-button-held-move") << ""
            << "move 2 over; move 2 out"
            << "MouseMove(2) MouseMove(2)";
        // With the left button held, leaving shows normal and raises MouseOut, and returning shows
        // pressed. Releasing ends that, and the next free move starts hovering again with
        // MouseOver.
        QTest::newRow("left-held-leave-and-return") << "move 0 over; move 0 over; press 1 0 5 5"
            << "move 1 over; move 1 out; tick gone; move 1 over; move 1 over; release 1; move 0 over"
            << "hover MouseMove(1) timer- normal MouseOut pressed MouseMove(1) normal repaint MouseUp(1) "
               "timer+ hover MouseOver MouseMove(0)";
        // After a mouse click, gaining focus shows the pressed look and losing it shows normal.
        QTest::newRow("focus-in-after-click-shows-pressed") << "press 1 0 5 5; release 1; click"
            << "focusin; focusout"
            << "pressed normal";
        QTest::newRow("hover-wins-over-focus") << "focusin"
            << "move 0 over"
            << "timer+ hover MouseOver MouseMove(0)";
        QTest::newRow("disabled") << ""
            << "disable"
            << "disabled";
    }

    void eventOrder()
    {
        QFETCH(QString, before);
        QFETCH(QString, script);
        QFETCH(QString, expected);
        Recorder rec;
        XpButtonBehaviour b(rec);
        run(b, before);
        rec.log.clear();
        run(b, script);
        QCOMPARE(rec.log.join(u' '), expected);
    }

    // lastButton starts at 0 and keeps the last mouse button; lastKey keeps the last key. A Space
    // down and up also sets lastButton to 1.
    void lastButtonAndKeyPersist()
    {
        Recorder rec;
        XpButtonBehaviour b(rec);
        QCOMPARE(b.lastButton(), 0);
        run(b, "press 2 0 1 1; release 2; down 65; up 65");
        QCOMPARE(b.lastButton(), 2);
        QCOMPARE(b.lastKey(), 65);
        run(b, "down 32; up 32");
        QCOMPARE(b.lastButton(), 1);
        QCOMPARE(b.lastKey(), 32);
    }

    // "&&" stands for a literal ampersand, the first single "&" before a character picks it in
    // lower case, and a trailing "&" picks nothing; e.g. "&&&Sil" is a pair, then "&S", giving
    // "s".
    void accessKey_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("key");
        QTest::newRow("first-letter") << "&Tamam" << "t";
        QTest::newRow("inside-word") << "Ka&Ydet" << "y";
        QTest::newRow("lower-case") << "Ka&ydet" << "y";
        QTest::newRow("turkish-letter") << "&Şifre" << "ş";
        QTest::newRow("doubled-pair-only") << "A&&B" << "";
        QTest::newRow("doubled-pair-leading") << "&&Kaydet" << "";
        QTest::newRow("single-ampersand") << "&" << "";
        QTest::newRow("ampersand-last") << "Tamam&" << "";
        QTest::newRow("three-ampersands") << "&&&Sil" << "s";
        QTest::newRow("pair-then-single") << "A&&B &Çık" << "ç";
        QTest::newRow("pair-then-single-last") << "A&&B&" << "";
        QTest::newRow("two-pairs") << "&&&&X" << "";
        QTest::newRow("first-single-wins") << "&Aç &Kapat" << "a";
        QTest::newRow("no-ampersand") << "Tamam" << "";
        QTest::newRow("one-character") << "T" << "";
        QTest::newRow("empty") << "" << "";
    }

    void accessKey()
    {
        QFETCH(QString, caption);
        QFETCH(QString, key);
        const QChar got = AccessKeyOf(caption);
        // A null QChar maps to an empty string, so the rows expecting "" match captions without an
        // access key.
        QCOMPARE(got.isNull() ? QString() : QString(got), key);
    }

    void clickThatClosesTheButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(XpButtonBehaviour::KeySpace);
        QTest::newRow("enter") << int(XpButtonBehaviour::KeyEnter);
    }

    // A Click handler may close the button's page, and the button with it: the
    // key's release then raises nothing more through the button that is gone.
    void clickThatClosesTheButton()
    {
        QFETCH(int, key);
        // The sink owns the behaviour and resets it from inside raise when Click arrives, so the
        // behaviour is destroyed during its own keyUp call.
        struct Closing : Recorder {
            std::unique_ptr<XpButtonBehaviour> button;
            void raise(const XpButtonEvent &e) override
            {
                Recorder::raise(e);
                if (e.kind == XpButtonEvent::Click)
                    button.reset();
            }
        } sink;
        sink.button = std::make_unique<XpButtonBehaviour>(sink);
        XpButtonBehaviour *b = sink.button.get();
        // Focus and key down set up the click; clearing the log leaves only what keyUp causes, and
        // Click must be the last entry, with no KeyUp after it.
        b->focusIn();
        b->keyDown(key, 0);
        sink.log.clear();
        b->keyUp(key, 0);
        QVERIFY(!sink.button);
        QCOMPARE(sink.log.last(), QStringLiteral("Click"));
    }
};

QTEST_GUILESS_MAIN(TestXpButtonBehaviour)
#include "tst_xpbuttonbehaviour.moc"

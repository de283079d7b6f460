/*
 * Drives a real TavXpButton inside a host window with simulated pointer and key input. It checks
 * the drawn faces pixel by pixel, the caption colour and wrapping, the corner-cut shape, signal
 * order, the hover and focus looks, arrow-key focus moves, access keys, disabled behaviour and a
 * Designer form. Before each test, init builds a fresh host window and rests the pointer on a free
 * corner of it; cleanup destroys the host, and every button newButton made dies with it. record
 * tags each signal with the look shown when it arrived. eventOrder and hoverVisit compare that log
 * as one space-joined string. Pixel expectations are "x,y=r,g,b" probe strings resolved against
 * the button size.
 */
#include "inputhelpers.h"
#include "support/signwaits.h"
#include "controls/pointer.h"
#include "controls/tavxpbutton.h"
#include "ui_controlsform.h"

#include <QLineEdit>
#include <QtTest>

namespace {

// Indexes the name array with the enum's integer value, so the array order must follow XpLook's
// values; the expected strings such as "Click@hover" depend on it.
QString lookName(XpLook look)
{
    static const char *const names[] = {"disabled", "pressed", "normal", "hover", "focus"};
    return QString::fromLatin1(names[int(look)]);
}

// Records the button's signals, each with the look shown when it came.
QStringList *record(TavXpButton *b)
{
    // The log lives exactly as long as the button: the destroyed connection deletes it, so callers
    // must stop using the pointer once the host, and with it the button, is gone.
    auto *log = new QStringList;
    QObject::connect(b, &QObject::destroyed, [log] { delete log; });
    // Reads b->look() at the moment each signal arrives, so an entry records the look at emission
    // time, e.g. "MouseUp(...)@hover" after a left release while the pointer rests on the button.
    auto tag = [b, log](const QString &what) { *log << what + u'@' + lookName(b->look()); };
    QObject::connect(b, &TavXpButton::Click, b, [tag] { tag(QStringLiteral("Click")); });
    QObject::connect(b, &TavXpButton::MouseOver, b, [tag] { tag(QStringLiteral("MouseOver")); });
    QObject::connect(b, &TavXpButton::MouseOut, b, [tag] { tag(QStringLiteral("MouseOut")); });
    auto mouse = [tag](const char *name) {
        // The float coordinates go through QString::arg's default general format, so 10.0 prints
        // as "10", matching "MouseDown(1,0,10,10)" in eventOrder_data.
        return [tag, name](int button, int shift, float x, float y) {
            tag(QStringLiteral("%1(%2,%3,%4,%5)").arg(QLatin1String(name)).arg(button).arg(shift).arg(x).arg(y));
        };
    };
    QObject::connect(b, &TavXpButton::MouseDown, b, mouse("MouseDown"));
    QObject::connect(b, &TavXpButton::MouseUp, b, mouse("MouseUp"));
    // Only the button state is logged for moves, so pointer positions one pixel apart still give
    // the same expected text "MouseMove(0)".
    QObject::connect(b, &TavXpButton::MouseMove, b, [tag](int button, int, float, float) {
        tag(QStringLiteral("MouseMove(%1)").arg(button));
    });
    QObject::connect(b, &TavXpButton::KeyDown, b, [tag](int code, int shift) {
        tag(QStringLiteral("KeyDown(%1,%2)").arg(code).arg(shift));
    });
    QObject::connect(b, &TavXpButton::KeyUp, b, [tag](int code, int shift) {
        tag(QStringLiteral("KeyUp(%1,%2)").arg(code).arg(shift));
    });
    QObject::connect(b, &TavXpButton::KeyPress, b, [tag](int ascii) { tag(QStringLiteral("KeyPress(%1)").arg(ascii)); });
    return log;
}

// Named keys cover the script words; any other word becomes its first character upper-cased, e.g.
// "a" -> 'A' (65), which is Qt::Key_A.
Qt::Key keyNamed(const QString &name)
{
    if (name == u"Space")
        return Qt::Key_Space;
    if (name == u"Return")
        return Qt::Key_Return;
    if (name == u"Left")
        return Qt::Key_Left;
    return Qt::Key(name.at(0).toUpper().unicode());
}

// "x,y=r,g,b" probes separated by ";"; a negative coordinate counts from the far
// edge (-1 is the last column or row), "m" is the middle.
struct Probe
{
    // Pixel position after negative and "m" coordinates have been resolved against the image size.
    QPoint at;
    // Exact colour the grabbed image must have at that pixel.
    QColor colour;
};

// For a 75x23 button, "-2,-1" resolves to (73,22) and "m,m" to (37,11). Every item needs an "="
// and three colour parts, while SkipEmptyParts drops the empty piece after a trailing ";".
QList<Probe> parseProbes(const QString &text, QSize size)
{
    QList<Probe> probes;
    for (const QString &item : text.split(u';', Qt::SkipEmptyParts)) {
        const QStringList sides = item.trimmed().split(u'=');
        const QStringList xy = sides.at(0).split(u',');
        const QStringList rgb = sides.at(1).split(u',');
        auto coord = [](const QString &s, int extent) {
            if (s == u"m")
                return extent / 2;
            const int v = s.toInt();
            return v < 0 ? extent + v : v;
        };
        probes.append({QPoint(coord(xy.at(0), size.width()), coord(xy.at(1), size.height())),
                       QColor(rgb.at(0).toInt(), rgb.at(1).toInt(), rgb.at(2).toInt())});
    }
    return probes;
}

} // namespace

class TestTavXpButton : public QObject
{
    Q_OBJECT

private:
    // Parent of every button made in a test; resetting it in cleanup deletes those buttons and,
    // through record, their logs.
    std::unique_ptr<QWidget> m_host;

    // Puts the button at (20,20) inside the host with the given size and shows it, so tests
    // address it in its own coordinates via mapToGlobal.
    TavXpButton *newButton(QSize size, const QString &caption = QString())
    {
        auto *b = new TavXpButton(m_host.get());
        b->setGeometry(QRect(QPoint(20, 20), size));
        b->setCaption(caption);
        b->show();
        return b;
    }

private slots:
    void init()
    {
        pointTo(kParked);
        m_host = std::make_unique<QWidget>();
        m_host->setGeometry(100, 100, 300, 200);
        QPalette pal = m_host->palette();
        pal.setColor(QPalette::Base, Qt::white);
        m_host->setPalette(pal);
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
        // Rest the pointer on a free spot of the window: a move to where the last
        // mouse event was would not count as a move.
        pointTo(m_host->mapToGlobal(QPoint(295, 195)));
        // Keyboard focus and key clicks only reach widgets of an active window, so setFocus and
        // keyClick in the tests depend on this wait succeeding.
        m_host->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
    }

    void cleanup()
    {
        m_host.reset();
        pointTo(kParked);
    }

    void faces_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("look");
        QTest::addColumn<QString>("probes");

        // Outer-edge, near-corner and inner-corner probes shared by every enabled look; the
        // disabled face has its own full list below instead.
        const QString border = "m,0=0,60,116; 0,m=0,60,116; -1,m=0,60,116; m,-1=0,60,116; "
                               "1,0=122,149,168; 0,1=122,149,168; -2,0=122,149,168; -1,1=122,149,168; "
                               "0,-2=122,149,168; 1,-1=122,149,168; -1,-2=122,149,168; -2,-1=122,149,168; "
                               "1,1=37,87,131; -2,1=37,87,131; 1,-2=37,87,131; -2,-2=37,87,131;";
        // Complete probe list for the disabled look, border included, applied unchanged at both
        // sizes.
        const QString disabled = "m,m=245,244,234; 0,m=201,199,186; m,0=201,199,186; m,-1=201,199,186; -1,m=201,199,186; "
                                 "0,1=216,213,199; 1,1=216,213,199; 1,0=216,213,199; -2,0=216,213,199; -2,1=216,213,199; "
                                 "-1,1=216,213,199; 0,-2=216,213,199; 1,-2=216,213,199; 1,-1=216,213,199; "
                                 "-1,-2=216,213,199; -2,-2=216,213,199; -2,-1=216,213,199; "
                                 "1,2=234,233,222; 2,1=234,233,222; -3,1=234,233,222; -2,2=234,233,222; "
                                 "1,-3=234,233,222; 2,-2=234,233,222; -2,-3=234,233,222; -3,-2=234,233,222";
        // Every look is checked at 75x23 and 120x40; the tall size adds probes lower in the face,
        // and for focus it changes the colour expected at m,-3 and 1,-3.
        for (const QSize size : {QSize(75, 23), QSize(120, 40)}) {
            const bool tall = size.height() == 40;
            // Row names look like "75x23-normal" or "120x40-hover".
            const QByteArray s = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
            QTest::newRow(s + "-normal") << size << int(XpLook::Normal)
                << border + "m,1=255,255,255; m,2=255,255,255; m,3=255,255,253; m,10=248,248,246; -2,10=248,248,246; "
                            "1,3=255,255,253; m,-4=236,235,230; m,-3=226,223,214; m,-2=214,208,197"
                       + (tall ? "; m,27=231,231,229; m,35=231,231,229; m,26=232,232,230" : "");
            QTest::newRow(s + "-hover") << size << int(XpLook::Hover)
                << border + "m,1=255,240,207; m,2=253,216,137; 1,2=254,223,154; 1,3=253,220,147; -2,3=253,220,147; "
                            "2,3=252,210,121; 2,4=251,206,113; -3,3=252,210,121; 1,-3=238,175,42; 2,-3=243,174,49; "
                            "m,-3=243,174,49; m,-2=229,151,0; m,5=253,253,251";
            QTest::newRow(s + "-focus") << size << int(XpLook::Focus)
                << border + "m,1=206,231,251; m,2=188,212,246; 2,3=186,211,246; 3,3=186,211,246; -2,3=186,211,246; "
                            "2,4=182,208,245; 1,3=255,255,253; 2,-2=77,125,193; m,-2=97,125,229; -3,-2=77,125,193; "
                       + (tall ? "m,-3=110,154,227; 1,-3=110,154,227" : "m,-3=118,160,229; 1,-3=118,160,229");
            QTest::newRow(s + "-pressed") << size << int(XpLook::Pressed)
                << border + "m,1=209,204,192; m,2=220,216,207; m,3=239,238,231; m,4=239,238,231; m,5=238,237,230; "
                            "m,8=238,237,230; m,9=237,236,229; m,-3=234,233,227; m,-2=242,241,238"
                       + (tall ? "; m,34=231,230,223" : "");
            QTest::newRow(s + "-disabled") << size << int(XpLook::Disabled) << disabled;
        }
    }

    void faces()
    {
        QFETCH(QSize, size);
        QFETCH(int, look);
        QFETCH(QString, probes);
        TavXpButton *b = newButton(size);
        // Each case reaches its look through real input: the pointer on the centre for hover,
        // keyboard focus, a held left press at (5,5), or disabling.
        switch (XpLook(look)) {
        case XpLook::Hover:
            pointTo(b->mapToGlobal(QPoint(size.width() / 2, size.height() / 2)));
            break;
        case XpLook::Focus:
            b->setFocus();
            break;
        case XpLook::Pressed:
            QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
            break;
        case XpLook::Disabled:
            b->setEnabled(false);
            break;
        case XpLook::Normal:
            break;
        }
        // The look may change only after queued events run, so the comparison is retried until it
        // matches or times out.
        QTRY_COMPARE(int(b->look()), look);
        const QImage image = b->grab().toImage();
        // Negative and "m" probe coordinates are resolved against size, so the grab must have
        // exactly that size for them to hit the intended pixels.
        QCOMPARE(image.size(), size);
        for (const Probe &p : parseProbes(probes, size)) {
            const QColor got = image.pixelColor(p.at);
            // Colours are compared exactly; the failure message gives the position and both
            // colours in #rrggbb form.
            if (got != p.colour)
                QFAIL(qPrintable(QStringLiteral("(%1,%2) is %3, expected %4")
                                     .arg(p.at.x()).arg(p.at.y()).arg(got.name(), p.colour.name())));
        }
        // Ends the press started for the pressed case so the mouse button is not left down.
        if (XpLook(look) == XpLook::Pressed)
            QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
    }

    void captionColour_data()
    {
        QTest::addColumn<int>("look");
        QTest::addColumn<QColor>("colour");
        // Normal text uses ForeColor and hover text uses ForeHover, while the disabled grey
        // differs from both colours set below.
        QTest::newRow("normal-forecolor") << int(XpLook::Normal) << QColor(10, 20, 30);
        QTest::newRow("hover-forehover") << int(XpLook::Hover) << QColor(200, 0, 0);
        QTest::newRow("disabled-grey") << int(XpLook::Disabled) << QColor(161, 161, 146);
    }

    void captionColour()
    {
        QFETCH(int, look);
        QFETCH(QColor, colour);
        // A bold 20-pixel "IIII" drawn without antialiasing gives solid vertical strokes whose
        // pixels carry the text colour unblended.
        TavXpButton *b = newButton(QSize(120, 40), QStringLiteral("IIII"));
        QFont f = b->font();
        f.setPixelSize(20);
        f.setBold(true);
        f.setStyleStrategy(QFont::NoAntialias);
        b->setFont(f);
        b->setForeColor(QColor(10, 20, 30));
        b->setForeHover(QColor(200, 0, 0));
        if (XpLook(look) == XpLook::Hover)
            pointTo(b->mapToGlobal(QPoint(60, 20)));
        if (XpLook(look) == XpLook::Disabled)
            b->setEnabled(false);
        QTRY_COMPARE(int(b->look()), look);
        const QImage image = b->grab().toImage();
        int hits = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                hits += image.pixelColor(x, y) == colour;
        // Requires at least 20 pixels of exactly the expected colour; the failure message is the
        // count found.
        QVERIFY2(hits >= 20, qPrintable(QString::number(hits)));
    }

    void captionWrapsCentred()
    {
        // A 60x60 button is too narrow for this caption on one line, so the caption must wrap.
        TavXpButton *b = newButton(QSize(60, 60), QStringLiteral("Kaydet ve Kapat"));
        QFont f = b->font();
        f.setPixelSize(12);
        f.setStyleStrategy(QFont::NoAntialias);
        b->setFont(f);
        b->setForeColor(QColor(10, 20, 30));
        const QImage image = b->grab().toImage();
        // left starts at the full width and right, top and bottom at -1, so the first inked pixel
        // sets all four.
        int top = -1, bottom = -1, left = 60, right = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y) != QColor(10, 20, 30))
                    continue;
                top = top < 0 ? y : top;
                bottom = y;
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
        QVERIFY(top >= 0);
        const int lineHeight = QFontMetrics(f).height();
        // Ink taller than one font line shows the caption took at least two lines.
        QVERIFY2(bottom - top + 1 > lineHeight, "caption should wrap to more than one line");
        QVERIFY(right < 60 && left > 0);
        // Centred within 3 pixels: e.g. ink from row 18 to row 41 gives (18+41)/2 = 29, one away
        // from the centre row 30.
        QVERIFY(qAbs((top + bottom) / 2 - 30) <= 3);
        QVERIFY(qAbs((left + right) / 2 - 30) <= 3);
    }

    void shapeCutsCorners()
    {
        // The mask drops the four corner pixels while keeping their neighbours, and IsMouseOver
        // follows the same shape. After the resize the new corner is cut and the old corner
        // (74,22) is inside, so the mask is rebuilt for the new size.
        TavXpButton *b = newButton(QSize(75, 23));
        const QRegion mask = b->mask();
        for (const QPoint p : {QPoint(0, 0), QPoint(74, 0), QPoint(0, 22), QPoint(74, 22)})
            QVERIFY(!mask.contains(p));
        for (const QPoint p : {QPoint(1, 0), QPoint(0, 1), QPoint(73, 22), QPoint(37, 11)})
            QVERIFY(mask.contains(p));
        QVERIFY(!IsMouseOver(b, b->mapToGlobal(QPoint(0, 0))));
        QVERIFY(!IsMouseOver(b, b->mapToGlobal(QPoint(74, 22))));
        QVERIFY(IsMouseOver(b, b->mapToGlobal(QPoint(1, 1))));
        b->resize(120, 40);
        QVERIFY(!b->mask().contains(QPoint(119, 39)));
        QVERIFY(b->mask().contains(QPoint(74, 22)));
    }

    void eventOrder_data()
    {
        QTest::addColumn<bool>("pointerOn");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        // Left clicks show the pressed look on MouseDown and hover afterwards; the right click
        // never shows pressed and raises no Click.
        QTest::newRow("left-click") << true << ""
            << "click L"
            << "MouseDown(1,0,10,10)@pressed MouseUp(1,0,10,10)@hover Click@hover";
        QTest::newRow("shift-left-click") << true << ""
            << "click L shift"
            << "MouseDown(1,1,10,10)@pressed MouseUp(1,1,10,10)@hover Click@hover";
        QTest::newRow("right-click") << true << ""
            << "click R"
            << "MouseDown(2,0,10,10)@hover MouseUp(2,0,10,10)@hover";
        // The second press of a double click reports position 0,0 and raises no second Click.
        QTest::newRow("double-click") << true << ""
            << "dclick L"
            << "MouseDown(1,0,10,10)@pressed MouseUp(1,0,10,10)@hover Click@hover "
               "MouseDown(1,0,0,0)@pressed MouseUp(1,0,10,10)@hover";
        // Keyboard rows leave the pointer off the button, so only focus decides the look.
        QTest::newRow("space-first") << false << "focus"
            << "key Space"
            << "KeyDown(32,0)@focus KeyPress(32)@focus Click@focus KeyUp(32,0)@focus";
        // After a mouse click, Space shows the pressed look during KeyDown and KeyPress, unlike
        // space-first.
        QTest::newRow("space-after-click") << false << "focus; widgetclick"
            << "key Space"
            << "KeyDown(32,0)@pressed KeyPress(32)@pressed Click@focus KeyUp(32,0)@focus";
        QTest::newRow("enter") << false << "focus"
            << "key Return"
            << "KeyDown(13,0)@focus KeyPress(13)@focus Click@focus KeyUp(13,0)@focus";
        // Return pressed and Space released gives no Click, because the released key differs from
        // the pressed one.
        QTest::newRow("enter-down-space-up") << false << "focus"
            << "down Return; up Space"
            << "KeyDown(13,0)@focus KeyPress(13)@focus KeyUp(32,0)@focus";
        QTest::newRow("letter") << false << "focus"
            << "key a"
            << "KeyDown(65,0)@focus KeyPress(97)@focus KeyUp(65,0)@focus";
    }

    // Runs before to bring the button into a state, clears the log, then runs script; only the
    // script's signals are compared with expected.
    void eventOrder()
    {
        QFETCH(bool, pointerOn);
        QFETCH(QString, before);
        QFETCH(QString, script);
        QFETCH(QString, expected);
        TavXpButton *b = newButton(QSize(80, 25), QStringLiteral("Tamam"));
        QStringList *log = record(b);
        if (pointerOn)
            pointTo(b->mapToGlobal(QPoint(10, 10)));
        auto runSteps = [&](const QString &steps) {
            for (const QString &raw : steps.split(u';', Qt::SkipEmptyParts)) {
                const QStringList w = raw.simplified().split(u' ');
                const QString cmd = w.value(0);
                if (cmd == u"focus") {
                    b->setFocus();
                } else if (cmd == u"widgetclick") {
                    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 10));
                } else if (cmd == u"click" || cmd == u"dclick") {
                    const Qt::MouseButton button = w.value(1) == u"R" ? Qt::RightButton : Qt::LeftButton;
                    const Qt::KeyboardModifiers mods = w.value(2) == u"shift" ? Qt::ShiftModifier : Qt::NoModifier;
                    // widgetclick posts QTest mouse events straight to the widget, while click and
                    // dclick go through systemMouse with the chosen button and modifier.
                    systemMouse(b, cmd == u"click" ? QTest::MouseClick : QTest::MouseDClick, QPoint(10, 10), button, mods);
                } else if (cmd == u"key") {
                    QTest::keyClick(b, keyNamed(w.value(1)));
                } else if (cmd == u"down") {
                    QTest::keyPress(b, keyNamed(w.value(1)));
                } else if (cmd == u"up") {
                    QTest::keyRelease(b, keyNamed(w.value(1)));
                }
            }
        };
        runSteps(before);
        log->clear();
        runSteps(script);
        QCOMPARE(log->join(u' '), expected);
    }

    // The first move onto the button raises MouseOver alone; each further move raises
    // MouseMove(0), as the expected string shows.
    void hoverVisit()
    {
        TavXpButton *b = newButton(QSize(80, 25), QStringLiteral("Tamam"));
        QStringList *log = record(b);
        pointTo(b->mapToGlobal(QPoint(10, 10)));
        QCOMPARE(b->look(), XpLook::Hover);
        pointTo(b->mapToGlobal(QPoint(11, 10)));
        pointTo(b->mapToGlobal(QPoint(12, 10)));
        QCOMPARE(log->join(u' '), QStringLiteral("MouseOver@hover MouseMove(0)@hover MouseMove(0)@hover"));
        log->clear();
        pointTo(b->mapToGlobal(QPoint(100, 10)));
        // Leaving is only noticed some time after the move, so this is retried; MouseOut arrives
        // with the look already back to normal.
        QTRY_COMPARE(log->join(u' '), QStringLiteral("MouseOut@normal"));
        QCOMPARE(b->look(), XpLook::Normal);
    }

    // Focus gives way to hover while the pointer is on the button and comes back once the pointer
    // leaves.
    void hoverWinsOverFocus()
    {
        TavXpButton *b = newButton(QSize(80, 25));
        b->setFocus();
        QTRY_COMPARE(b->look(), XpLook::Focus);
        pointTo(b->mapToGlobal(QPoint(10, 10)));
        QCOMPARE(b->look(), XpLook::Hover);
        pointTo(b->mapToGlobal(QPoint(100, 10)));
        QTRY_COMPARE(b->look(), XpLook::Focus);
    }

    // Focus moves along creation order b1, b2, b3: Left and Right go forward, Up and Down go back,
    // e.g. Left on b2 reaches b3 and Down on b2 reaches b1.
    void arrowsMoveFocus()
    {
        TavXpButton *b1 = newButton(QSize(60, 25));
        TavXpButton *b2 = newButton(QSize(60, 25));
        TavXpButton *b3 = newButton(QSize(60, 25));
        b2->setFocus();
        QTRY_VERIFY(b2->hasFocus());
        QTest::keyClick(b2, Qt::Key_Left);
        QTRY_VERIFY(b3->hasFocus());
        QTest::keyClick(b3, Qt::Key_Up);
        QTRY_VERIFY(b2->hasFocus());
        QTest::keyClick(b2, Qt::Key_Down);
        QTRY_VERIFY(b1->hasFocus());
        QTest::keyClick(b1, Qt::Key_Right);
        QTRY_VERIFY(b2->hasFocus());
    }

    // Alt+letter sent to the window clicks only the button whose caption marks that letter. Moving
    // del keeps the two buttons from overlapping.
    void accessKeyClicks()
    {
        TavXpButton *ok = newButton(QSize(60, 25), QStringLiteral("&Tamam"));
        TavXpButton *del = newButton(QSize(60, 25), QStringLiteral("Si&l"));
        del->move(100, 20);
        QSignalSpy okClicks(ok, &TavXpButton::Click);
        QSignalSpy delClicks(del, &TavXpButton::Click);
        QWindow *win = m_host->windowHandle();
        QTest::keyClick(win, Qt::Key_T, Qt::AltModifier);
        QCOMPARE(okClicks.count(), 1);
        QTest::keyClick(win, Qt::Key_L, Qt::AltModifier);
        QCOMPARE(delClicks.count(), 1);
        QCOMPARE(okClicks.count(), 1);

        // After the caption changes, the old letter stops clicking and the new one works.
        ok->setCaption(QStringLiteral("&Vazgeç"));
        QTest::keyClick(win, Qt::Key_T, Qt::AltModifier);
        QCOMPARE(okClicks.count(), 1);
        QTest::keyClick(win, Qt::Key_V, Qt::AltModifier);
        QCOMPARE(okClicks.count(), 2);

        // "&&" is a literal ampersand, so this caption has no access key and neither V nor B
        // clicks.
        ok->setCaption(QStringLiteral("A&&B"));
        QTest::keyClick(win, Qt::Key_V, Qt::AltModifier);
        QTest::keyClick(win, Qt::Key_B, Qt::AltModifier);
        QCOMPARE(okClicks.count(), 2);
    }

    // While disabled, neither a click nor the access key raises a signal or gives focus; enabling
    // restores clicks.
    void disabledTakesNoInput()
    {
        TavXpButton *b = newButton(QSize(80, 25), QStringLiteral("&Tamam"));
        QSignalSpy clicks(b, &TavXpButton::Click);
        QSignalSpy downs(b, &TavXpButton::MouseDown);
        b->setEnabled(false);
        QCOMPARE(b->look(), XpLook::Disabled);
        systemMouse(b, QTest::MouseClick, QPoint(10, 10));
        QTest::keyClick(m_host->windowHandle(), Qt::Key_T, Qt::AltModifier);
        QVERIFY(!b->hasFocus());
        QCOMPARE(clicks.count(), 0);
        QCOMPARE(downs.count(), 0);
        b->setEnabled(true);
        systemMouse(b, QTest::MouseClick, QPoint(10, 10));
        QCOMPARE(clicks.count(), 1);
    }

    // The look follows the enabled state the button inherits from its window, both at creation and
    // when the window is enabled later.
    void createdInDisabledWindowLooksDisabled()
    {
        m_host->setEnabled(false);
        TavXpButton *b = newButton(QSize(80, 25));
        QCOMPARE(b->look(), XpLook::Disabled);
        m_host->setEnabled(true);
        QCOMPARE(b->look(), XpLook::Normal);
    }

    // Releasing at x=150, outside the 80-pixel button, still raises MouseUp but no Click.
    void releaseOutsideIsNoClick()
    {
        TavXpButton *b = newButton(QSize(80, 25));
        QSignalSpy clicks(b, &TavXpButton::Click);
        QSignalSpy ups(b, &TavXpButton::MouseUp);
        systemMouse(b, QTest::MousePress, QPoint(10, 10));
        systemMouse(b, QTest::MouseRelease, QPoint(150, 10));
        QCOMPARE(ups.count(), 1);
        QCOMPARE(clicks.count(), 0);
    }

    // Builds the ControlsForm from its Designer description and checks that captions, disabled
    // state, size, label text and pager text set there are applied, and that a button made by the
    // form clicks.
    void designerForm()
    {
        QWidget form;
        Ui::ControlsForm ui;
        ui.setupUi(&form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(ui.TavXpButton1->Caption(), QStringLiteral("&Tamam"));
        QCOMPARE(ui.TavXpButton2->Caption(), QStringLiteral("TavXpButton2"));
        QCOMPARE(ui.TavXpButton2->look(), XpLook::Disabled);
        QCOMPARE(ui.TavXpButton1->size(), QSize(81, 25));
        QCOMPARE(ui.zib_label1->BtnText(), QStringLiteral("Telefon Defteri - Kayıtlı Kişiler ve Gruplar"));
        QCOMPARE(ui.zibPager1->findChild<QLineEdit *>(QStringLiteral("Text1"))->text(), QStringLiteral("3/12"));
        QSignalSpy clicks(ui.TavXpButton1, &TavXpButton::Click);
        systemMouse(ui.TavXpButton1, QTest::MouseClick, QPoint(10, 10));
        QCOMPARE(clicks.count(), 1);
    }
};

QTEST_MAIN(TestTavXpButton)
#include "tst_tavxpbutton.moc"

#pragma once

// The ways a user ends a wait in a window, for the tests that end waits at
// random moments: "Vazgeç" on the wait box, Escape in the window, a click on a
// way out (as the navigation bar is one), a click elsewhere in the window
// (which a wait refuses with a sign) and nothing at all.
#include "ui/inputguard.h"
#include "ui/stoppablewait.h"
#include "ui/waitbox.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

enum class WaitEnd { Stop, Escape, WayOut, RefusedClick, None };

inline const char *waitEndName(WaitEnd e)
{
    switch (e) {
    case WaitEnd::Stop: return "Vazgeç";
    case WaitEnd::Escape: return "Escape";
    case WaitEnd::WayOut: return "another page";
    case WaitEnd::RefusedClick: return "a click in the window";
    case WaitEnd::None: return "nothing";
    }
    return "?";
}

// Two buttons in `host`: a way out that runs `goOut`, and one that is none.
// Each counts the clicks it acted on.
class WaitEnding
{
public:
    // What the window was like when the ending came.
    struct Seen {
        bool fired = false;
        bool during = false;  // the wait box was up
        bool guarded = false; // the window was held
        bool stoppable = false; // by a wait that can be stopped
        QString step;         // the wait box's step then
    };

    WaitEnding(QWidget &host, std::function<void()> goOut)
        : wayOut(new QPushButton(QStringLiteral("Telefon Defteri"), &host)),
          other(new QPushButton(QStringLiteral("Başka"), &host)), m_host(host)
    {
        InputGuard::markWayOut(wayOut);
        QObject::connect(wayOut, &QPushButton::clicked, &host, [this, goOut = std::move(goOut)] {
            ++wayOutClicks;
            goOut();
        });
        other->move(0, 440);
        QObject::connect(other, &QPushButton::clicked, &host, [this] { ++otherClicks; });
        wayOut->show();
        other->show();
    }

    // Ends the wait `end`'s way `ms` after now; `seen` tells what was found then.
    void endAfter(int ms, WaitEnd end, Seen &seen)
    {
        seen = Seen{};
        QTimer::singleShot(ms, &m_host, [this, end, &seen] {
            seen.fired = true;
            frmBekle *box = frmBekle::shared();
            seen.during = box && box->isVisible();
            seen.step = box ? box->stepText() : QString();
            seen.guarded = InputGuard::isGuarded(&m_host);
            seen.stoppable = StoppableWait::anyRunning();
            switch (end) {
            case WaitEnd::Stop:
                if (seen.during)
                    QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("cmdVazgec")), Qt::LeftButton);
                break;
            case WaitEnd::Escape: QTest::keyClick(&m_host, Qt::Key_Escape); break;
            case WaitEnd::WayOut: QTest::mouseClick(wayOut, Qt::LeftButton); break;
            case WaitEnd::RefusedClick: QTest::mouseClick(other, Qt::LeftButton); break;
            case WaitEnd::None: break;
            }
        });
    }
    // Whether the ending stopped the wait it came during: Escape and a way out
    // stop a stoppable wait from its start, "Vazgeç" once its box is up.
    static bool stopped(WaitEnd end, const Seen &seen)
    {
        return seen.stoppable
               && (end == WaitEnd::Escape || end == WaitEnd::WayOut || (end == WaitEnd::Stop && seen.during));
    }

    QPushButton *const wayOut;
    QPushButton *const other;
    int wayOutClicks = 0;
    int otherClicks = 0;

private:
    QWidget &m_host;
};

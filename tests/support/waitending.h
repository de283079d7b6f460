#pragma once

// A wait ended one of the user's ways `ms` after it began, for the tests of
// waits on the provider: the ways, the buttons and what was found at the
// moment are those of WaitEnds, with the step the wait box showed then.
#include "support/waitends.h"

#include <QTimer>

#include <functional>

using WaitEnd = WaitEnds::End;

inline const char *waitEndName(WaitEnd e)
{
    return WaitEnds::name(e);
}

// A way out in `host` that runs `goOut`, and a button that is none; each
// counts the clicks it acted on.
class WaitEnding : public WaitEnds::Buttons
{
public:
    // What the window was like when the ending came.
    struct Seen : WaitEnds::Moment {
        QString step; // the wait box's step then
    };

    WaitEnding(QWidget &host, std::function<void()> goOut) : Buttons(&host, std::move(goOut)), m_host(host) {}

    // Ends the wait `end`'s way `ms` after now; `seen` tells what was found then.
    void endAfter(int ms, WaitEnd end, Seen &seen)
    {
        seen = Seen{};
        QTimer::singleShot(ms, &m_host, [this, end, &seen] {
            const frmBekle *box = frmBekle::shared();
            seen.step = box ? box->stepText() : QString();
            WaitEnds::act(end, &m_host, wayOut, other, seen, [] {});
        });
    }
    // Whether the ending stopped the wait it came during: Escape and a way out
    // stop a stoppable wait from its start, "Vazgeç" once its box is up.
    static bool stopped(WaitEnd end, const Seen &seen)
    {
        return seen.stoppable
               && (end == WaitEnd::Escape || end == WaitEnd::WayOut || (end == WaitEnd::Stop && seen.during));
    }

private:
    QWidget &m_host;
};

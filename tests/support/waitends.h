#pragma once

// What the tests of a long wait ended every way share: the ways a user ends a
// wait, the seed they are drawn from, and doing one of them at its moment.
#include "ui/inputguard.h"
#include "ui/stoppablewait.h"
#include "ui/waitbox.h"

#include <QByteArray>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <utility>

namespace WaitEnds {

// "Vazgeç" on the wait box, Escape in the window, a click on a way out (the
// navigation bar's part), a click elsewhere in the window, nothing at all,
// and the program's end.
enum class End { Stop, Escape, WayOut, RefusedClick, None, ProgramEnd };

inline const char *name(End e)
{
    switch (e) {
    case End::Stop: return "Vazgeç";
    case End::Escape: return "Escape";
    case End::WayOut: return "another page";
    case End::RefusedClick: return "a click in the window";
    case End::None: return "nothing";
    case End::ProgramEnd: return "the program's end";
    }
    return "?";
}

// Whether `e` asks a running wait to stop.
inline bool asksStop(End e)
{
    return e == End::Stop || e == End::Escape || e == End::WayOut || e == End::ProgramEnd;
}

// The run's seed, from `seedVariable` or drawn (and printed, and printed
// again for a replay when the test fails), and its number of cases from
// `casesVariable` or `defaultCases`.
class Seeded
{
public:
    Seeded(const char *seedVariable, const char *casesVariable, int defaultCases) : m_variable(seedVariable)
    {
        const QByteArray given = qgetenv(seedVariable);
        seed = given.isEmpty() ? QRandomGenerator::global()->generate() : given.toUInt();
        cases = qEnvironmentVariableIsSet(casesVariable) ? qEnvironmentVariableIntValue(casesVariable) : defaultCases;
        random.seed(seed);
        atShow.seed(seed ^ 0x5bd1e995u);
        qInfo("%s=%u", seedVariable, seed);
    }
    ~Seeded()
    {
        if (QTest::currentTestFailed())
            qWarning("replay with %s=%u", m_variable, seed);
    }
    Seeded(const Seeded &) = delete;
    Seeded &operator=(const Seeded &) = delete;

    quint32 seed = 0;
    int cases = 0;
    QRandomGenerator random;
    // Whether a case's ending comes as the box shows (AtBoxShow), drawn apart
    // so that a seed draws the same cases from `random` as before it existed.
    QRandomGenerator atShow;
    // A case's moment: `ms` as drawn, or (one case in four) as the box shows (-1).
    int moment(int ms) { return atShow.bounded(4) == 0 ? -1 : ms; }

private:
    const char *m_variable;
};

// What was found when the ending came.
struct Moment {
    bool fired = false;
    bool during = false;  // the wait box was up
    bool guarded = false; // the window was held
    bool offersStop = false; // the box showed its "Vazgeç", ready to be pressed
    bool stoppable = false;  // the window was held by work the user may stop (a way out stops it)
};

// What every wait ended at `m` leaves once it is over: a box the user saw
// offered its "Vazgeç" from its first moment, nothing holds `window` and no
// wait box is left up. Empty when so, else what is wrong.
inline QString leftClean(const Moment &m, const QWidget *window)
{
    if (m.during && !m.offersStop)
        return QStringLiteral("the wait box showed without its \"Vazgeç\"");
    if (InputGuard::isGuarded(window))
        return QStringLiteral("the window is still held");
    if (frmBekle::shared() && frmBekle::shared()->isVisible())
        return QStringLiteral("a wait box is left up");
    return {};
}

// Calls `act` once, as soon as the next wait box has shown: in the events that
// run while it appears, the earliest moment a user can reach it.
class AtBoxShow : public QObject
{
public:
    AtBoxShow(QObject *context, std::function<void()> act) : QObject(context), m_act(std::move(act))
    {
        qApp->installEventFilter(this);
    }
    ~AtBoxShow() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_act && event->type() == QEvent::Show && qobject_cast<frmBekle *>(watched))
            QTimer::singleShot(0, this, std::exchange(m_act, {}));
        return false;
    }

private:
    std::function<void()> m_act;
};

// Calls `act` once: `ms` milliseconds from now, or with `ms` below 0 as soon as
// the next wait box shows (AtBoxShow). Either way the test's verdict comes from
// what `act` found (Moment), never from the time.
inline QString momentName(int ms)
{
    return ms < 0 ? QStringLiteral("as the box shows") : QStringLiteral("after %1 ms").arg(ms);
}

inline void when(int ms, QObject *context, std::function<void()> act)
{
    if (ms < 0)
        new AtBoxShow(context, std::move(act));
    else
        QTimer::singleShot(ms, context, std::move(act));
}

// Two buttons on the window of a wait: a way out (as the navigation bar is
// one; `go` shows the page it asks for) and one that is none, each counting
// the clicks it acted on.
struct Buttons {
    QPushButton *wayOut = nullptr;
    QPushButton *other = nullptr;
    int wayOutClicks = 0;
    int otherClicks = 0;

    template <typename Go> Buttons(QWidget *host, Go go)
    {
        wayOut = new QPushButton(QStringLiteral("Telefon Defteri"), host);
        InputGuard::markWayOut(wayOut);
        QObject::connect(wayOut, &QPushButton::clicked, host, [this, go] {
            ++wayOutClicks;
            go();
        });
        other = new QPushButton(QStringLiteral("Başka"), host);
        other->move(0, 440);
        QObject::connect(other, &QPushButton::clicked, host, [this] { ++otherClicks; });
        wayOut->show();
        other->show();
    }
    // The click on `other` drawn at `m`: refused with a sign while the wait
    // held the window, acted on otherwise (counts from before the wait).
    bool otherActedOrRefused(const Moment &m, int refusedBefore, int otherBefore) const
    {
        return m.guarded ? InputGuard::refusedCount() == refusedBefore + 1 && otherClicks == otherBefore
                         : otherClicks == otherBefore + 1;
    }
    // The click on `wayOut` drawn at `m`: acted on (its page shown), also
    // while a wait the user may stop held the window, box shown or not yet;
    // refused with a sign only by a wait that cannot be stopped.
    bool wayOutActedOrRefused(const Moment &m, int refusedBefore, int wayOutBefore) const
    {
        return m.guarded && !m.stoppable
                   ? InputGuard::refusedCount() == refusedBefore + 1 && wayOutClicks == wayOutBefore
                   : wayOutClicks == wayOutBefore + 1;
    }
    Buttons(const Buttons &) = delete;
    Buttons &operator=(const Buttons &) = delete;
};


// Does `end` now, in `window` (a click on `wayOut` or `other` for those two
// ways; Escape in the wait box instead when `escapeInBox` and one is up, as
// when the window manager gave it the focus); the program's end is the
// caller's `programEnd`.
template <typename ProgramEnd>
void act(End end, QWidget *window, QWidget *wayOut, QWidget *other, Moment &m, ProgramEnd programEnd,
         bool escapeInBox = false)
{
    m.fired = true;
    frmBekle *box = frmBekle::shared();
    m.during = box && box->isVisible();
    m.guarded = InputGuard::isGuarded(window);
    m.stoppable = InputGuard::isStoppable(window);
    const QPushButton *stop = box ? box->findChild<QPushButton *>(QStringLiteral("cmdVazgec")) : nullptr;
    m.offersStop = m.during && stop && stop->isVisibleTo(box) && stop->isEnabled();
    switch (end) {
    case End::Stop:
        if (m.during)
            QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("cmdVazgec")), Qt::LeftButton);
        break;
    case End::Escape:
        QTest::keyClick(escapeInBox && m.during ? static_cast<QWidget *>(box) : window, Qt::Key_Escape);
        break;
    case End::WayOut:
        if (wayOut)
            QTest::mouseClick(wayOut, Qt::LeftButton);
        break;
    case End::RefusedClick:
        QTest::mouseClick(other, Qt::LeftButton);
        break;
    case End::None:
        break;
    case End::ProgramEnd:
        programEnd();
        break;
    }
}

} // namespace WaitEnds

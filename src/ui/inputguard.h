#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// Keeps the user's hands off a window while the program works in it: filling a
// list, building and posting a package, printing, exporting, importing.
//
// While a guard lives, every mouse, wheel, key, shortcut and touch event meant for
// the window of `inside` (the main window when `inside` is a hosted page, so the
// navigation bar and the title strip are included) is held from it. Nothing the
// user does is lost without a sign: a press or a key that is not acted on is
// refused visibly (the wait cursor at once, and a word in the wait box when one
// is up). Message boxes and dialogs are windows of their own and keep working.
// The synchronous transport holds input back while it waits; those events are
// refused as well when the guard ends, so a click made during the wait is not
// replayed afterwards. Guards nest: the newest guard of a window decides.
//
// A guard over work the user may stop (setStop) acts on two things instead of
// refusing them: Escape stops the work, as the wait box's "Vazgeç" does, and a
// press on a widget marked as a way out (markWayOut: the navigation bar) stops
// the work and then goes through, so the page it asks for is shown. Such a
// guard that let a press on a way out through waits, when it ends, for that
// press's release (a real mouse gives it a moment later), so the release goes
// where the press went instead of to the guard that comes next.
//
// A release is never refused without a sign unless its press was: a button
// pressed while nothing held the window (or let through) and let go while a
// guard holds it has its click refused visibly, as a press would be.
class InputGuard : public QObject
{
    Q_OBJECT
public:
    explicit InputGuard(QWidget *inside);
    ~InputGuard() override;
    InputGuard(const InputGuard &) = delete;
    InputGuard &operator=(const InputGuard &) = delete;

    // Whether some guard keeps input from `w`'s window now.
    static bool isGuarded(const QWidget *w);
    // Whether the newest guard of `w`'s window holds work the user may stop.
    static bool isStoppable(const QWidget *w);

    // What stops the guarded work; empty (the default): nothing passes.
    void setStop(std::function<void()> stop) { m_stop = std::move(stop); }
    // Called after each refused press or key: a wait whose box is not up yet
    // brings it, so the refusal's word is seen.
    void setOnRefusal(std::function<void()> onRefusal) { m_onRefusal = std::move(onRefusal); }
    // Input to `w` and its children stops a stoppable wait and goes through.
    static void markWayOut(QWidget *w);

    // Presses and keys refused by any guard since the program started, with
    // the sign shown for each (for the checks of what a wait does with input).
    static int refusedCount();
    // What the wait box says once the user's input has been refused.
    static QString refusalText(bool stoppable);
    // The sign of one refused press or key: counted, the word in the wait box
    // when one is up, and a beep.
    static void signRefusal(bool stoppable);

    // How long the end of a guard that let a press on a way out through waits
    // for its release.
    static constexpr int WayOutReleaseMs = 2000;
    // Turns the event loop until no mouse button is held, for at most
    // WayOutReleaseMs (not at all when nothing is held or the program ends).
    static void awaitRelease();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool heldFromWindow(QObject *watched) const;
    bool newestFor() const;
    void refuse(QEvent *event);

    QPointer<QWidget> m_window;
    const QWidget *m_key = nullptr; // the window as registered, also once it is gone
    std::function<void()> m_stop;
    std::function<void()> m_onRefusal;
    bool m_cursorSet = false;
    bool m_wayOutHeld = false; // a press on a way out went through; its release not yet
};

#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Keeps the user's hands off a window while the program works in it: filling a
// list, building and posting a package, printing, exporting, importing.
//
// While a guard lives, every mouse, wheel, key, shortcut and touch event meant for
// the window of `inside` (the main window when `inside` is a hosted page, so the
// navigation bar and the title strip are included) is dropped. Message boxes and
// dialogs are windows of their own and keep working. The synchronous transport
// holds input back while it waits; those events are dropped as well when the guard
// ends, so a click made during the wait is not replayed afterwards. Guards nest.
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    const QWidget *m_key = nullptr; // the window as registered, also once it is gone
};

#pragma once

#include <QObject>

class TextoriaApp;

// A close asked by a signal (SIGTERM at log-out or shutdown, SIGHUP, SIGINT;
// TerminationWatch) is a close: the package ids held while the data file could
// not take them are written, the main window is closed the way the user closes
// it, and the event loops end, so the program leaves by its normal road (its lock
// released, the rest of what is held in its file). Nothing waits for a user: the
// quit is posted before the window is closed, so a box the close shows ends too,
// and a box that opens later (the start was still under way) is closed as it shows.
class SignalClose : public QObject
{
    Q_OBJECT
public:
    explicit SignalClose(TextoriaApp &app, QObject *parent = nullptr);

    // Whether a close was asked: a start that is still under way ends there.
    bool requested() const { return m_signal != 0; }
    int signalNumber() const { return m_signal; }

    void close(int signalNumber);

protected:
    // Once closing, a box that opens (a step of the start that was under way) is
    // closed as it shows.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TextoriaApp &m_app;
    int m_signal = 0;
};

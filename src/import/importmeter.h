#pragma once

#include <QObject>
#include <QTimer>

struct AppState;
class QLabel;
class QProgressBar;

// The figures of a running import, shown in the import window's progress
// frame and, the very same figures at the very same moment, in the wait box
// over it: the rows processed and the progress bar at each tick of the row
// timer (Timer1), the rows per second at each tick of the speed timer
// (Timer2), both every second while the row loop runs. The box keeps no count
// of its own meanwhile (its own timer stays off), so the two never disagree.
class ImportMeter : public QObject
{
    Q_OBJECT
public:
    struct Labels
    {
        QLabel *sourceRows;    // lblDisVeriKaySay
        QLabel *processedRows; // lblDisVeriSatirSay
        QLabel *speed;         // lblIslemHizi
        QProgressBar *bar;     // ProgressBar1
    };
    ImportMeter(const AppState &state, Labels labels, QObject *parent = nullptr);

    // The frame shown anew: the three values empty, the seconds at 0.
    void clear();
    // A row loop over `rows` source rows begins: the count shown, the speed "0",
    // both timers on.
    void started(int rows);
    // The row loop ended: the final count shown, both timers off.
    void finished();
    void stop();

    // One tick of each timer.
    void rowTick();
    void speedTick();

private:
    const AppState &m_state;
    Labels m_labels;
    QTimer m_rowTimer;
    QTimer m_speedTimer;
    qint32 m_seconds = 0;
};

#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

struct AppState;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The wait box: a small top-most window at the right edge of the screen that
// shows how far a long loop is, from AppState::ProgressDone and ProgressTotal.
//
// Callers set the counters, show the box (with the timer when percent and speed
// matter), advance ProgressDone while processing events, and close it.
class frmBekle : public QDialog
{
    Q_OBJECT
public:
    struct Reading {
        int percent = 0;
        QString caption;   // "150/600 (%25)"
        QString speed;     // "50 kayıt/saniye"
    };
    // What a tick shows after `ticks` seconds. Halves round to the even neighbour;
    // a total of 0 shows 0 % and a done count past the total shows 100 %.
    static Reading reading(qint32 done, qint32 total, int ticks);
    // What the counters count when they are no records: `perUnit` of them make
    // one `name` (a restore counts KiB and shows MB: {"MB", 1024}).
    struct Unit {
        QString name;
        qint32 perUnit = 1;
    };
    // The same reading with the figures in `unit` ("12/350 MB (%3)", "6 MB/saniye").
    static Reading reading(qint32 done, qint32 total, int ticks, const Unit &unit);
    // The box's figures in `unit` from the next tick on (records until set).
    void setUnit(const Unit &unit);

    explicit frmBekle(const AppState &state, QWidget *parent = nullptr);

    // Shows percent and speed every second (Label2, lblIslemHiz, Timer1).
    void startProgressTimer();
    void stopProgressTimer();
    void setStepText(const QString &text);
    // A word to the user in place of the step (input refused while the box is up).
    void showNote(const QString &text);
    QString stepText() const;
    // A "Vazgeç" button on the box that calls `onStop` (the work it waits for
    // can be stopped); an empty function takes the button away again.
    void setStopHandler(std::function<void()> onStop);
    // What pressing "Vazgeç" does, once; false when the box has no "Vazgeç".
    bool requestStop();
    // One second of the timer; public so a caller's loop or a test can drive it.
    void tick();
    // Figures a caller counts itself (an import window's, shown beside the box),
    // shown as they are: the bar and the caption "done/total (%percent)", and
    // the speed line (made visible). The box's own timer is then left off.
    void showCount(qint64 done, qint64 total, int percent);
    void showSpeed(const QString &text);
    int ticks() const { return m_ticks; }

    // The process's one wait box: pages show it and any page may close it.
    // With `onStop` the box has its "Vazgeç" from the moment it shows (events
    // run while it appears, and a stop asked then is never lost).
    static frmBekle *showShared(const AppState &state, bool withTimer, QWidget *parent = nullptr,
                                std::function<void()> onStop = {});
    static frmBekle *shared();
    static void closeShared();

protected:
    void showEvent(QShowEvent *event) override;
    // Escape in the box (the window manager gives it the focus when it shows):
    // what "Vazgeç" does when the box has one, else it is refused with a sign
    // (InputGuard::signRefusal); the box stays up until its wait ends either way.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *m_label1 = nullptr;
    QLabel *m_label2 = nullptr;
    QLabel *m_speed = nullptr;
    QProgressBar *m_bar = nullptr;
    QTimer *m_timer = nullptr;
    QPushButton *m_stop = nullptr;
    std::function<void()> m_onStop;
    const AppState &m_state;
    int m_ticks = 0;
    Unit m_unit;
};

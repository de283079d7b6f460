#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

// The hover timer of the painted controls: started by the control on a pointer
// move over it, it checks IsMouseOver every millisecond (as often as the event loop
// allows) and stops, emitting pointerLeft(), at the first tick that finds the
// pointer gone. It runs only while a hover look is shown; it is the only polling.
class HoverWatch : public QObject
{
    Q_OBJECT
public:
    explicit HoverWatch(QWidget *control);

    void start();
    void stop();
    bool isActive() const { return m_timer.isActive(); }

signals:
    // The pointer has left the control; the watch has stopped already.
    void pointerLeft();

private:
    void tick();

    QWidget *m_control = nullptr;
    QTimer m_timer;
};

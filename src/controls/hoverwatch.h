#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// The hover watch of the painted controls: started by the control on a pointer
// move over it, it stops, emitting pointerLeft(), once the pointer is no longer
// over the control itself (IsMouseOver): the control's leave event, the pointer
// entering one of its children that takes mouse events, or the control being
// hidden. It follows those events while a hover look is shown; nothing polls.
class HoverWatch : public QObject
{
    Q_OBJECT
public:
    explicit HoverWatch(QWidget *control);

    void start();
    void stop();
    bool isActive() const { return m_active; }

signals:
    // The pointer has left the control; the watch has stopped already.
    void pointerLeft();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void left();

    QWidget *m_control = nullptr;
    // Children that take mouse events: over them the pointer is off the control.
    QList<QPointer<QWidget>> m_children;
    bool m_active = false;
};

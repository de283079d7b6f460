#pragma once

#include <QObject>
#include <QTimer>

// The wait cursor over the program while work goes on past a moment: work
// that ends within DelayMs shows nothing, longer work is seen to be going on.
// The work runs off the GUI thread (a list's rest), so the cursor is painted.
class BusySign : public QObject
{
    Q_OBJECT
public:
    static constexpr int DelayMs = 300;

    explicit BusySign(QObject *parent = nullptr);
    ~BusySign() override;

    void setBusy(bool busy);
    // The cursor is showing.
    bool shown() const { return m_shown; }

private:
    void show();
    void hide();

    QTimer m_delay;
    bool m_shown = false;
};

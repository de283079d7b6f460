#pragma once

// Looks at an import window's progress frame and at the wait box over it at
// drawn moments while the import runs (a tick of either of the window's timers
// now and then besides their own, as a timer would give it then), and keeps the
// first moment the two disagreed on the rows processed with the source's count
// and the percent (the box's caption), the bar, or the rows per second.
#include "ui/stoppablewait.h"
#include "ui/waitbox.h"

#include <QLabel>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTimer>
#include <QWidget>

#include <functional>

class FiguresWatch
{
public:
    FiguresWatch(QWidget *window, QRandomGenerator &random, std::function<void()> rowTick,
                 std::function<void()> speedTick)
        : m_window(window)
    {
        const auto label = [window](const char *name) { return window->findChild<QLabel *>(QLatin1String(name)); };
        m_sourceRows = label("lblDisVeriKaySay");
        m_processed = label("lblDisVeriSatirSay");
        m_speed = label("lblIslemHizi");
        m_bar = window->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
        m_look.setSingleShot(true);
        QObject::connect(&m_look, &QTimer::timeout, window, [this, &random, rowTick, speedTick] {
            m_look.start(random.bounded(3));
            // While the import's wait runs (its box goes with it, before the closing word).
            if (!StoppableWait::anyRunning() || m_processed->text().isEmpty() || !m_fault.isEmpty())
                return;
            if (const int tick = random.bounded(3); tick == 1)
                rowTick();
            else if (tick == 2)
                speedTick();
            look();
        });
        m_look.start(0);
    }
    // Every timer of the window ticks every `ms`.
    bool setTickInterval(int ms) const
    {
        int found = 0;
        for (const char *name : {"Timer1", "Timer2"}) {
            if (auto *timer = m_window->findChild<QTimer *>(QLatin1String(name))) {
                timer->setInterval(ms);
                ++found;
            }
        }
        return found == 2;
    }
    const QString &fault() const { return m_fault; }
    // Looks with figures on their way (some rows processed, not all) and a bar that moved in the box.
    bool sawMidway() const { return m_midway > 0 && m_barSeen; }
    QString said() const { return QStringLiteral("%1 looks, %2 midway").arg(m_looks).arg(m_midway); }

private:
    void look()
    {
        frmBekle *box = frmBekle::shared();
        if (!box) {
            m_fault = QStringLiteral("no wait box over the running import");
            return;
        }
        ++m_looks;
        const QString count = m_processed->text();
        const QString caption =
            QStringLiteral("%1/%2 (%%3)").arg(count, m_sourceRows->text()).arg(m_bar->value());
        const int boxBar = box->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"))->value();
        const QLabel *boxSpeed = box->findChild<QLabel *>(QStringLiteral("lblIslemHiz"));
        const QString speed = m_speed->text();
        // The box's caption is set at the first tick; the speed line once the loop begins.
        if (count != QLatin1String("0") && box->windowTitle() != caption)
            m_fault = QStringLiteral("box \"%1\", window \"%2\"").arg(box->windowTitle(), caption);
        else if (boxBar != m_bar->value())
            m_fault = QStringLiteral("box bar %1, window bar %2").arg(boxBar).arg(m_bar->value());
        else if (!speed.isEmpty() && (boxSpeed->text() != speed || !boxSpeed->isVisibleTo(box)))
            m_fault = QStringLiteral("box speed \"%1\", window speed \"%2\"").arg(boxSpeed->text(), speed);
        const int done = count.toInt();
        m_midway += done > 0 && done < m_sourceRows->text().toInt() ? 1 : 0;
        m_barSeen = m_barSeen || boxBar > 0;
    }

    QWidget *m_window;
    QLabel *m_sourceRows = nullptr;
    QLabel *m_processed = nullptr;
    QLabel *m_speed = nullptr;
    QProgressBar *m_bar = nullptr;
    QTimer m_look;
    QString m_fault;
    int m_looks = 0;
    int m_midway = 0;
    bool m_barSeen = false;
};

/*
 * Shows a running import's figures from the shared AppState counters in the frame's labels and
 * bar, and in the shared wait box when one exists. started() shows the source row count and starts
 * both one-second timers. On each tick, rowTick and speedTick read ProgressDone and ProgressTotal.
 * finished() shows the final count and stops the timers. clear() resets the seconds the speed is
 * averaged over, so the frame is cleared before each run.
 */
#include "import/importmeter.h"

#include "core/appstate.h"
#include "import/importprogress.h"
#include "ui/waitbox.h"

#include <QLabel>
#include <QProgressBar>

#include <limits>

ImportMeter::ImportMeter(const AppState &state, Labels labels, QObject *parent)
    : QObject(parent), m_state(state), m_labels(labels)
{
    m_rowTimer.setObjectName(QStringLiteral("Timer1"));
    m_speedTimer.setObjectName(QStringLiteral("Timer2"));
    m_rowTimer.setParent(this);
    m_speedTimer.setParent(this);
    m_rowTimer.setInterval(1000);
    m_speedTimer.setInterval(1000);
    connect(&m_rowTimer, &QTimer::timeout, this, &ImportMeter::rowTick);
    connect(&m_speedTimer, &QTimer::timeout, this, &ImportMeter::speedTick);
}

void ImportMeter::clear()
{
    m_labels.sourceRows->clear();
    m_labels.processedRows->clear();
    m_labels.speed->clear();
    m_seconds = 0;
}

void ImportMeter::started(int rows)
{
    m_labels.sourceRows->setText(QString::number(rows));
    m_labels.speed->setText(QStringLiteral("0"));
    if (frmBekle *box = frmBekle::shared())
        box->showSpeed(m_labels.speed->text());
    m_rowTimer.start();
    m_speedTimer.start();
}

void ImportMeter::finished()
{
    // Read after the loop has ended so the count is the final one; the bar keeps the value of its
    // last tick.
    const qint64 done = m_state.ProgressDone;
    m_labels.processedRows->setText(QString::number(done));
    if (frmBekle *box = frmBekle::shared())
        box->showCount(done, m_state.ProgressTotal, m_labels.bar->value());
    stop();
}

void ImportMeter::stop()
{
    m_rowTimer.stop();
    m_speedTimer.stop();
}

void ImportMeter::rowTick()
{
    // Read once: the window and the box show the same moment.
    const qint64 done = m_state.ProgressDone;
    const qint64 total = m_state.ProgressTotal;
    const int percent = ImportProgress::percent(done, total);
    m_labels.processedRows->setText(QString::number(done));
    m_labels.bar->setValue(percent);
    if (frmBekle *box = frmBekle::shared())
        box->showCount(done, total, percent);
}

void ImportMeter::speedTick()
{
    // Capped so a very long run cannot overflow the qint32. The speed is an average since clear():
    // 500 rows after 4 ticks shows 125 kayıt/saniye.
    if (m_seconds < std::numeric_limits<qint32>::max())
        ++m_seconds;
    m_labels.speed->setText(QString::number(ImportProgress::speed(m_state.ProgressDone, m_seconds))
                            + QStringLiteral(" kayıt/saniye"));
    if (frmBekle *box = frmBekle::shared())
        box->showSpeed(m_labels.speed->text());
}

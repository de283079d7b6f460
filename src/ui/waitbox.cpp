/*
 * Shows a small top-most wait window whose bar, title and speed line are refreshed once a second
 * by tick from the counters of the AppState it was built with. reading turns those counters into
 * percent, caption and speed, in records or in a set unit. One process-wide box lives in g_shared:
 * showShared makes or reuses it and sets its stop handler before showing it, and closeShared stops
 * its timer and closes it, after which the box deletes itself. Vazgeç and Escape both go through
 * requestStop, which calls the handler at most once until a handler is set again.
 */
#include "ui/waitbox.h"

#include "core/appstate.h"
#include "ui/inputguard.h"
#include "ui/windowprocs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// A QPointer, so once the closed box has deleted itself, shared() and showShared see null instead
// of a dangling pointer.
QPointer<frmBekle> g_shared;

// Rounds halves to the even neighbour (12.5 -> 12, 37.5 -> 38).
int roundHalfEven(double v)
{
    // std::nearbyint follows the current rounding mode, which by default rounds halves to even.
    return int(std::nearbyint(v));
}
} // namespace

namespace {
QString caption(qint64 done, qint64 total, int percent)
{
    return QStringLiteral("%1/%2 (%%3)").arg(done).arg(total).arg(percent);
}
} // namespace

frmBekle::Reading frmBekle::reading(qint32 done, qint32 total, int ticks)
{
    Reading r;
    // Without a total the percent stays 0. For example 150 of 600 gives 25, and 700 of 600 gives
    // 117, clamped to 100.
    if (total > 0)
        r.percent = std::clamp(roundHalfEven(double(done) / double(total) * 100.0), 0, 100);
    r.caption = caption(done, total, r.percent);
    // Speed is the count so far over the seconds shown: 150 done after 3 ticks gives 150 / 3 = 50,
    // so "50 kayıt/saniye"; before the first tick it is 0.
    const int perSecond = ticks > 0 ? roundHalfEven(double(done) / double(ticks)) : 0;
    r.speed = QStringLiteral("%1 kayıt/saniye").arg(perSecond);
    return r;
}

frmBekle::Reading frmBekle::reading(qint32 done, qint32 total, int ticks, const Unit &unit)
{
    if (unit.name.isEmpty())
        return reading(done, total, ticks);
    Reading r = reading(done, total, ticks);
    // A perUnit of 0 or less counts as 1, so the division below never divides by zero.
    const double per = std::max(1, unit.perUnit);
    const auto inUnits = [per](double v) { return qint64(roundHalfEven(v / per)); };
    // Example: 12800 KiB done with {"MB", 1024} gives 12.5, which rounds to 12, so the caption
    // shows "12/... MB".
    r.caption = QStringLiteral("%1/%2 %3 (%%4)").arg(inUnits(done)).arg(inUnits(total)).arg(unit.name).arg(r.percent);
    r.speed = QStringLiteral("%1 %2/saniye").arg(ticks > 0 ? inUnits(double(done) / double(ticks)) : 0).arg(unit.name);
    return r;
}

void frmBekle::setUnit(const Unit &unit)
{
    m_unit = unit;
}

frmBekle::frmBekle(const AppState &state, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      m_state(state)
{
    setObjectName(QStringLiteral("frmBekle"));
    // A box built directly stays alive when it closes; showShared turns deletion on only for the
    // shared box.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(344, 73); // 5160 x 1095 twips
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(32, 32));

    m_label1 = new QLabel(QStringLiteral("İşleminiz Yapılıyor. Lütfen Bekleyiniz ..."), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    QFont italic(QStringLiteral("Tahoma"));
    italic.setPointSizeF(8.25);
    italic.setItalic(true);
    m_label1->setFont(italic);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(14);

    m_label2 = new QLabel(QStringLiteral("İşlem Hızı : "), this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_speed = new QLabel(this);
    m_speed->setObjectName(QStringLiteral("lblIslemHiz"));
    m_label2->hide();
    m_speed->hide();

    m_stop = new QPushButton(QStringLiteral("Vazgeç"), this);
    m_stop->setObjectName(QStringLiteral("cmdVazgec"));
    m_stop->setFixedHeight(18);
    m_stop->hide();
    connect(m_stop, &QPushButton::clicked, this, &frmBekle::requestStop);

    auto *speedRow = new QHBoxLayout;
    speedRow->addWidget(m_label2);
    speedRow->addWidget(m_speed, 1);
    speedRow->addWidget(m_stop);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(m_label1);
    column->addWidget(m_bar);
    column->addLayout(speedRow);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(picture);
    row->addLayout(column, 1);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &frmBekle::tick);
}

void frmBekle::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Speed is counted from each showing, not from when the box was built.
    m_ticks = 0;
    PinToRightEdge(this);
}

void frmBekle::startProgressTimer()
{
    m_label2->show();
    m_speed->show();
    m_timer->start();
}

void frmBekle::stopProgressTimer()
{
    m_timer->stop();
}

void frmBekle::setStopHandler(std::function<void()> onStop)
{
    m_onStop = std::move(onStop);
    m_stop->setEnabled(true);
    // Re-enabling matters for a reused shared box: an earlier requestStop left Vazgeç disabled.
    m_stop->setVisible(bool(m_onStop));
}

void frmBekle::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // A box without "Vazgeç" waits for work nobody may stop: the key is
        // refused with the same sign as any other held back meanwhile.
        if (!requestStop())
            InputGuard::signRefusal(false);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool frmBekle::requestStop()
{
    // Returning false lets keyPressEvent sign the refused Escape.
    if (!m_onStop)
        return false;
    if (m_stop->isEnabled()) {
        m_stop->setEnabled(false); // once is enough: the work ends on its own
        m_onStop();
    }
    // True even when Vazgeç is already disabled, so a repeated Escape is taken in silence instead
    // of being signed as refused.
    return true;
}

void frmBekle::setStepText(const QString &text)
{
    // Clears the red that showNote may have set.
    m_label1->setStyleSheet(QString());
    m_label1->setText(text);
}

void frmBekle::showNote(const QString &text)
{
    m_label1->setStyleSheet(QStringLiteral("color: #a00000"));
    m_label1->setText(text);
    raise();
}

void frmBekle::tick()
{
    ++m_ticks;
    // The caller advances the AppState counters; the box only reads them.
    const Reading r = reading(m_state.ProgressDone, m_state.ProgressTotal, m_ticks, m_unit);
    m_bar->setValue(r.percent);
    setWindowTitle(r.caption);
    m_speed->setText(r.speed);
}

void frmBekle::showCount(qint64 done, qint64 total, int percent)
{
    m_bar->setValue(std::clamp(percent, 0, 100));
    setWindowTitle(caption(done, total, percent));
}

void frmBekle::showSpeed(const QString &text)
{
    m_label2->show();
    m_speed->show();
    m_speed->setText(text);
}

frmBekle *frmBekle::showShared(const AppState &state, bool withTimer, QWidget *parent, std::function<void()> onStop)
{
    if (g_shared && &g_shared->m_state != &state) {
        g_shared->close(); // another application state's box (a test's): never mix counters
        g_shared = nullptr;
    }
    // An existing box is reused as it is, and `parent` is then ignored.
    if (!g_shared)
        g_shared = new frmBekle(state, parent);
    g_shared->setAttribute(Qt::WA_DeleteOnClose, true);
    // Without `onStop`, any handler set earlier is kept.
    if (onStop)
        g_shared->setStopHandler(std::move(onStop));
    g_shared->show();
    if (withTimer)
        g_shared->startProgressTimer();
    // Lets the box paint before the caller's work holds the thread. User input is left queued, yet
    // other queued events can ask for a stop here, which is why the handler is set first.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return g_shared;
}

frmBekle *frmBekle::shared()
{
    return g_shared;
}

void frmBekle::closeShared()
{
    if (g_shared) {
        g_shared->stopProgressTimer();
        g_shared->close();
        // Closed, it deletes itself when the event loop comes round: a wait that
        // begins before then is given a box of its own, not this one.
        g_shared = nullptr;
    }
}

QString frmBekle::stepText() const
{
    return m_label1->text();
}

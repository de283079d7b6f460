#include "ui/holdbanner.h"

#include "core/db/pellorastatus.h"
#include "ui/plaintext.h"

#include <QLabel>

HoldBanner::HoldBanner(QLabel *label, QString dataFolder, QObject *parent)
    : QObject(parent), m_label(label), m_dataFolder(std::move(dataFolder))
{
    m_timer.setInterval(RefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &HoldBanner::refresh);
    if (m_label)
        m_label->hide();
}

void HoldBanner::start()
{
    refresh();
    m_timer.start();
}

void HoldBanner::stop()
{
    m_timer.stop();
}

void HoldBanner::refresh()
{
    if (!m_label)
        return;
    const PelloraHold::Hold hold = PelloraHold::read(m_dataFolder);
    m_label->setText(PelloraHold::bannerText(hold));
    m_label->setToolTip(hold.isNull() ? QString() : PlainText::toolTip(hold.detail));
    m_label->setVisible(!hold.isNull());
    if (!hold.isNull())
        m_label->raise();
}

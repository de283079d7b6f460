#include "ui/busysign.h"

#include <QCursor>
#include <QGuiApplication>

BusySign::BusySign(QObject *parent) : QObject(parent)
{
    m_delay.setSingleShot(true);
    m_delay.setInterval(DelayMs);
    connect(&m_delay, &QTimer::timeout, this, &BusySign::show);
}

BusySign::~BusySign()
{
    hide();
}

void BusySign::setBusy(bool busy)
{
    if (busy) {
        if (!m_shown && !m_delay.isActive())
            m_delay.start();
        return;
    }
    m_delay.stop();
    hide();
}

void BusySign::show()
{
    if (m_shown)
        return;
    m_shown = true;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void BusySign::hide()
{
    if (!m_shown)
        return;
    m_shown = false;
    QGuiApplication::restoreOverrideCursor();
}

/*
 * Puts up the wait cursor for work that lasts past BusySign::DelayMs, in two ways. BusySign arms a
 * single-shot timer when work starts, raises the cursor on its timeout, and lowers it when work
 * ends or the object is destroyed. StatementSign instead hooks SQLite's progress handler and
 * measures from its own construction. Each object pushes at most one override cursor and restores
 * only the one it pushed.
 */
#include "ui/busysign.h"

#include "core/db/nativestatement.h"

#include <sqlite3.h>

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
        // A repeated setBusy(true) neither restarts the delay nor stacks a second cursor.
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

StatementSign::StatementSign(const QSqlDatabase &db, std::function<void()> shown)
    : m_handle(Sql::nativeHandle(db)), m_onShown(std::move(shown))
{
    m_clock.start();
    if (m_handle)
        sqlite3_progress_handler(m_handle, 4000, &StatementSign::tick, this);
}

StatementSign::~StatementSign()
{
    if (m_handle)
        sqlite3_progress_handler(m_handle, 0, nullptr, nullptr);
    if (m_shown)
        QGuiApplication::restoreOverrideCursor();
}

int StatementSign::tick(void *self)
{
    auto *sign = static_cast<StatementSign *>(self);
    if (!sign->m_shown && sign->m_clock.elapsed() >= BusySign::DelayMs) {
        sign->m_shown = true;
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        if (sign->m_onShown)
            sign->m_onShown();
    }
    // A nonzero return would make SQLite interrupt the running statement.
    return 0; // go on
}

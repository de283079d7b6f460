/*
 * Shows, in one label, the Pellora hold read from the data folder plus any notes from the page's
 * callbacks. It rereads them on start() and then every RefreshMs on a timer until stop(). The
 * label stays hidden from construction until a refresh has text for it.
 */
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
    QStringList lines;
    if (!hold.isNull())
        lines << PelloraHold::bannerText(hold);
    QStringList details;
    if (m_notes)
        lines << m_notes();
    // Details are fetched only when the notes added at least one line beyond the hold's own. They
    // follow the hold's detail, or the joined lines when there is no hold, after a blank line in
    // the tooltip.
    if (m_details && lines.size() > (hold.isNull() ? 0 : 1))
        details = m_details();
    m_label->setText(lines.join(u'\n'));
    QString tip = hold.isNull() ? lines.join(u'\n') : hold.detail;
    if (!details.isEmpty())
        tip += (tip.isEmpty() ? QString() : QStringLiteral("\n\n")) + details.join(u'\n');
    m_label->setToolTip(tip.isEmpty() ? QString() : PlainText::toolTip(tip));
    m_label->setVisible(!lines.isEmpty());
    if (!lines.isEmpty())
        m_label->raise();
}

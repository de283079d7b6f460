/*
 * Offers the SMS records page with the MMS link bar and a 100-character description; its send
 * attaches the MMS result screen and hands it each chosen number in order.
 */
#include "mms/frmkaymms.h"

#include "mms/frmmmsfinal.h"
#include "mms/mmsrecipients.h"
#include "ui/appcontext.h"
#include "ui/windowlife.h"

#include <QPointer>

frmKayMMS::frmKayMMS(AppContext &ctx, QWidget *parent)
    : frmKaySMS(ctx, mmsRecipientOptions(Name, QStringLiteral("Kayıtlara MMS Gönder"), 100), parent)
{
    useMmsDescription(m_ui.Label3, m_ui.Text1, m_ui.Label10, 100);
}

void frmKayMMS::send(const QStringList &numbers, const QString &text)
{
    AppContext &ctx = m_ctx;
    // This page is gone once the result screen is attached: only the copies are used.
    QPointer<frmMMSFinal> screen = frmMMSFinal::attachNew(ctx);
    if (WindowLife::leaving(screen))
        return;
    screen->beginFill(frmMMSFinal::Contacts, qint32(numbers.size()));
    if (WindowLife::leaving(screen))
        return;
    for (const QString &number : numbers) {
        // False once the screen is gone or its wait box was stopped (the list is then already
        // cleared), so nothing of it is touched again.
        if (!screen->addNumber(number))
            return;
    }
    screen->endFill(text);
}

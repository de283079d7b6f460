#include "mms/frmgrupmms.h"

#include "core/db/database.h"
#include "mms/frmmmsfinal.h"
#include "mms/mmsrecipients.h"
#include "sms/recipientpage.h"
#include "ui/appcontext.h"
#include "ui/windowlife.h"

#include <QPointer>

frmGrupMMS::frmGrupMMS(AppContext &ctx, QWidget *parent)
    : frmGrupSMS(ctx, mmsRecipientOptions(Name, QStringLiteral("Gruplara MMS Gönder"), 160), Recipients::exactKey,
                 parent)
{
    useMmsDescription(m_ui.Label3, m_ui.Text1, m_ui.Label10, 160);
}

void frmGrupMMS::send(const QList<qint64> &groups, const QString &text, qint32 total)
{
    AppContext &ctx = m_ctx;
    Recipients::RepeatFilter repeats(m_repeatKey);
    repeats.reserve(total);
    // This page is gone once the result screen is attached: only the copies are used.
    QPointer<frmMMSFinal> screen = frmMMSFinal::attachNew(ctx);
    if (WindowLife::leaving(screen))
        return;
    screen->beginFill(frmMMSFinal::Groups, total);
    if (WindowLife::leaving(screen))
        return;
    for (qint64 id : groups) {
        QString error;
        std::optional<QVariantList> numbers;
        if (Db::OpenDatabase(&error))
            numbers = Recipients::memberNumbers(Db::DbConnection(), id, &error);
        if (!numbers) {
            // A list without a chosen group's members would look whole: none
            // is made, and the user is told why (a group deleted meanwhile
            // only has no members, and is no failure).
            screen->failFill();
            RecipientPage::showLoadFailure(ctx, error);
            return;
        }
        for (const QVariant &number : *numbers) {
            const bool alive = repeats.take(number) ? screen->addNumber(number.toString()) : screen->skipNumber();
            if (!alive)
                return;
        }
    }
    screen->endFill(text);
}

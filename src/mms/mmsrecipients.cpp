/*
 * Builds the settings that turn the reused SMS recipient pages into MMS ones, and relabels their
 * message box as the MMS description.
 */
#include "mms/mmsrecipients.h"

#include "mms/mmsdescription.h"
#include "mms/mmslinks.h"
#include "ui/appcontext.h"
#include "ui/linkbar.h"
#include "ui/messagetextbox.h"

#include <QLabel>

RecipientPageOptions mmsRecipientOptions(const QString &name, const QString &caption, int limit)
{
    RecipientPageOptions o;
    o.name = name;
    o.caption = caption;
    o.placeholderMenu = false;
    o.textLimit = limit;
    o.emptyTextMessage = QStringLiteral("MMS Açıklama Metni Boş Geçilemez");
    // A bar is made for each page. It spans the parent's width, or 593 when there is no parent, is
    // 28 high (420 / 15), and marks the given page among the MMS links.
    o.linkBar = [](AppContext &ctx, const QString &page, QWidget *parent) -> QWidget * {
        auto *bar = new LinkBar(parent);
        bar->setGeometry(0, 0, parent ? parent->width() : 593, 420 / 15);
        bar->setLinks(mmsPageLinks(), page, ctx.navigator);
        return bar;
    };
    return o;
}

void useMmsDescription(QLabel *label, MessageTextBox *box, QLabel *counter, int limit)
{
    label->setText(QStringLiteral("MMS Açıklama Metni :"));
    box->setCounterLabel(nullptr); // the SMS count does not apply
    setUpMmsDescription(box, limit, counter);
}

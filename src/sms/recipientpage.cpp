/*
 * Shared helpers for the recipient-picking pages, plus the text personalisation a fill uses.
 * smsOptions builds the SMS defaults and applyOptions applies them to a page's widgets once its
 * form exists. The remaining functions report a failed load, feed and pop up the placeholder menu,
 * and unbind the search window from a leaving page. PersonalisedFill loads the contact directory
 * in its constructor, so textFor and contactColumns see that decision for the whole run; it also
 * caches the text expanded with no row.
 */
#include "sms/recipientpage.h"

#include "core/db/database.h"
#include "core/platform/prompt.h"
#include "core/text/placeholderfields.h"
#include "sms/frmsmsfinal.h"
#include "sms/smslinkbar.h"
#include "ui/messagetextbox.h"
#include "controls/tavxpbutton.h"
#include "ui/appcontext.h"
#include "ui/placeholdermenu.h"
#include "ui/readfailure.h"
#include "ui/searchwindow.h"
#include "ui/windowlife.h"

#include <QCoreApplication>
#include <QCursor>
#include <QTabWidget>

namespace RecipientPage {

RecipientPageOptions smsOptions(const QString &name, const QString &caption)
{
    RecipientPageOptions o;
    o.name = name;
    o.caption = caption;
    // The bar is built for the page named in the call, which applyOptions passes as options.name,
    // so the bar knows which link belongs to its own page.
    o.linkBar = [](AppContext &ctx, const QString &page, QWidget *parent) -> QWidget * {
        return new SmsLinkBar(ctx, page, parent);
    };
    return o;
}

void applyOptions(AppContext &ctx, const RecipientPageOptions &options, QWidget *page, QTabWidget *tabs,
                  MessageTextBox *text, QLabel *counter, TavXpButton *fieldButton)
{
    page->setObjectName(options.name);
    page->setWindowTitle(options.caption);
    tabs->setTabText(0, options.caption);
    // With no linkBar set, the page gets no bar; the built widget's pointer is not kept here.
    if (options.linkBar)
        options.linkBar(ctx, options.name, page);
    text->setLimit(options.textLimit);
    text->setCounterLabel(counter);
    // A page whose options turn placeholderMenu off hides the button that opens the placeholder
    // menu.
    fieldButton->setVisible(options.placeholderMenu);
}

void showLoadFailure(AppContext &ctx, const QString &error)
{
    ctx.prompt->message(withDatabaseText(QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun"),
                                         error),
                        QStringLiteral("Uyarı"), Prompt::Icon::Critical);
}

void failFill(frmSMSfinal &screen, AppContext &ctx, const QString &error)
{
    // The screen is put into its failed state before the modal box is shown, so the box appears
    // over a screen that already offers nothing.
    screen.failFill();
    showLoadFailure(ctx, error);
}

void fillPlaceholderMenu()
{
    QString error;
    // If the database cannot be opened, the function returns quietly and the menu keeps its
    // earlier items.
    if (!Db::OpenDatabase(&error))
        return;
    const QStringList captions = PlaceholderFields::menuCaptions(Db::DbConnection(), &error);
    // An empty caption list, whether from an error or from no fields, also leaves the menu
    // untouched rather than emptying it.
    if (!captions.isEmpty())
        frmPop::instance().setItems(captions);
}

void popupPlaceholderMenu(QWidget *page, QWidget *box, QWidget *button)
{
    frmPop::instance().popup(page, box, frmPop::placeFor(button));
}

void releaseSearch(AppContext &ctx, const QWidget *page)
{
    frmSorgu *window = ctx.search ? ctx.search->window() : nullptr;
    // Only a binding to this very page is cleared; if the search window serves another page, that
    // binding stays.
    if (window && window->binding().frmGelen == page)
        window->setBinding({});
}

} // namespace RecipientPage

// The comma expression opens the database before its connection is handed to the directory;
// OpenDatabase's result is discarded, so a failed open still yields a directory.
PersonalisedFill::PersonalisedFill(QString text)
    : m_text(std::move(text)), m_directory((Db::OpenDatabase(), Db::DbConnection()))
{
    // Decided once for the run. Without the fields every placeholder vanishes
    // (an unclosed "[##" keeps the text before it); the run still goes on.
    if (Placeholders::HasFieldPlaceholders(m_text))
        m_directory.load();
    m_hasMarker = m_text.contains(Placeholders::OpenMarker);
    // This call runs while m_plain is still null, so textFor expands fully instead of returning
    // the cache it is about to fill.
    m_plain = textFor(nullptr);
}

QString PersonalisedFill::textFor(const QVariantList *contactRow) const
{
    // A text with no opening marker comes back unchanged, with no lookup, for any row.
    if (!m_hasMarker)
        return m_text;
    // A null row reuses the cached expansion once the constructor has set it.
    if (!contactRow && !m_plain.isNull())
        return m_plain;
    // When the directory did not load, the row is dropped, so every field lookup finds nothing,
    // even for a caller that passes a row.
    const Placeholders::ContactRowLookup lookup(m_directory.schema(), m_directory.loaded() ? contactRow : nullptr);
    return Placeholders::expand(m_text, &lookup);
}

Recipients::ContactColumns PersonalisedFill::contactColumns() const
{
    Recipients::ContactColumns out{m_directory.schema().columns(), {}};
    for (const QString &name : Placeholders::names(m_text)) {
        const int column = m_directory.schema().resolve(name).column;
        // Names that resolve outside the schema's columns are skipped, and a column used twice is
        // added once; names resolving to 3, 3 and -1 give wanted = {3}.
        if (column >= 0 && column < out.columns.size() && !out.wanted.contains(column))
            out.wanted.append(column);
    }
    return out;
}

#pragma once

#include "core/text/placeholderexpansion.h"
#include "sms/recipientlists.h"

#include <QString>
#include <QStringList>

#include <functional>

struct AppContext;
class frmSMSfinal;
class MessageTextBox;
class QLabel;
class QTabWidget;
class QWidget;
class TavXpButton;

// What the pages that pick recipients from the phone book (records and groups)
// share, and what a sister page (MMS) sets differently when it reuses them.
struct RecipientPageOptions
{
    QString name;          // the registered page name
    QString caption;       // window and tab title
    bool placeholderMenu = true; // "Alan Ekle" and the menu's items
    int textLimit = 612;
    // Builds the link bar across the page's top.
    std::function<QWidget *(AppContext &ctx, const QString &page, QWidget *parent)> linkBar;
    // The records page's chosen list in the page state (null: the page keeps its own).
    std::function<QStringList *(AppContext &ctx)> selectionList;
    // What "İleri" says when the text is empty; empty: the page's own SMS text.
    QString emptyTextMessage;
};

namespace RecipientPage {
// The SMS pages' options: `name` and `caption`, the SMS link bar, 612 characters, the menu.
RecipientPageOptions smsOptions(const QString &name, const QString &caption);
// What both pages do with their options once their form is set up: title, tab,
// link bar, the message box's limit and counter, "Alan Ekle" shown or not.
void applyOptions(AppContext &ctx, const RecipientPageOptions &options, QWidget *page, QTabWidget *tabs,
                  MessageTextBox *text, QLabel *counter, TavXpButton *fieldButton);
// The load's failure message (critical, "Uyarı") with the database's text.
void showLoadFailure(AppContext &ctx, const QString &error);
// A fill whose recipients could not be read: the result screen offers no part
// of its list, and the box says why.
void failFill(frmSMSfinal &screen, AppContext &ctx, const QString &error);
// Sets the placeholder menu's items: the TelDef fields from GsmNo to cf10, custom
// fields by caption. A failure leaves the menu as it was.
void fillPlaceholderMenu();
// Pops the menu up at the mouse for `box` on `page`.
void popupPlaceholderMenu(QWidget *page, QWidget *box, QWidget *button);
// The search window forgets `page` when it is bound to it (the page is leaving).
void releaseSearch(AppContext &ctx, const QWidget *page);
} // namespace RecipientPage

// Personalises one typed text per number and hands it to a result screen that
// is being filled. The contact fields are read once for the run.
class PersonalisedFill
{
public:
    explicit PersonalisedFill(QString text);
    // Whether textFor() needs the recipient's contact row.
    bool needsContact() const { return m_directory.loaded() && m_hasMarker; }
    // The contact columns the text's placeholders read, each once; for
    // reading the recipients' rows when needsContact().
    Recipients::ContactColumns contactColumns() const;
    // The text personalised from a contact row read beforehand (a group's
    // members read with their rows): null finds nothing, as for a number no
    // contact holds.
    QString textFor(const QVariantList *contactRow) const;

private:
    QString m_text;
    Placeholders::ContactDirectory m_directory;
    bool m_hasMarker = false;
    QString m_plain; // the text when no row is read: every placeholder vanishes
};

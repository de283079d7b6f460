#include "phonebook/frmteldef.h"
#include "ui_frmteldef.h"

#include "core/db/database.h"
#include "core/platform/prompt.h"
#include "core/text/sharedprocs.h"
#include "phonebook/contactstore.h"
#include "phonebook/frmteldefkisi.h"
#include "phonebook/frmteldeftexts.h"
#include "ui/appcontext.h"
#include "ui/contactlistmodel.h"
#include "ui/pagestates.h"
#include "ui/searchwindow.h"

// The contacts tab's commands: the editor, deletions, import, search, and
// the pages a contact is handed on to.

using namespace TelDefText;

frmTelDef::EditorEnd frmTelDef::runEditor(qint64 id, bool minimise)
{
    closeSearch();
    // The editor reads its contact and lists first; one that cannot is not
    // shown (it has said why, or its contact is gone): nothing was changed.
    frmTelDefKisi editor(m_ctx, id, this);
    switch (editor.opened()) {
    case frmTelDefKisi::Opened::Gone: return EditorEnd::Gone;
    case frmTelDefKisi::Opened::Unreadable: return EditorEnd::Unreadable;
    case frmTelDefKisi::Opened::Ready: break;
    }
    QWidget *main = window();
    if (minimise)
        main->showMinimized();
    else
        main->hide();
    editor.exec();
    if (minimise)
        main->showNormal();
    else
        main->show();
    return EditorEnd::Closed;
}

void frmTelDef::contactGone()
{
    reloadAfterChange();
    m_ctx.prompt->message(QStringLiteral("Kişi silinmiş; liste yenilendi."), warn, Prompt::Icon::Information);
}

void frmTelDef::addContact()
{
    if (runEditor(0, false) == EditorEnd::Closed)
        reloadAfterChange();
}

void frmTelDef::editContact()
{
    const qint64 id = currentContactId();
    if (id < 0)
        return;
    switch (runEditor(id, false)) {
    case EditorEnd::Gone: contactGone(); return;
    case EditorEnd::Unreadable: return;
    case EditorEnd::Closed: break;
    }
    // Back on the contact that was edited, found by its id (its place in the
    // list may have moved with its name).
    reloadAfterChange(id);
}

void frmTelDef::editByDoubleClick()
{
    const qint64 id = currentContactId();
    if (id < 0)
        return;
    switch (runEditor(id, true)) {
    case EditorEnd::Gone: contactGone(); return;
    case EditorEnd::Unreadable: return;
    case EditorEnd::Closed: break;
    }
    reloadAfterChange();
}

void frmTelDef::deleteContact()
{
    const qint64 id = currentContactId();
    if (id < 0)
        return;
    if (m_ctx.prompt->message(QStringLiteral("Silmek İstediğinizden Eminmisiniz"), warn, Prompt::Icon::Question,
                              Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;
    write([id](const QSqlDatabase &db, QString *error) { return ContactStore(db).remove(id, error); }, failureText);
    reloadAfterChange();
}

void frmTelDef::deleteAllContacts()
{
    if (currentContactId() < 0)
        return;
    if (m_ctx.prompt->message(QStringLiteral("Tümünü Silmek istediğinizden Eminmisiniz"), warn, Prompt::Icon::Question,
                              Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;
    write([](const QSqlDatabase &db, QString *error) { return ContactStore(db).removeAll(error); }, failureText);
    reloadAfterChange();
}

void frmTelDef::importData()
{
    closeSearch();
    if (m_ctx.openImportWizard)
        m_ctx.openImportWizard(this);
    reloadAfterChange();
}

void frmTelDef::advancedSearch()
{
    const QString caption = m_ui->TavXpButton5->Caption();
    if (caption != advancedCaption && caption != allCaption)
        return;
    m_ui->Text1->clear();
    m_ui->Text2->clear();
    m_ui->Check1->setChecked(false);
    m_ui->Check2->setChecked(false);
    if (caption == advancedCaption) {
        closeSearch();
        if (!m_ctx.search)
            return;
        SearchBinding b;
        b.frmGelen = this;
        b.frmName = QStringLiteral("frmTelDef");
        b.rsGelen = m_contacts;
        b.grdGelen = m_ui->DataGrid1;
        b.onSearched = [this] { m_ui->TavXpButton5->setCaption(allCaption); };
        m_ctx.search->show(b, true);
        return;
    }
    load(); // the same steps as the page's load
    m_ui->TavXpButton5->setCaption(advancedCaption);
}

void frmTelDef::sendSms()
{
    closeSearch();
    // From an empty list no number is handed on, not even the one left from before.
    const int row = currentContactRow();
    m_ctx.pages->frmSMSSend.prmgsmno = row < 0 ? QString() : NullToEmpty(m_contacts->value(row, QStringLiteral("GsmNo")));
    if (m_ctx.navigator)
        m_ctx.navigator->AttachForm(QStringLiteral("frmSMSSend")); // closes this page: nothing after it
}

void frmTelDef::smsReport()
{
    closeSearch();
    const int row = currentContactRow();
    m_ctx.pages->frmSMSReport.prm1gsmno =
        row < 0 ? QString() : NullToEmpty(m_contacts->value(row, QStringLiteral("GsmNo")));
    if (m_ctx.navigator)
        m_ctx.navigator->AttachForm(QStringLiteral("frmSMSReport"));
}

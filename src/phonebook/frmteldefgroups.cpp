/*
 * Handles the groups tab's commands through the current row of DataGrid2. That row is read by
 * currentGroupValue from m_groupRows, and every command treats -1 as no group. Group changes go
 * through the frmYeniGrup dialog or through write() on GroupStore, after which reloadGroups reads
 * the groups and members again. Member changes close and reopen the database and read only the
 * members again with Grid2Ayar, so the selected group stays. searchInGroup switches on
 * TavXpButton19's caption: it either opens the search window bound to m_members and DataGrid3, or
 * reads the members list whole again.
 */
#include "phonebook/frmteldef.h"
#include "ui_frmteldef.h"

#include "core/db/database.h"
#include "core/platform/prompt.h"
#include "phonebook/frmgrupkisiekle.h"
#include "phonebook/frmteldeftexts.h"
#include "phonebook/frmyenigrup.h"
#include "phonebook/groupstore.h"
#include "ui/appcontext.h"
#include "ui/contactlistmodel.h"
#include "ui/searchwindow.h"

#include <QItemSelectionModel>

// The groups tab's commands: groups made, renamed and deleted, members added
// and taken out, the search among a group's members.

using namespace TelDefText;

QVariant frmTelDef::currentGroupValue(int column) const
{
    const QModelIndex current = m_ui->DataGrid2->currentIndex();
    // A row beyond m_groupRows' record count gives an invalid QVariant, which callers read as "no
    // current group".
    if (!current.isValid() || current.row() >= m_groupRows.recordCount())
        return {};
    // The view's row goes through the model's recordRow to find the matching record in
    // m_groupRows.
    return m_groupRows.value(m_groups->recordRow(current.row()), column);
}

qint64 frmTelDef::currentGroupId() const
{
    const QVariant id = currentGroupValue(0);
    // -1 stands for no current group; each command in this file checks it with id < 0.
    return id.isValid() ? id.toLongLong() : -1;
}

void frmTelDef::runGroupDialog(const QString &state, const QString &name, qint64 id)
{
    {
        frmYeniGrup dialog(m_ctx, this);
        dialog.SetGrupUpdInsState(state, name, id);
        dialog.exec();
    }
    reloadGroups();
}

void frmTelDef::newGroup()
{
    // A new group is opened as "ins" with no name and id -1; renameGroup uses "upd" with the
    // current name and id.
    runGroupDialog(QStringLiteral("ins"), QString(), -1);
}

void frmTelDef::renameGroup()
{
    const qint64 id = currentGroupId();
    if (id < 0) {
        m_ctx.prompt->message(QStringLiteral("Tanımlı bir grup bulunamadı."), warn, Prompt::Icon::Information);
        return;
    }
    runGroupDialog(QStringLiteral("upd"), currentGroupValue(1).toString(), id);
}

void frmTelDef::deleteGroup()
{
    const qint64 id = currentGroupId();
    if (id < 0) {
        m_ctx.prompt->message(QStringLiteral("Tanımlı bir grup bulunamadı."), warn, Prompt::Icon::Information);
        return;
    }
    if (m_ctx.prompt->message(QStringLiteral("Seçili grubu silmek istediğinizden emin misiniz"), warn,
                              Prompt::Icon::Question, Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;
    // Only a deletion that was written reloads the lists; a failed write has already said why and
    // leaves them as they were.
    if (!write([id](const QSqlDatabase &db, QString *error) { return GroupStore(db).remove(id, error); },
               QStringLiteral("Bir hata oluştu lütfen tekrar deneyiniz")))
        return;
    reloadGroups();
}

void frmTelDef::deleteAllGroups()
{
    if (m_ctx.prompt->message(QStringLiteral("Grupların tümünü silmek istiyor musunuz?"), QStringLiteral("Grupları sil"),
                              Prompt::Icon::Question, Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;
    // The question comes before this check, so answering Yes with no groups leads to the "no
    // group" box.
    if (currentGroupId() < 0) {
        m_ctx.prompt->message(QStringLiteral("Tanımlı grup bulunamadı."), warn, Prompt::Icon::Information);
        return;
    }
    write([](const QSqlDatabase &db, QString *error) { return GroupStore(db).removeAll(error); }, failureText);
    reloadGroups();
}

void frmTelDef::reopenAndReloadMembers()
{
    // The database is closed and opened again before Grid2Ayar reads the members; a failed read
    // shows the critical box with the database's text.
    Db::CloseDatabase();
    Db::OpenDatabase();
    QString error;
    if (!Grid2Ayar(&error))
        readFailed(error);
}

void frmTelDef::addMembers()
{
    const qint64 id = currentGroupId();
    if (id < 0)
        return;
    {
        frmGrupKisiEkle dialog(m_ctx, id, this);
        dialog.exec();
    }
    reopenAndReloadMembers(); // the same group stays selected
}

void frmTelDef::removeMembers()
{
    if (m_members->rowCount() == 0)
        return;
    // The marked rows by their contacts' ids, taken before anything changes (a
    // number two contacts share cannot take the other one out of the group);
    // every row marked is the list's own statement, nothing read row by row.
    const ContactSet chosen = m_members->chosenRows(m_ui->DataGrid3->selectionModel()->selection());
    if (chosen.isEmpty()) {
        m_ctx.prompt->message(QStringLiteral("Gruptan çıkartmak istediğiniz kayıt ya da kayıtları seçiniz"), warn,
                              Prompt::Icon::Information);
        return;
    }
    // With one marked contact the question uses the singular wording, and with more it uses the
    // plural.
    const QString question = chosen.count == 1
                                 ? QStringLiteral("Telefon Defteri Kaydını Gruptan Çıkartmak İstediğinizden Eminmisiniz?")
                                 : QStringLiteral("Telefon Defteri Kayıtlarını Gruptan Çıkartmak İstediğinizden Eminmisiniz?");
    if (m_ctx.prompt->message(question, warn, Prompt::Icon::Question, Prompt::Buttons::YesNo) != Prompt::Answer::Yes)
        return;
    const qint64 group = currentGroupId();
    // `chosen` is captured by reference; write returns whether the change was written, so it is
    // done before `chosen` goes out of scope.
    write([group, &chosen](const QSqlDatabase &db,
                           QString *error) { return GroupStore(db).removeMembers(group, chosen, error); },
          failureText);
    // The members are read again even when the write failed, because this result is not checked.
    reopenAndReloadMembers();
}

void frmTelDef::removeAllMembers()
{
    if (m_members->rowCount() == 0)
        return;
    if (m_ctx.prompt->message(QStringLiteral("Gruba Dahil Olan Kayıtların Tümünü Silmek İstediğinizden Eminmisiniz"), warn,
                              Prompt::Icon::Question, Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;
    const qint64 group = currentGroupId();
    write([group](const QSqlDatabase &db, QString *error) { return GroupStore(db).removeAllMembers(group, error); },
          failureText);
    reopenAndReloadMembers();
}

void frmTelDef::searchInGroup()
{
    const QString caption = m_ui->TavXpButton19->Caption();
    // A caption that is neither the search caption nor allCaption does nothing.
    if (caption == QStringLiteral("Grup İçinde Ara")) {
        closeSearch();
        if (!m_ctx.search)
            return;
        SearchBinding b;
        b.frmGelen = this;
        b.frmName = QStringLiteral("frmTelDefGrup");
        b.rsGelen = m_members;
        b.grdGelen = m_ui->DataGrid3;
        b.onSearched = [this] { m_ui->TavXpButton19->setCaption(allCaption); };
        m_ctx.search->show(b, true);
    } else if (caption == allCaption) {
        QString error;
        if (!Grid2Ayar(&error))
            readFailed(error);
        m_ui->TavXpButton19->setCaption(QStringLiteral("Grup İçinde Ara"));
    }
}

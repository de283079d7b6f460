#pragma once

#include "core/db/recordset.h"
#include "ui/page.h"

#include <functional>
#include <optional>

#include <memory>

struct AppContext;
class ContactListModel;
class QSqlQueryModel;
class QTableView;
namespace Ui {
class frmTelDef;
}

// "Telefon Defteri": the phone-book page. Tab "Kayıtlar" lists the contacts
// (live filter by first name and surname, the advanced search, the detail panel
// of the current contact) with their commands; tab "Gruplar" the groups and the
// members of the selected one.
//
//   TelDef ──ContactListModel (m_contacts)── DataGrid1 ── current row ── detail panel
//   Grup ────QSqlQueryModel (m_groups)────── DataGrid2 ── current row ──┐
//   TelDef⋈KisiGrup ─ContactListModel (m_members)── DataGrid3 ◄─────────┘
//
// The lists read through the lists' own connection; every change goes through
// the stores on DbConnection, after which the lists are read again.
class frmTelDef : public Page
{
    Q_OBJECT
public:
    explicit frmTelDef(AppContext &ctx, QWidget *parent = nullptr);
    ~frmTelDef() override;

    void load() override;
    void unload() override;

    // The page's procedures.
    void KisiGetir();
    void GrupGetir();
    void grid1ayar();
    void AlanYerlestir();
    void KayitSayGoster();
    void Grid2Ayar();

    // Commands of the contacts tab.
    void addContact();
    void editContact();
    void editByDoubleClick();
    void deleteContact();
    void deleteAllContacts();
    void importData();
    void advancedSearch();
    void sendSms();
    void smsReport();

    // Commands of the groups tab.
    void newGroup();
    void renameGroup();
    void deleteGroup();
    void deleteAllGroups();
    void addMembers();
    void removeMembers();
    void removeAllMembers();
    void searchInGroup();
    qint64 currentGroupId() const;

    // The spreadsheet exports.
    void exportContacts();
    void exportMembers();
    void exportEveryGroup();
    void GruplariExcelAktar(const QString &folder);

    ContactListModel *contacts() const { return m_contacts; }
    ContactListModel *members() const { return m_members; }
    QSqlQueryModel *groups() const { return m_groups; }
    // The current contact's id, -1 on an empty list.
    qint64 currentContactId() const;
    int currentContactRow() const;
    void setCurrentContactRow(int row);

private:
    void closeSearch();
    // After a change: the lists read again and laid out (the Part's page reload).
    void reloadAfterChange(bool keepContactId);
    void runEditor(qint64 id, bool minimise);
    // One of the two single-file exports: question, save dialog, rows, file.
    void exportList(const QString &question, const std::function<std::optional<RecordSet>()> &rows,
                    const QString &emptyText);
    void runGroupDialog(const QString &state, const QString &name, qint64 id);
    void reopenAndReloadMembers();
    QString pictureFolder() const;

    AppContext &m_ctx;
    std::unique_ptr<Ui::frmTelDef> m_ui;
    ContactListModel *m_contacts = nullptr;
    QSqlQueryModel *m_groups = nullptr;
    ContactListModel *m_members = nullptr;
    bool m_quietCounts = false; // the detail panel refills without recounting
};

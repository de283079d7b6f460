#pragma once

#include "core/db/recordset.h"
#include "core/platform/offthread.h"
#include "ui/page.h"
#include "ui/pagewrite.h"

#include <QVariantList>

#include <functional>
#include <optional>

#include <memory>

struct AppContext;
class ContactListModel;
class BusySign;
class QAbstractItemModel;
class QTableView;
class RecordSetModel;
namespace Ui {
class frmTelDef;
}

// "Telefon Defteri": the phone-book page. Tab "Kayıtlar" lists the contacts
// (live filter by first name and surname, the advanced search, the detail panel
// of the current contact) with their commands; tab "Gruplar" the groups and the
// members of the selected one.
//
//   TelDef ──ContactListModel (m_contacts)── DataGrid1 ── current row ── detail panel
//   Grup ────RecordSetModel (m_groups)────── DataGrid2 ── current row ──┐
//   TelDef⋈KisiGrup ─ContactListModel (m_members)── DataGrid3 ◄─────────┘
//
// The lists read through the lists' own connection; every change goes through
// the stores on DbConnection, after which the lists are read again. A list
// that cannot be read is left empty and the critical box says why.
class frmTelDef : public Page
{
    Q_OBJECT
public:
    explicit frmTelDef(AppContext &ctx, QWidget *parent = nullptr);
    ~frmTelDef() override;

    void load() override;
    void unload() override;

    // The page's procedures. Those that read a list return false with the
    // database's text in *error when the read failed (the list is then empty);
    // AlanYerlestir says its own failure.
    bool KisiGetir(QString *error = nullptr);
    bool GrupGetir(QString *error = nullptr);
    void grid1ayar();
    void AlanYerlestir();
    // Asks for the heading's counts, read off the GUI thread (a count under a
    // filter over a million contacts takes a pass over them); they show when
    // they come (countsShown), and a count of contacts or groups that is not
    // the list's own (another program changed data.mdb) reads that list again.
    // A newer ask drops the answer of an older one; so does the page's unload.
    void KayitSayGoster();
    // An asked count has not come yet.
    bool countsPending() const { return m_countsAsked; }
    bool Grid2Ayar(QString *error = nullptr);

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
    QAbstractItemModel *groups() const;
    // The current contact's id, -1 on an empty list.
    qint64 currentContactId() const;
    int currentContactRow() const;
    void setCurrentContactRow(int row);

signals:
    // The heading shows the counts last asked for.
    void countsShown();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void closeSearch();
    // A change of a command, made off the GUI thread (PageWrite): true when
    // written; a busy file has been said, any other failure is said by `failure`.
    bool write(const PageWrite::Write &change, const QString &failure);
    // After a change: the lists read again and laid out (the Part's page reload).
    // `currentId` becomes the current contact when the list still holds it.
    void reloadAfterChange(qint64 currentId = -1);
    // After a change of groups: the group list and the members read again.
    void reloadGroups();
    // How the contact editor ended: closed by the user, not opened because its
    // contact is gone, or not opened because it could not read (it said so).
    enum class EditorEnd { Closed, Gone, Unreadable };
    EditorEnd runEditor(qint64 id, bool minimise);
    // After "Kişi Düzelt" found its contact gone: the list as it is now, then the box.
    void contactGone();
    // One of the two single-file exports: question, save dialog, rows, file.
    // `group`: its members; none: every contact.
    void exportList(const QString &question, std::optional<qint64> group, const QString &emptyText);
    void runGroupDialog(const QString &state, const QString &name, qint64 id);
    void reopenAndReloadMembers();
    // The critical box of a list that could not be read.
    void readFailed(const QString &error);
    // A header click: the list sorted by the column, read again.
    void sortList(ContactListModel *list, int column);
    // The current group's column (0 id, 1 name); invalid without a current group.
    QVariant currentGroupValue(int column) const;
    QString pictureFolder() const;
    // The contact list read again for a count `inSql` not its own, on the same
    // contact when it is still there, else on the row it was at.
    bool followContacts(int inSql);
    // The same for the group list.
    void followGroups(int inSql);
    // The counts come (-1: unreadable): the heading, then the lists follow them.
    void showCounts(int contacts, int groups);
    // Asks for the counts again once the event loop is back at `loopLevel`.
    void askCountsWhenFree(int loopLevel);

    class ReadingLists;

    AppContext &m_ctx;
    std::unique_ptr<Ui::frmTelDef> m_ui;
    ContactListModel *m_contacts = nullptr;
    RecordSet m_groupRows;
    RecordSetModel *m_groups = nullptr;
    ContactListModel *m_members = nullptr;
    bool m_quietCounts = false; // the detail panel refills without recounting
    bool m_readingLists = false; // the page reads its lists and says a failure once
    bool m_membersWaiting = false; // the current group's members are read when their tab shows
    bool m_following = false;    // a list is read again after a change from outside
    BusySign *m_busy = nullptr;  // the wait sign while a long list reads on
    QString m_unsaidFailure;     // the first failure met while reading them
    bool m_countsAsked = false;  // the heading's counts are being read
    int m_countsLoopLevel = 0;   // the event-loop depth they were asked at
    QString m_countedSql;        // the contact list's statement they count, with its values
    QVariantList m_countedBinds;
    bool m_askWhenFree = false;  // counts come inside another loop are to be asked again after it
    // Which state of data.mdb the counts were last asked for: the lists'
    // connection and its data version (no connection: unknown or not counted).
    struct DataVersion {
        const void *connection = nullptr;
        qint64 version = -1;
    };
    static DataVersion dataVersion();
    // The counts shown are not those of the list and data.mdb as they are now.
    bool countsOutdated();
    DataVersion m_counted;
    // Reads the heading's counts; declared last, so it ends (and drops what it
    // read) before anything else of the page goes.
    OffThread::Runner m_counts;
};

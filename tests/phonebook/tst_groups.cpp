/*
 * Qt Test cases for the phonebook's groups: the groups tab of the frmTelDef page, the new or
 * rename group dialog frmYeniGrup, and the dialog frmGrupKisiEkle that adds contacts to a group.
 * Each test seeds the test database through ContactSeed or plain SQL, builds the page or dialog on
 * the context that init() sets up, calls its commands directly or by key presses, then checks the
 * texts recorded by m_app.prompt, row counts in TelDef, Grup and KisiGrup, and what the widgets
 * show. Answers to questions are queued on the prompt before the command that asks them. Lock
 * cases hold the file with LockHolder under a shortened PageWrite patience, and failure cases add
 * triggers that abort with a disk-full reason.
 */
#include "core/appstate.h"
#include "support/signwaits.h"
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "phonebook/frmgrupkisiekle.h"
#include "phonebook/frmteldef.h"
#include "phonebook/frmteldeftexts.h"
#include "phonebook/frmyenigrup.h"
#include "phonebook/groupstore.h"
#include "support/contactseed.h"
#include "support/gridfit.h"
#include "support/lockholder.h"
#include "support/nextmodal.h"
#include "support/testdatabase.h"
#include "phonebooktest.h"
#include "ui/appcontext.h"
#include "ui/contactlistmodel.h"
#include "ui/pagestates.h"
#include "ui/pagewrite.h"
#include "ui/searchwindow.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QLineEdit>
#include <QSqlRecord>
#include <QTableView>
#include <QHash>
#include <QTest>
#include <QTimer>

#include "controls/tavxpbutton.h"

// Each private slot runs as one test; a slot ending in _data supplies the rows for the slot of the
// same name without that suffix, and init() and cleanup() run around every row.
class TestGroups : public PhonebookTest
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void commandsByGroupState_data();
    void commandsByGroupState();
    void removeMarkedMembersById();
    void removeAllMembersUnderSearch();
    void groupName_data();
    void groupName();
    void renameKeepsOwnName();
    void groupNameByKeys();
    void addAllUnderFilter();
    void addAllBesideHeldLock();
    void addAllUnderEveryFilterKind_data();
    void addAllUnderEveryFilterKind();
    void addToGroupGoneMeanwhile_data();
    void addToGroupGoneMeanwhile();
    void addSelected();
    void addDialogFilter();
    void addDialogNumberColumn_data();
    void addDialogNumberColumn();
    void deleteGroupSelectsFirst();
    void removeEveryMarkedMember_data();
    void removeEveryMarkedMember();
    void addEveryMarkedUnderFilter();
    void addEveryMarkedUnderTurkishCase_data();
    void addEveryMarkedUnderTurkishCase();
    void saveBesideHeldLock_data();
    void saveBesideHeldLock();
    void commandsBesideHeldLock_data();
    void commandsBesideHeldLock();
    void commandFailsWithItsReason_data();
    void commandFailsWithItsReason();
    void newGroupFailsWithItsReason();
    void longGroupAfterAdding_data();
    void longGroupAfterAdding();

private:
    // Helpers that read or drive the member grid (DataGrid3) and the group grid (DataGrid2) by the
    // visible name column "Ad" rather than by row position.
    QStringList memberNames(frmTelDef *page);
    void selectGroup(frmTelDef *page, const QString &name);
    void markMembers(frmTelDef *page, const QStringList &names);

};

void TestGroups::init()
{
    // A context that cannot be set up fails the test here, before its body touches the page or
    // database.
    QVERIFY(setUpContext());
}

void TestGroups::cleanup()
{
    // Several tests shorten the wait for a held lock; it is set back to -1 after every test so a
    // short patience does not carry into the next one.
    PageWrite::setPatienceMs(-1);
    tearDownContext();
}

namespace {
// The page's commands that change data.mdb, by name.
QHash<QString, void (frmTelDef::*)()> pageCommands()
{
    // Holds only the six commands that change the file and ask first; addMembers and renameGroup
    // are left out, so a data row naming them fails at the contains check in the tests that use
    // this table.
    return {{"removeMembers", &frmTelDef::removeMembers},     {"removeAllMembers", &frmTelDef::removeAllMembers},
            {"deleteGroup", &frmTelDef::deleteGroup},         {"deleteAllGroups", &frmTelDef::deleteAllGroups},
            {"deleteContact", &frmTelDef::deleteContact},     {"deleteAllContacts", &frmTelDef::deleteAllContacts}};
}
} // namespace


// Reads the "Ad" value of every row the member model reports, in the model's current order; used
// only on small groups, where every row is already read.
QStringList TestGroups::memberNames(frmTelDef *page)
{
    QStringList out;
    for (int r = 0; r < page->members()->rowCount(); ++r)
        out << page->members()->value(r, QStringLiteral("Ad")).toString();
    return out;
}

// Making a row current in DataGrid2 is what switches the page to that group's members, as the
// later member checks show.
void TestGroups::selectGroup(frmTelDef *page, const QString &name)
{
    auto *grid = page->findChild<QTableView *>(QStringLiteral("DataGrid2"));
    for (int r = 0; r < page->groups()->rowCount(); ++r) {
        // Column 1 holds the group's name; there is no break, so with two equal names the later
        // row ends current, and with no match the current group stays as it was.
        if (page->groups()->index(r, 1).data().toString() == name)
            grid->setCurrentIndex(page->groups()->index(r, 1));
    }
}

void TestGroups::markMembers(frmTelDef *page, const QStringList &names)
{
    auto *grid = page->findChild<QTableView *>(QStringLiteral("DataGrid3"));
    // Clearing first makes each call replace the marks instead of adding to them.
    grid->clearSelection();
    for (int r = 0; r < page->members()->rowCount(); ++r) {
        if (names.contains(page->members()->value(r, QStringLiteral("Ad")).toString()))
            grid->selectionModel()->select(page->members()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void TestGroups::commandsByGroupState_data()
{
    // Per row: the seeded groups, the command to run, the prompt texts expected in order, and the
    // memberships left, which the count box Text11 must also show.
    QTest::addColumn<int>("groups"); // 0: none, 1: one without members, 2: one with three members
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("membershipsLeft");

    // With no group, adding members asks nothing and shows nothing.
    QTest::newRow("none-add-members") << 0 << "addMembers" << QStringList{} << 0;
    QTest::newRow("none-rename") << 0 << "renameGroup" << QStringList{"Tanımlı bir grup bulunamadı."} << 0;
    QTest::newRow("none-delete") << 0 << "deleteGroup" << QStringList{"Tanımlı bir grup bulunamadı."} << 0;
    // Deleting all groups asks first and only then reports that there are none, so two texts in
    // that order.
    QTest::newRow("none-delete-all") << 0 << "deleteAllGroups"
                                     << QStringList{"Grupların tümünü silmek istiyor musunuz?", "Tanımlı grup bulunamadı."} << 0;
    QTest::newRow("empty-remove") << 1 << "removeMembers" << QStringList{} << 0;
    QTest::newRow("empty-remove-all") << 1 << "removeAllMembers" << QStringList{} << 0;
    // Removing with nothing marked asks the user to mark rows and removes none of the three.
    QTest::newRow("three-remove-unmarked") << 2 << "removeMembers"
                                           << QStringList{"Gruptan çıkartmak istediğiniz kayıt ya da kayıtları seçiniz"} << 3;
    QTest::newRow("three-remove-all") << 2 << "removeAllMembers"
                                      << QStringList{"Gruba Dahil Olan Kayıtların Tümünü Silmek İstediğinizden Eminmisiniz"} << 0;
    QTest::newRow("three-delete-group") << 2 << "deleteGroup"
                                        << QStringList{"Seçili grubu silmek istediğinizden emin misiniz"} << 0;
}

// Runs one command against a page whose groups tab was built on the seeded state, then checks the
// prompts, the table and the count box agree.
void TestGroups::commandsByGroupState()
{
    QFETCH(int, groups);
    QFETCH(QString, command);
    QFETCH(QStringList, messages);
    QFETCH(int, membershipsLeft);
    QSqlDatabase db = m_db->db();
    if (groups > 0) {
        const qint64 g = ContactSeed::group(db, "Ankara");
        // The condition holds groups == 2, so only that state gets members; each gets its own
        // number 5320000000 + i.
        for (int i = 0; groups == 2 && i < 3; ++i)
            ContactSeed::member(db, ContactSeed::contact(db, {{"GsmNo", QString::number(5320000000LL + i)}, {"Ad", "K"}}), g);
    }
    frmTelDef *page = showGroupsTab(makePage());
    // A local table, since addMembers and renameGroup are not among pageCommands().
    const QHash<QString, void (frmTelDef::*)()> commands{
        {"addMembers", &frmTelDef::addMembers},       {"renameGroup", &frmTelDef::renameGroup},
        {"deleteGroup", &frmTelDef::deleteGroup},     {"deleteAllGroups", &frmTelDef::deleteAllGroups},
        {"removeMembers", &frmTelDef::removeMembers}, {"removeAllMembers", &frmTelDef::removeAllMembers}};
    // A misspelt command in a data row fails here instead of calling through a null member
    // pointer.
    QVERIFY(commands.contains(command));
    (page->*commands.value(command))();
    QCOMPARE(m_app.prompt.texts(), messages);
    QCOMPARE(ContactSeed::count(db, "KisiGrup"), membershipsLeft);
    // The count box must follow the table after the command, not keep the count read when the page
    // opened.
    QCOMPARE(page->findChild<QLineEdit *>("Text11")->text(), QString::number(membershipsLeft));
}

// Removes marked members after a re-sort and checks that exactly those memberships go, which a
// removal by phone number or by row position would get wrong.
void TestGroups::removeMarkedMembersById()
{
    QSqlDatabase db = m_db->db();
    const qint64 g = ContactSeed::group(db, "Ankara");
    const QStringList names{"Ece", "Can", "Ada", "Bora", "Deniz"};
    QList<qint64> ids;
    for (const QString &n : names) {
        // Every member shares one number with a contact outside the group.
        ids << ContactSeed::contact(db, {{"GsmNo", "5321111111"}, {"Ad", n}, {"Soyad", QString(n).append("oğlu")}});
        ContactSeed::member(db, ids.last(), g);
    }
    // Zeki has the same number as all five members and sits in another group; his membership must
    // outlive the removal.
    const qint64 outsider = ContactSeed::contact(db, {{"GsmNo", "5321111111"}, {"Ad", "Zeki"}});
    ContactSeed::member(db, outsider, ContactSeed::group(db, "Bursa"));
    frmTelDef *page = showGroupsTab(makePage());
    selectGroup(page, "Ankara");
    // The member list comes ordered by name, not by insertion order.
    QCOMPARE(memberNames(page), (QStringList{"Ada", "Bora", "Can", "Deniz", "Ece"}));
    auto *grid = page->findChild<QTableView *>("DataGrid3");
    // The id column is in the model's record but hidden in the grid, so removal can use ids the
    // user never sees.
    QVERIFY(grid->isColumnHidden(page->members()->record().indexOf("id")));
    // Clicking the Soyad header re-sorts the list, so the marks below land on rows whose positions
    // differ from when the list was first read.
    emit grid->horizontalHeader()->sectionClicked(2); // Soyad: a re-sort
    markMembers(page, {"Ece", "Can", "Ada"});
    m_app.prompt.queueAnswer(Prompt::Answer::Yes);
    // Three rows are marked, so the question is the plural one; the queued Yes lets the removal go
    // ahead.
    page->removeMembers();
    QCOMPARE(m_app.prompt.texts(), QStringList{"Telefon Defteri Kayıtlarını Gruptan Çıkartmak İstediğinizden Eminmisiniz?"});
    QCOMPARE(memberNames(page), (QStringList{"Bora", "Deniz"}));
    // Removal takes memberships only: the five members and Zeki are all still contacts, six in
    // all.
    QCOMPARE(ContactSeed::count(db, "TelDef"), 6);
    QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT count(*) FROM KisiGrup WHERE kisiid=?"), {outsider})->toInt(), 1);

    // One marked member asks in the singular; "No" leaves it.
    markMembers(page, {"Bora"});
    // Clearing the recorded texts lets the next comparison see only the second question.
    m_app.prompt.clear();
    m_app.prompt.queueAnswer(Prompt::Answer::No);
    page->removeMembers();
    QCOMPARE(m_app.prompt.texts(), QStringList{"Telefon Defteri Kaydını Gruptan Çıkartmak İstediğinizden Eminmisiniz?"});
    // Answering No keeps both remaining members.
    QCOMPARE(memberNames(page).size(), 2);
}

// Removing all members while a search inside the group shows only some of them still empties the
// whole group.
void TestGroups::removeAllMembersUnderSearch()
{
    QSqlDatabase db = m_db->db();
    const qint64 g = ContactSeed::group(db, "Ankara");
    for (int i = 0; i < 5; ++i)
        ContactSeed::member(db, ContactSeed::contact(db, {{"GsmNo", QString::number(5320000000LL + i)},
                                                          {"Ad", i < 2 ? "Ali" : "Veli"}}), g);
    frmTelDef *page = showGroupsTab(makePage());
    // Opens the search window for the group; m_search gives access to it.
    page->searchInGroup();
    frmSorgu *search = m_search->window();
    QVERIFY(search);
    search->findChild<QLineEdit *>("Text_2")->setText("Al");
    search->Ara();
    // After searching for "Al" the list shows only the two Ali rows, and the button caption
    // switches to "Tüm Kayıtlar".
    QCOMPARE(memberNames(page), (QStringList{"Ali", "Ali"}));
    QCOMPARE(page->findChild<TavXpButton *>("TavXpButton19")->Caption(), QStringLiteral("Tüm Kayıtlar"));
    m_app.prompt.queueAnswer(Prompt::Answer::Yes);
    page->removeAllMembers();
    // All five memberships go, not only the two the search showed, and no contact is deleted.
    QCOMPARE(ContactSeed::count(db, "KisiGrup"), 0);
    QCOMPARE(ContactSeed::count(db, "TelDef"), 5);
    // With the caption at "Tüm Kayıtlar" the same command reads the group again and puts the
    // caption back.
    page->searchInGroup(); // "Tüm Kayıtlar": read again, caption back
    QCOMPARE(page->findChild<TavXpButton *>("TavXpButton19")->Caption(), QStringLiteral("Grup İçinde Ara"));
}

void TestGroups::groupName_data()
{
    // An empty message means the save must succeed with no prompt; otherwise the prompt's text and
    // title are checked.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::newRow("empty") << "" << "Grup Adı Boş Geçilemez" << "Uyar";
    // A name of blanks only is accepted and stored as typed.
    QTest::newRow("blanks-stored") << "   " << "" << "";
    // The seeded groups are lower case; "ŞUBE" and "İZMİR" must be refused as the same names, so
    // the comparison follows Turkish case, where İ pairs with i.
    QTest::newRow("other-turkish-case") << "ŞUBE" << "ŞUBE İsminde Bir Grup Zaten Mevcut" << "Uyarı";
    QTest::newRow("dotted-case") << "İZMİR" << "İZMİR İsminde Bir Grup Zaten Mevcut" << "Uyarı";
    // An apostrophe in the name must be stored, not break the statement.
    QTest::newRow("apostrophe") << "Ali'nin" << "" << "";
}

void TestGroups::groupName()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(QString, title);
    QSqlDatabase db = m_db->db();
    ContactSeed::group(db, "şube");
    ContactSeed::group(db, "izmir");
    frmYeniGrup dialog(m_app.ctx);
    // Insert mode: no old name and id -1.
    dialog.SetGrupUpdInsState("ins", QString(), -1);
    dialog.findChild<QLineEdit *>("Text1")->setText(name);
    // save() returns true exactly when no refusal message is expected.
    QCOMPARE(dialog.save(), message.isEmpty());
    QCOMPARE(m_app.prompt.shown.isEmpty() ? QString() : m_app.prompt.last()->text, message);
    QCOMPARE(m_app.prompt.shown.isEmpty() ? QString() : m_app.prompt.last()->title, title);
    // The count is read through the list connection, not the write connection, which a save closes
    // (see renameKeepsOwnName).
    const int stored = Sql::scalar(Db::listConnection(), QStringLiteral("SELECT count(*) FROM Grup WHERE Grup=?"), {name})->toInt();
    // The query matches exactly, so for the refused case duplicates it finds nothing beside the
    // lower-case rows, and the empty name is not stored either; every accepted name gives one row.
    QCOMPARE(stored, message.isEmpty() ? 1 : (name == "ŞUBE" || name == "İZMİR" || name.isEmpty() ? 0 : 1));
}

void TestGroups::renameKeepsOwnName()
{
    QSqlDatabase db = m_db->db();
    // Ids past 32,767 stay whole.
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO Grup (id, Grup) VALUES (40000, 'Şube')")));
    ContactSeed::group(db, "Merkez");
    frmYeniGrup dialog(m_app.ctx);
    dialog.SetGrupUpdInsState("upd", "Şube", 40000);
    // Update mode fills the name box with the current name.
    QCOMPARE(dialog.findChild<QLineEdit *>("Text1")->text(), QStringLiteral("Şube"));
    dialog.findChild<QLineEdit *>("Text1")->setText("ŞUBE");
    // The duplicate check must not count the group itself, so a case change of its own name is
    // accepted.
    QVERIFY(dialog.save()); // its own name in another case
    // The write connection is left closed after a save; the test reopens it before reading.
    QVERIFY(!Db::DbConnection().isOpen()); // closed after a save; the caller reopens it
    QVERIFY(Db::OpenDatabase());
    db = Db::DbConnection();
    // The stored name takes the new case, looked up by the large id.
    QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT Grup FROM Grup WHERE id=40000"))->toString(), QStringLiteral("ŞUBE"));
    dialog.findChild<QLineEdit *>("Text1")->setText("merkez");
    // Another group's name in other case is refused; the message repeats the text as typed,
    // "merkez".
    QVERIFY(!dialog.save());
    QCOMPARE(m_app.prompt.last()->text, QStringLiteral("merkez İsminde Bir Grup Zaten Mevcut"));
    frmYeniGrup fresh(m_app.ctx);
    fresh.SetGrupUpdInsState("ins", QString(), -1);
    // A new dialog in insert mode starts with an empty box, nothing kept from the previous dialog.
    QVERIFY(fresh.findChild<QLineEdit *>("Text1")->text().isEmpty());
}

// The name box has the focus when the dialog opens; Enter there is "Tamam"
// (with its refusal of an empty name, the dialog staying), Escape is "Vazgeç".
void TestGroups::groupNameByKeys()
{
    frmYeniGrup dialog(m_app.ctx);
    dialog.SetGrupUpdInsState("ins", QString(), -1);
    // The window must be shown and active before key presses and the focus check mean anything.
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *box = dialog.findChild<QLineEdit *>("Text1");
    QCOMPARE(QApplication::focusWidget(), box);
    QTest::keyClick(box, Qt::Key_Return);
    // Return on an empty name shows the refusal and the dialog stays open.
    QCOMPARE(m_app.prompt.last()->text, QStringLiteral("Grup Adı Boş Geçilemez"));
    QVERIFY(dialog.isVisible());
    QTest::keyClicks(box, QStringLiteral("Musteriler")); // keyClicks types ASCII only
    // Keypad Enter also accepts, closing the dialog with Accepted and storing the name.
    QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    // The save closed the write connection, so it is reopened for the check.
    QVERIFY(Db::OpenDatabase());
    QCOMPARE(Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT count(*) FROM Grup WHERE Grup=?"), {"Musteriler"})
                 ->toInt(),
             1);

    frmYeniGrup other(m_app.ctx);
    other.SetGrupUpdInsState("ins", QString(), -1);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // Typing then Escape must cancel: Rejected, hidden, and nothing stored.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Bayiler"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(other.result(), int(QDialog::Rejected));
    QVERIFY(!other.isVisible());
    QCOMPARE(Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT count(*) FROM Grup WHERE Grup='Bayiler'"))->toInt(), 0);
}

namespace {
// The members of group `g`, each with how many memberships it has there.
QStringList membersOf(const QSqlDatabase &db, qint64 g)
{
    QStringList out;
    // Grouping by kisiid gives one row per member with its number of memberships in the group, so
    // a duplicate would show as "x2" instead of "x1", e.g. "Aslıx1".
    const auto rows = Sql::rows(db, QStringLiteral("SELECT TelDef.Ad, count(*) FROM KisiGrup JOIN TelDef ON "
                                                   "TelDef.id = KisiGrup.kisiid WHERE grupid = ? GROUP BY kisiid "
                                                   "ORDER BY TelDef.Ad"),
                                {g});
    for (const Sql::Row &r : *rows)
        out << r.value(0).toString() + QLatin1Char('x') + r.value(1).toString();
    return out;
}

// Group "Ankara" with member Aslı; Ali, Ayşe, Ahmet (a member of "Bursa") and
// Veli not in it. Returns Ankara's id; *ayse gets Ayşe's.
qint64 seedAnkara(const QSqlDatabase &db, qint64 *ayse)
{
    const qint64 g = ContactSeed::group(db, "Ankara");
    const qint64 bursa = ContactSeed::group(db, "Bursa");
    // Every contact has its own number, so no check can pass through a number match.
    ContactSeed::member(db, ContactSeed::contact(db, {{"GsmNo", "5320000001"}, {"Ad", "Aslı"}}), g);
    ContactSeed::contact(db, {{"GsmNo", "5320000002"}, {"Ad", "Ali"}});
    *ayse = ContactSeed::contact(db, {{"GsmNo", "5320000003"}, {"Ad", "Ayşe"}});
    ContactSeed::member(db, ContactSeed::contact(db, {{"GsmNo", "5320000004"}, {"Ad", "Ahmet"}}), bursa);
    ContactSeed::contact(db, {{"GsmNo", "5320000005"}, {"Ad", "Veli"}});
    return g;
}
} // namespace

// "Tümünü aktar" under a filter: exactly the non-members the list shows join,
// each once, also one that became a member after the list was read.
void TestGroups::addAllUnderFilter()
{
    QSqlDatabase db = m_db->db();
    qint64 ayse = -1;
    const qint64 g = seedAnkara(db, &ayse);
    frmGrupKisiEkle dialog(m_app.ctx, g);
    // Filter text typed in Text_2, applied by filtrele().
    dialog.findChild<QLineEdit *>("Text_2")->setText("a");
    dialog.filtrele();
    // Aslı is left out as a member and Veli by the filter.
    QCOMPARE(dialog.list()->rowCount(), 3); // Ali, Ayşe, Ahmet
    // Ayşe joins after the list was read; adding all must not make her a member twice.
    ContactSeed::member(db, ayse, g);       // became a member meanwhile
    dialog.tumunuAktar();
    QCOMPARE(m_app.prompt.texts(), QStringList{});
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(membersOf(db, g), (QStringList{"Ahmetx1", "Alix1", "Aslıx1", "Ayşex1"}));
    // Four Ankara memberships plus Ahmet's in Bursa, which the add leaves alone.
    QCOMPARE(ContactSeed::count(db, "KisiGrup"), 5); // Ahmet's Bursa membership kept
}

// "Tümünü aktar" while another program holds data.mdb past the wait: the busy
// box, nothing added, the dialog open with its filter and list; once the lock
// is let go the same click adds them.
void TestGroups::addAllBesideHeldLock()
{
    QSqlDatabase db = m_db->db();
    qint64 ayse = -1;
    const qint64 g = seedAnkara(db, &ayse);
    frmGrupKisiEkle dialog(m_app.ctx, g);
    dialog.show();
    dialog.findChild<QLineEdit *>("Text_2")->setText("a");
    dialog.filtrele();
    QCOMPARE(dialog.list()->rowCount(), 3);
    // A 300 ms patience makes the held lock outlast the wait quickly.
    PageWrite::setPatienceMs(300);
    {
        // The lock is held only within this block; leaving it releases the file before the checks
        // below.
        LockHolder other;
        QVERIFY(other.holding());
        dialog.tumunuAktar();
    }
    QCOMPARE(m_app.prompt.texts(), QStringList{PageWrite::busyText});
    QVERIFY(dialog.isVisible());
    // Result 0 is neither Accepted nor Rejected: the dialog was not closed.
    QCOMPARE(dialog.result(), 0);
    QCOMPARE(membersOf(db, g), QStringList{"Aslıx1"});
    // Grup has Ankara and Bursa only; whatever the holder wrote to it was not kept.
    QCOMPARE(ContactSeed::count(db, "Grup"), 2); // the other program's row rolled back
    QCOMPARE(dialog.findChild<QLineEdit *>("Text_2")->text(), QStringLiteral("a"));
    QCOMPARE(dialog.list()->rowCount(), 3);
    // Every button must be enabled again after the failed attempt, named in the failure message if
    // not.
    for (QWidget *button : dialog.findChildren<TavXpButton *>())
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
    dialog.tumunuAktar();
    // The recorded texts are not cleared, so this still shows the one busy text from before: the
    // retry shows no new prompt.
    QCOMPARE(m_app.prompt.texts(), QStringList{PageWrite::busyText});
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(membersOf(db, g), (QStringList{"Ahmetx1", "Alix1", "Aslıx1", "Ayşex1"}));
}

using Conditions = QList<ContactCondition>;

void TestGroups::addAllUnderEveryFilterKind_data()
{
    using Op = ContactCondition::Op;
    // Each row lists the filter conditions and the sorted names the list must show, which are then
    // exactly the ones added.
    QTest::addColumn<Conditions>("conditions");
    QTest::addColumn<QStringList>("added");
    QTest::newRow("no-filter") << Conditions{} << QStringList{"%50", "Ali", "Ayşe", "Burak", "ismail", "İlker"};
    // "İ" as a name prefix matches both "ismail" and "İlker", the dotted capital folding to small
    // i.
    QTest::newRow("name-dotted-capital") << Conditions{{"Ad", Op::Prefix, "İ"}} << QStringList{"ismail", "İlker"};
    // Small dotless "ı" matches the surname "Işık", so only ismail.
    QTest::newRow("surname-dotless-small") << Conditions{{"Soyad", Op::Prefix, "ı"}} << QStringList{"ismail"};
    QTest::newRow("name-upper-case") << Conditions{{"Ad", Op::Prefix, "AYŞ"}} << QStringList{"Ayşe"};
    QTest::newRow("gsm") << Conditions{{"GsmNo", Op::Prefix, "5322"}} << QStringList{"Ayşe"};
    QTest::newRow("city") << Conditions{{"Sehir", Op::Prefix, "van"}} << QStringList{"Ali"};
    // A DayMonth condition compares day and month only: "01022001" matches Ali's "01021980" though
    // the years differ.
    QTest::newRow("birthday-day-month") << Conditions{{"DGun", Op::DayMonth, "01022001"}} << QStringList{"Ali"};
    QTest::newRow("date-field-equals") << Conditions{{"cf02", Op::Equals, "01021980"}} << QStringList{"Ali"};
    // On the date field, "01021995" by day and month matches both "01021980" and "01021990", Ali
    // and Burak.
    QTest::newRow("date-field-day-month") << Conditions{{"cf02", Op::DayMonth, "01021995"}} << QStringList{"Ali", "Burak"};
    // "%5" matches only "%50", so the percent sign is taken as a letter, not a wildcard; the next
    // row checks the underscore the same way with "a_b".
    QTest::newRow("percent-literal") << Conditions{{"Ad", Op::Prefix, "%5"}} << QStringList{"%50"};
    QTest::newRow("underscore-literal") << Conditions{{"Soyad", Op::Prefix, "a_"}} << QStringList{"%50"};
    // The apostrophe in "o'n" must match "O'Neil" as text.
    QTest::newRow("quote-literal") << Conditions{{"Soyad", Op::Prefix, "o'n"}} << QStringList{"Ayşe"};
    // Three values after the group's: Aslı Şen passes them but is a member.
    QTest::newRow("several") << Conditions{{"Ad", Op::Prefix, "a"}, {"Soyad", Op::Prefix, "ş"}, {"GsmNo", Op::Prefix, "532"}}
                             << QStringList{"Ali"};
}

// "Tümünü aktar" under every kind of filter the list takes: the rows it shows
// join the group, no other, each once; the group's own value and the filter's
// values reach the statement in their places.
void TestGroups::addAllUnderEveryFilterKind()
{
    QFETCH(Conditions, conditions);
    QFETCH(QStringList, added);
    QSqlDatabase db = m_db->db();
    // Makes custom field cf02 a date field, captioned Poliçe, so the Equals and DayMonth rows
    // apply to it as a date.
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption='Poliçe', type='Tarih' WHERE name='cf02'")));
    const qint64 g = ContactSeed::group(db, "Ankara");
    ContactSeed::contact(db, {{"GsmNo", "5321111111"}, {"Ad", "Ali"}, {"Soyad", "Şahin"}, {"DGun", "01021980"},
                              {"cf02", "01021980"}, {"Sehir", "Van"}});
    ContactSeed::contact(db, {{"GsmNo", "5322222222"}, {"Ad", "Ayşe"}, {"Soyad", "O'Neil"}});
    ContactSeed::contact(db, {{"GsmNo", "5323333333"}, {"Ad", "ismail"}, {"Soyad", "Işık"}});
    ContactSeed::contact(db, {{"GsmNo", "5324444444"}, {"Ad", "%50"}, {"Soyad", "a_b"}});
    ContactSeed::contact(db, {{"GsmNo", "5325555555"}, {"Ad", "İlker"}, {"Soyad", "Çelik"}});
    ContactSeed::contact(db, {{"GsmNo", "5326666666"}, {"Ad", "Burak"}, {"cf02", "01021990"}});
    ContactSeed::member(db, ContactSeed::contact(db, {{"GsmNo", "5327777777"}, {"Ad", "Aslı"}, {"Soyad", "Şen"}}), g);
    frmGrupKisiEkle dialog(m_app.ctx, g);
    QString error;
    // applyConditions reports why a filter could not be applied through the error text, printed if
    // it fails.
    QVERIFY2(dialog.list()->applyConditions(conditions, &error), qPrintable(error));
    QStringList shown;
    for (int r = 0; r < dialog.list()->rowCount(); ++r)
        shown << dialog.list()->value(r, QStringLiteral("Ad")).toString();
    // Sorting makes the check independent of the list's own order.
    shown.sort();
    QCOMPARE(shown, added);
    dialog.tumunuAktar();
    QCOMPARE(m_app.prompt.texts(), QStringList{});
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QStringList want;
    for (const QString &name : std::as_const(added))
        want << name + QStringLiteral("x1");
    // Aslı was a member before, so she is expected once beside those added.
    want << QStringLiteral("Aslıx1");
    want.sort();
    QStringList got = membersOf(db, g);
    got.sort();
    QCOMPARE(got, want);
}

void TestGroups::addToGroupGoneMeanwhile_data()
{
    // True runs "Tümünü aktar", false marks one row and runs "Seçtiklerimi aktar".
    QTest::addColumn<bool>("every");
    QTest::newRow("tumunu-aktar") << true;
    QTest::newRow("some-marked") << false;
}

// Another Textoria deletes the group while "Gruba Kişi Ekle" is open: adding
// to it writes no membership of a group that is no more (rows nothing lists
// and nothing but "Tümünü Sil" would ever take away).
void TestGroups::addToGroupGoneMeanwhile()
{
    QFETCH(bool, every);
    QSqlDatabase db = m_db->db();
    qint64 ayse = -1;
    const qint64 g = seedAnkara(db, &ayse);
    frmGrupKisiEkle dialog(m_app.ctx, g);
    // Four non-members: Ali, Ayşe, Ahmet and Veli.
    QCOMPARE(dialog.list()->rowCount(), 4);
    // Memberships first, then the group, both behind the open dialog's back.
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM KisiGrup WHERE grupid = ?"), {g}));
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM Grup WHERE id = ?"), {g}));
    if (every) {
        dialog.tumunuAktar();
    } else {
        auto *grid = dialog.findChild<QTableView *>("DataGrid1");
        // Marks the first row as a whole row through its column-1 index.
        grid->selectionModel()->select(dialog.list()->index(0, 1),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        dialog.sectiklerimiAktar();
    }
    // No membership may point at the deleted group's id.
    QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT count(*) FROM KisiGrup WHERE grupid = ?"), {g})->toInt(), 0);
    QCOMPARE(ContactSeed::count(db, "KisiGrup"), 1); // Ahmet's Bursa membership
    // The dialog still closes as Accepted; no prompt is checked here.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestGroups::addSelected()
{
    QSqlDatabase db = m_db->db();
    const qint64 g = ContactSeed::group(db, "Ankara");
    const qint64 other = ContactSeed::group(db, "Bursa");
    const qint64 member = ContactSeed::contact(db, {{"GsmNo", "5320000001"}, {"Ad", "Üye"}});
    ContactSeed::member(db, member, g);
    const qint64 elsewhere = ContactSeed::contact(db, {{"GsmNo", "5320000002"}, {"Ad", "Başka"}});
    ContactSeed::member(db, elsewhere, other);
    ContactSeed::contact(db, {{"GsmNo", "5320000003"}, {"Ad", "Yok"}});
    frmGrupKisiEkle dialog(m_app.ctx, g);
    // Üye is left out as a member; Başka, a member of Bursa only, is listed with Yok.
    QCOMPARE(dialog.list()->rowCount(), 2); // every non-member once, members of other groups too
    dialog.sectiklerimiAktar();
    // Running it with nothing marked shows this message and adds nothing.
    QCOMPARE(m_app.prompt.texts(), QStringList{"Kayıt seçmediniz!"});
    auto *grid = dialog.findChild<QTableView *>("DataGrid1");
    grid->selectAll();
    // Başka joins Ankara after the list was read; three memberships afterwards mean Üye, Başka and
    // Yok, each once.
    ContactSeed::member(db, elsewhere, g); // became a member meanwhile
    dialog.sectiklerimiAktar();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT count(*) FROM KisiGrup WHERE grupid=?"), {g})->toInt(), 3);
}

void TestGroups::addDialogFilter()
{
    QSqlDatabase db = m_db->db();
    const qint64 g = ContactSeed::group(db, "Ankara");
    for (const char *n : {"Ali", "Ayşe", "Veli"})
        ContactSeed::contact(db, {{"GsmNo", "5320000001"}, {"Ad", n}});
    frmGrupKisiEkle dialog(m_app.ctx, g);
    dialog.findChild<QLineEdit *>("Text_2")->setText("a");
    dialog.filtrele();
    // The filter keeps Ali and Ayşe; Veli is left out.
    QCOMPARE(dialog.list()->rowCount(), 2);
    dialog.tumunuAktar();
    QCOMPARE(ContactSeed::count(db, "KisiGrup"), 2);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    frmGrupKisiEkle again(m_app.ctx, g);
    again.findChild<QLineEdit *>("Text_2")->setText("a");
    again.filtrele();
    again.tumunuAktar();
    // Both are members now, so the same filter leaves nothing to add and the dialog says so.
    QCOMPARE(m_app.prompt.texts(), QStringList{"Gruba aktarılacak kayıt bulunamadı."});
    // Cancelling after that closes the dialog as Rejected.
    again.vazgec();
    QCOMPARE(again.result(), int(QDialog::Rejected));
}

void TestGroups::addDialogNumberColumn_data()
{
    QTest::addColumn<int>("points");
    // Row names follow the format, e.g. "7pt" for 7.
    for (int points : {7, 9, 14})
        QTest::addRow("%dpt", points) << points;
}

// The dialog's number column shows a whole number and its caption, also after a filter.
void TestGroups::addDialogNumberColumn()
{
    QFETCH(int, points);
    QSqlDatabase db = m_db->db();
    const qint64 g = ContactSeed::group(db, "Ankara");
    for (const char *n : {"Ali", "Ayşe", "Veli"})
        ContactSeed::contact(db, {{"GsmNo", "5321234567"}, {"Ad", n}});
    frmGrupKisiEkle dialog(m_app.ctx, g);
    QFont font = dialog.font();
    font.setPointSize(points);
    // The font is set on the dialog; the grid must pick it up, which the point-size check
    // confirms.
    dialog.setFont(font);
    dialog.findChild<QLineEdit *>("Text_2")->setText("a");
    dialog.filtrele();
    QCOMPARE(dialog.list()->rowCount(), 2);
    auto *grid = dialog.findChild<QTableView *>("DataGrid1");
    QCOMPARE(grid->font().pointSize(), points);
    QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("GsmNo"));
    // 1200 twips is 80 pixels at 15 twips per pixel, 1440 per inch over 96.
    QVERIFY(grid->columnWidth(1) >= 80); // 1200 twips at least
    // Helpers from support/gridfit check that the cell and the caption show these texts.
    QVERIFY(cellShows(grid, 1, QStringLiteral("5321234567")));
    QVERIFY(headerShows(grid, 1, QStringLiteral("GsmNo")));
    // Column 2 keeps exactly 103 pixels at every font size in the data.
    QCOMPARE(grid->columnWidth(2), 103);
}

void TestGroups::deleteGroupSelectsFirst()
{
    QSqlDatabase db = m_db->db();
    const qint64 a = ContactSeed::group(db, "Ankara");
    const qint64 b = ContactSeed::group(db, "Bursa");
    ContactSeed::member(db, ContactSeed::contact(db, {{"GsmNo", "5320000001"}, {"Ad", "X"}}), a);
    ContactSeed::member(db, ContactSeed::contact(db, {{"GsmNo", "5320000002"}, {"Ad", "Y"}}), b);
    frmTelDef *page = showGroupsTab(makePage());
    // The page opens on the first group, Ankara.
    QCOMPARE(page->currentGroupId(), a);
    m_app.prompt.queueAnswer(Prompt::Answer::Yes);
    page->deleteGroup();
    // After the delete the page moves to the remaining group and shows its member.
    QCOMPARE(page->currentGroupId(), b);
    QCOMPARE(memberNames(page), QStringList{"Y"});
    // Only X's membership goes with Ankara; Y's in Bursa stays.
    QCOMPARE(ContactSeed::count(db, "KisiGrup"), 1);
}

void TestGroups::removeEveryMarkedMember_data()
{
    QTest::addColumn<QString>("search"); // the search inside the group first
    QTest::addColumn<QString>("unmarked"); // a member left unmarked
    QTest::addColumn<QStringList>("left");
    // Each row: text searched for inside the group first (empty means none), one member left
    // unmarked (empty means none), and the names the list shows after removal.
    QTest::newRow("every-member") << "" << "" << QStringList{};
    QTest::newRow("all-but-one") << "" << "Bora" << QStringList{"Bora"};
    // "Al" finds Ali, Alp and Alev; the names left show the list reread for the whole group
    // afterwards, without the search.
    QTest::newRow("every-found-member") << "Al" << "" << QStringList{"Bora", "Can", "Veli"};
    QTest::newRow("all-found-but-one") << "Al" << "Alp" << QStringList{"Alp", "Bora", "Can", "Veli"};
}

// Every row marked is taken out as one statement on the list's own conditions,
// some rows by their ids: the members marked go, no other membership.
void TestGroups::removeEveryMarkedMember()
{
    QFETCH(QString, search);
    QFETCH(QString, unmarked);
    QFETCH(QStringList, left);
    QSqlDatabase db = m_db->db();
    const qint64 g = ContactSeed::group(db, "Ankara");
    const qint64 other = ContactSeed::group(db, "Bursa");
    const QStringList names{"Ali", "Alp", "Alev", "Bora", "Can", "Veli"};
    // Every named contact is a member of both groups, so a statement that ignored the group would
    // take Bursa memberships too.
    for (int i = 0; i < names.size(); ++i) {
        const qint64 id = ContactSeed::contact(db, {{"GsmNo", QString::number(5320000000LL + i)}, {"Ad", names.at(i)}});
        ContactSeed::member(db, id, g);
        ContactSeed::member(db, id, other);
    }
    // Alper matches "Al" but is only in Bursa; a removal that ignored the group would take his
    // membership.
    ContactSeed::member(db, ContactSeed::contact(db, {{"GsmNo", "5329999999"}, {"Ad", "Alper"}}), other);
    frmTelDef *page = showGroupsTab(makePage());
    selectGroup(page, "Ankara");
    if (!search.isEmpty()) {
        page->searchInGroup();
        frmSorgu *window = m_search->window();
        QVERIFY(window);
        window->findChild<QLineEdit *>("Text_2")->setText(search);
        window->Ara();
    }
    auto *grid = page->findChild<QTableView *>("DataGrid3");
    // Everything is marked, then the unmarked member is taken out of the selection by name.
    grid->selectAll();
    for (int r = 0; r < page->members()->rowCount(); ++r) {
        if (page->members()->value(r, QStringLiteral("Ad")).toString() == unmarked)
            grid->selectionModel()->select(page->members()->index(r, 0),
                                           QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
    m_app.prompt.queueAnswer(Prompt::Answer::Yes);
    page->removeMembers();
    QCOMPARE(m_app.prompt.texts(),
             QStringList{"Telefon Defteri Kayıtlarını Gruptan Çıkartmak İstediğinizden Eminmisiniz?"});
    QCOMPARE(memberNames(page), left);
    // Bursa keeps all seven: the six plus Alper.
    QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT count(*) FROM KisiGrup WHERE grupid=?"), {other})->toInt(), 7);
    // No contact is deleted, only memberships.
    QCOMPARE(ContactSeed::count(db, "TelDef"), 7);
}

// "Seçtiklerimi aktar" with every row of a filtered list marked adds the
// contacts the filter lets through, no other.
void TestGroups::addEveryMarkedUnderFilter()
{
    QSqlDatabase db = m_db->db();
    const qint64 g = ContactSeed::group(db, "Ankara");
    QHash<QString, qint64> ids;
    for (const char *n : {"Ali", "Ayşe", "Veli", "Ahmet"})
        ids.insert(QString::fromUtf8(n), ContactSeed::contact(db, {{"GsmNo", "5320000001"}, {"Ad", QString::fromUtf8(n)}}));
    // Ahmet is a member already, so the dialog leaves him out of its list.
    ContactSeed::member(db, ids.value("Ahmet"), g);
    frmGrupKisiEkle dialog(m_app.ctx, g);
    dialog.findChild<QLineEdit *>("Text_2")->setText("a");
    dialog.filtrele();
    // The "a" filter leaves Ali and Ayşe.
    QCOMPARE(dialog.list()->rowCount(), 2);
    dialog.findChild<QTableView *>("DataGrid1")->selectAll();
    dialog.sectiklerimiAktar();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(m_app.prompt.shown.isEmpty());
    const auto members = Sql::rows(db, QStringLiteral("SELECT kisiid FROM KisiGrup WHERE grupid=? ORDER BY kisiid"), {g});
    QVERIFY(members);
    QList<qint64> got;
    for (const Sql::Row &r : *members)
        got << r.value(0).toLongLong();
    // Ids are compared sorted since the query orders by kisiid; the ids come from the seeding.
    QList<qint64> want{ids.value("Ali"), ids.value("Ayşe"), ids.value("Ahmet")};
    std::sort(want.begin(), want.end());
    QCOMPARE(got, want);
}

void TestGroups::addEveryMarkedUnderTurkishCase_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("added");
    // I, ı, İ and i count as one letter, as everywhere a name is looked for.
    const QStringList iFamily{"iclal", "Işık", "İsmail", "ılgaz"};
    QTest::newRow("dotless-capital") << "I" << iFamily;
    QTest::newRow("dotted-small") << "i" << iFamily;
    // "IŞ" matches only Işık: İsmail has s, not ş, in that place.
    QTest::newRow("two-letters") << "IŞ" << QStringList{"Işık"};
    QTest::newRow("dotted-capital-word") << "İSMA" << QStringList{"İsmail"};
    QTest::newRow("dotless-small-word") << "ıcl" << QStringList{"iclal"};
    // "ÇA" matches Çağla but not Cahit, so Ç and C are different letters.
    QTest::newRow("cedilla") << "ÇA" << QStringList{"Çağla"};
}

// "Seçtiklerimi aktar" with every row of a list filtered by a name in Turkish
// letters marked: the statement takes the rows the list showed, by the same
// Turkish case rules, no other.
void TestGroups::addEveryMarkedUnderTurkishCase()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, added);
    QSqlDatabase db = m_db->db();
    const qint64 g = ContactSeed::group(db, "Ankara");
    int n = 0;
    // Each contact gets the next number from 5320000000.
    for (const char *name : {"Işık", "ılgaz", "İsmail", "iclal", "Ahmet", "Çağla", "Cahit"})
        ContactSeed::contact(db, {{"GsmNo", QString::number(5320000000LL + n++)}, {"Ad", QString::fromUtf8(name)}});
    frmGrupKisiEkle dialog(m_app.ctx, g);
    dialog.findChild<QLineEdit *>("Text_2")->setText(typed);
    dialog.filtrele();
    QStringList shown;
    for (int r = 0; r < dialog.list()->rowCount(); ++r)
        shown << dialog.list()->value(r, QStringLiteral("Ad")).toString();
    shown.sort();
    // The fetched list is a local copy, so sorting it is fine; both sides sort the same way,
    // whatever that order is.
    added.sort();
    QCOMPARE(shown, added);
    dialog.findChild<QTableView *>("DataGrid1")->selectAll();
    dialog.sectiklerimiAktar();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const auto members = Sql::rows(
        db, QStringLiteral("SELECT TelDef.Ad FROM KisiGrup JOIN TelDef ON TelDef.id = KisiGrup.kisiid WHERE grupid=?"), {g});
    QVERIFY(members);
    QStringList got;
    for (const Sql::Row &r : *members)
        got << r.value(0).toString();
    got.sort();
    QCOMPARE(got, added);
}

void TestGroups::saveBesideHeldLock_data()
{
    // True releases the lock while the save waits; false keeps it past the patience.
    QTest::addColumn<bool>("letGo"); // the other program lets go while the save waits
    QTest::newRow("let-go-meanwhile") << true;
    QTest::newRow("held-past-the-wait") << false;
}

// A group saved while another program holds data.mdb: the window's event loop
// turns while the save waits; once the lock is let go the group is made; held
// past the wait, the busy box, and the dialog keeps the name typed.
void TestGroups::saveBesideHeldLock()
{
    QFETCH(bool, letGo);
    // Only the held case shortens the patience, to 400 ms; the released case keeps the one cleanup
    // sets.
    if (!letGo)
        PageWrite::setPatienceMs(400);
    const QString name = QStringLiteral("Müşteriler");
    frmYeniGrup dialog(m_app.ctx);
    dialog.SetGrupUpdInsState("ins", QString(), -1);
    dialog.findChild<QLineEdit *>("Text1")->setText(name);
    bool saved = false;
    int turns = 0;
    {
        LockHolder other;
        QVERIFY(other.holding());
        // The holder lets go only from the event loop: a save that froze it
        // would wait out its whole patience and fail.
        QTimer tick;
        tick.setInterval(20);
        // At 20 ms a tick, the tenth tick comes about 200 ms into the wait; ticks fire only if the
        // save lets the event loop run.
        connect(&tick, &QTimer::timeout, [&] {
            if (++turns == 10 && letGo)
                other.release(true);
        });
        tick.start();
        // save() waits here while the lock is held; the ticks run inside this call.
        saved = dialog.save();
    }
    QCOMPARE(saved, letGo);
    // The event loop turned while the save waited (past ten turns it let the lock go).
    QVERIFY2(turns >= (letGo ? 10 : 1), qPrintable(QString::number(turns)));
    // The write connection is reopened before the count is read.
    QVERIFY(Db::OpenDatabase());
    QCOMPARE(Sql::scalar(Db::listConnection(), QStringLiteral("SELECT count(*) FROM Grup WHERE Grup=?"), {name})->toInt(),
             letGo ? 1 : 0);
    if (letGo) {
        QVERIFY(m_app.prompt.shown.isEmpty());
        return;
    }
    QCOMPARE(m_app.prompt.texts(), QStringList{PageWrite::busyText});
    QCOMPARE(m_app.prompt.last()->title, QStringLiteral("Uyarı"));
    // The busy box leaves the typed name in the box for another try.
    QCOMPARE(dialog.findChild<QLineEdit *>("Text1")->text(), name);
    // Tried again once the other program is done: made.
    QVERIFY(dialog.save());
    QCOMPARE(Sql::scalar(Db::listConnection(), QStringLiteral("SELECT count(*) FROM Grup WHERE Grup=?"), {name})->toInt(), 1);
}

void TestGroups::commandsBesideHeldLock_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("question");
    // Each row names a command and the question it asks before writing.
    QTest::newRow("remove-marked") << "removeMembers"
                                   << "Telefon Defteri Kayıtlarını Gruptan Çıkartmak İstediğinizden Eminmisiniz?";
    QTest::newRow("remove-all-members") << "removeAllMembers"
                                        << "Gruba Dahil Olan Kayıtların Tümünü Silmek İstediğinizden Eminmisiniz";
    QTest::newRow("delete-group") << "deleteGroup" << "Seçili grubu silmek istediğinizden emin misiniz";
    QTest::newRow("delete-all-groups") << "deleteAllGroups" << "Grupların tümünü silmek istiyor musunuz?";
    QTest::newRow("delete-contact") << "deleteContact" << "Silmek İstediğinizden Eminmisiniz";
    QTest::newRow("delete-all-contacts") << "deleteAllContacts" << "Tümünü Silmek istediğinizden Eminmisiniz";
}

// The page's commands while another program holds data.mdb past the wait: the
// busy box after the question, nothing changed.
void TestGroups::commandsBesideHeldLock()
{
    QFETCH(QString, command);
    QFETCH(QString, question);
    QSqlDatabase db = m_db->db();
    const qint64 g = ContactSeed::group(db, "Ankara");
    for (int i = 0; i < 3; ++i)
        ContactSeed::member(db, ContactSeed::contact(db, {{"GsmNo", QString::number(5320000000LL + i)}, {"Ad", "K"}}), g);
    frmTelDef *page = showGroupsTab(makePage());
    // Marks all three members, so removeMembers has rows to take and asks its plural question.
    page->findChild<QTableView *>("DataGrid3")->selectAll();
    PageWrite::setPatienceMs(300);
    const auto commands = pageCommands();
    QVERIFY(commands.contains(command));
    {
        LockHolder other;
        QVERIFY(other.holding());
        // One Yes answers the command's question, so it goes on to write and meets the lock.
        m_app.prompt.queueAnswer(Prompt::Answer::Yes);
        (page->*commands.value(command))();
    }
    // The question comes first, then the busy box.
    QCOMPARE(m_app.prompt.texts(), (QStringList{question, PageWrite::busyText}));
    QCOMPARE(ContactSeed::count(db, "TelDef"), 3);
    QCOMPARE(ContactSeed::count(db, "KisiGrup"), 3);
    // One group: what the holder wrote is not kept.
    QCOMPARE(ContactSeed::count(db, "Grup"), 1);
}

void TestGroups::commandFailsWithItsReason_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("failure");
    // Every command reports TelDefText::failureText except deleteGroup, which has its own text.
    const QString failure = TelDefText::failureText;
    QTest::newRow("remove-marked") << "removeMembers" << failure;
    QTest::newRow("remove-all-members") << "removeAllMembers" << failure;
    QTest::newRow("delete-group") << "deleteGroup" << "Bir hata oluştu lütfen tekrar deneyiniz";
    QTest::newRow("delete-all-groups") << "deleteAllGroups" << failure;
    QTest::newRow("delete-contact") << "deleteContact" << failure;
    QTest::newRow("delete-all-contacts") << "deleteAllContacts" << failure;
}

// A command the file refuses for a reason other than a lock (here a trigger
// standing for a full disk): the command's failure box says the database's
// reason, never the busy box, and nothing changed.
void TestGroups::commandFailsWithItsReason()
{
    QFETCH(QString, command);
    QFETCH(QString, failure);
    QSqlDatabase db = m_db->db();
    const qint64 g = ContactSeed::group(db, "Ankara");
    for (int i = 0; i < 3; ++i)
        ContactSeed::member(db, ContactSeed::contact(db, {{"GsmNo", QString::number(5320000000LL + i)}, {"Ad", "K"}}), g);
    // A trigger on each table aborts every delete with the disk-full reason, so any command that
    // deletes fails at its first delete.
    for (const char *table : {"TelDef", "KisiGrup", "Grup"})
        QVERIFY(Sql::exec(db, QStringLiteral("CREATE TRIGGER full_%1 BEFORE DELETE ON %1 "
                                             "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")
                                  .arg(QLatin1String(table))));
    frmTelDef *page = showGroupsTab(makePage());
    page->findChild<QTableView *>("DataGrid3")->selectAll();
    const auto commands = pageCommands();
    QVERIFY(commands.contains(command));
    m_app.prompt.queueAnswer(Prompt::Answer::Yes);
    (page->*commands.value(command))();
    const QStringList texts = m_app.prompt.texts();
    QCOMPARE(texts.size(), 2);
    // The failure text, a newline, then the database's reason.
    QVERIFY2(texts.last().startsWith(failure + QLatin1Char('\n')), qPrintable(texts.last()));
    QVERIFY2(texts.last().contains(QLatin1String("database or disk is full")), qPrintable(texts.last()));
    // The aborted deletes leave every row in place.
    QCOMPARE(ContactSeed::count(db, "TelDef"), 3);
    QCOMPARE(ContactSeed::count(db, "KisiGrup"), 3);
    QCOMPARE(ContactSeed::count(db, "Grup"), 1);
}

// A new group the file refuses for a reason other than a lock: the box says
// the reason after the write failure, the dialog keeps the name, no group made.
void TestGroups::newGroupFailsWithItsReason()
{
    // Only inserts into Grup are refused, so the dialog's own checks still pass and the insert is
    // what fails.
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("CREATE TRIGGER full_grup BEFORE INSERT ON Grup "
                                                 "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")));
    frmYeniGrup dialog(m_app.ctx);
    dialog.SetGrupUpdInsState("ins", QString(), -1);
    dialog.findChild<QLineEdit *>("Text1")->setText(QStringLiteral("Müşteriler"));
    QVERIFY(!dialog.save());
    // One box only: the insert asks nothing first.
    QCOMPARE(m_app.prompt.shown.size(), 1);
    const QString text = m_app.prompt.texts().constFirst();
    QVERIFY2(text.startsWith(QStringLiteral("Dosyaya yazma hatası\n")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("database or disk is full")), qPrintable(text));
    QCOMPARE(dialog.findChild<QLineEdit *>("Text1")->text(), QStringLiteral("Müşteriler"));
    QCOMPARE(ContactSeed::count(m_db->db(), "Grup"), 0);
}

void TestGroups::longGroupAfterAdding_data()
{
    // Whether the dialog adds all, or marks all and adds the marked; and the part of the list
    // scrolled to before the full check.
    QTest::addColumn<bool>("all");       // "Tümünü aktar", else every row marked and "Seçtiklerimi aktar"
    QTest::addColumn<double>("scrolled"); // where the user scrolls first, as a part of the list
    QTest::newRow("Tümünü aktar, to the end") << true << 1.0;
    QTest::newRow("Tümünü aktar, to the middle") << true << 0.5;
    // 0.03 of the length is beyond the first screen yet near the top.
    QTest::newRow("Seçtiklerimi aktar, past the first screen") << false << 0.03;
    QTest::newRow("Seçtiklerimi aktar, to the end") << false << 1.0;
}

// A group longer than a list read whole at once, filled through "Gruba Kişi
// Ekle": the member list shows the count and the first screen in the
// database's order at once and holds no more; once the user scrolls on, every
// member is there in that order, none missing, none twice. Names drawn at
// random (the seed is printed, TEXTORIA_SEED replays it) from Turkish letters
// in both cases, with ties and empty names; some contacts are members
// already, some of another group.
void TestGroups::longGroupAfterAdding()
{
    QFETCH(bool, all);
    QFETCH(double, scrolled);
    // The seed comes from the environment variable when set, otherwise from the global generator;
    // it is printed so a failure can be replayed.
    const quint32 seed = qEnvironmentVariableIsSet("TEXTORIA_SEED")
                             ? quint32(qEnvironmentVariableIntValue("TEXTORIA_SEED"))
                             : QRandomGenerator::global()->generate();
    qInfo("seed %u (TEXTORIA_SEED replays it)", seed);
    QRandomGenerator random(seed);
    QSqlDatabase db = m_db->db();
    const qint64 g = ContactSeed::group(db, QStringLiteral("Ankara"));
    const qint64 other = ContactSeed::group(db, QStringLiteral("Bursa"));
    // At least 1000 more rows than ContactListModel reads whole, up to 4999 more, so the list
    // always takes the partial-read path.
    const int n = ContactListModel::ReadWholeUpTo + 1000 + int(random.bounded(4000));
    {
        // Turkish letters in both cases, a space and a digit, so ordering and ties depend on the
        // collation.
        const QString letters = QStringLiteral("aAbçÇgğĞıIiİoöÖsşŞuüÜz 1");
        // One transaction with prepared statements for all the contacts.
        Sql::Transaction tx(db);
        QVERIFY(tx.begin());
        QSqlQuery contact(db), member(db);
        QVERIFY(contact.prepare(QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, Soyad) VALUES (?, ?, ?)")));
        QVERIFY(member.prepare(QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) VALUES (?, ?)")));
        for (int i = 0; i < n; ++i) {
            QString name;
            // Reserving makes the string non-null, so a name with no letters binds as empty text
            // rather than a null value.
            name.reserve(4); // an empty name, not a missing one
            // bounded(5) gives 0 to 4, so names have none to four letters.
            for (int k = int(random.bounded(5)); k > 0; --k) // none to four letters
                name += letters.at(int(random.bounded(int(letters.size()))));
            contact.addBindValue(QString::number(5300000000LL + i));
            contact.addBindValue(name);
            // Numbers and surnames are unique per contact, so expected rows can be told apart.
            contact.addBindValue(QStringLiteral("Soyad%1").arg(i));
            QVERIFY2(contact.exec(), qPrintable(contact.lastError().text()));
            const qint64 id = contact.lastInsertId().toLongLong();
            for (const qint64 group : {g, other}) {
                // Each contact joins each group with a chance of one in ten.
                if (random.bounded(10) != 0)
                    continue;
                member.addBindValue(id);
                member.addBindValue(group);
                QVERIFY2(member.exec(), qPrintable(member.lastError().text()));
            }
        }
        QVERIFY(tx.commit());
    }
    frmTelDef *page = showGroupsTab(makePage());
    page->show();
    selectGroup(page, QStringLiteral("Ankara"));
    QCOMPARE(page->currentGroupId(), g);
    ContactListModel *members = page->members();
    // The page may read the group in the background; the test waits up to 60 s for that to finish.
    QTRY_VERIFY_WITH_TIMEOUT(!members->reading(), 60000);

    // The callback runs on the next modal dialog, the one addMembers opens, and adds through the
    // path the data row picks.
    onNextModal(this, [all](QDialog *shown) {
        auto *dialog = qobject_cast<frmGrupKisiEkle *>(shown);
        QVERIFY(dialog);
        if (all) {
            dialog->tumunuAktar();
        } else {
            dialog->findChild<QTableView *>(QStringLiteral("DataGrid1"))->selectAll();
            dialog->sectiklerimiAktar();
        }
    });
    page->addMembers();
    QCOMPARE(m_app.prompt.texts(), QStringList{});
    // The add makes memberships only; the contact count is still n.
    QCOMPARE(ContactSeed::count(db, "TelDef"), n);

    // The members as the database orders them, each once.
    const auto expected = Sql::rows(Db::DbConnection(),
                                    QStringLiteral("SELECT TelDef.id, TelDef.GsmNo FROM TelDef JOIN KisiGrup ON "
                                                   "TelDef.id = KisiGrup.kisiid WHERE KisiGrup.grupid = ? "
                                                   "ORDER BY TelDef.Ad COLLATE TR, TelDef.id"),
                                    {g});
    QVERIFY(expected);
    // n rows mean every contact is now a member of Ankara exactly once; a duplicate membership
    // would add a row.
    QCOMPARE(int(expected->size()), n);
    const auto shownIds = [members](int from, int to) {
        QList<qint64> out;
        for (int r = from; r < to; ++r)
            out << members->idAt(r);
        return out;
    };
    const auto expectedIds = [&expected](int from, int to) {
        QList<qint64> out;
        for (int r = from; r < to; ++r)
            out << expected->at(r).at(0).toLongLong();
        return out;
    };

    // At once: the count and the first screen, and no more held.
    QCOMPARE(members->rowCount(), n);
    QCOMPARE(page->findChild<QLineEdit *>(QStringLiteral("Text11"))->text(), QString::number(n));
    QVERIFY(!members->reading());
    // Exactly FirstRows rows are held after the add, no more.
    QCOMPARE(members->rowsRead(), ContactListModel::FirstRows);
    QCOMPARE(shownIds(0, ContactListModel::FirstRows), expectedIds(0, ContactListModel::FirstRows));
    auto *grid = page->findChild<QTableView *>(QStringLiteral("DataGrid3"));
    const int number = members->record().indexOf(QStringLiteral("GsmNo"));
    // Painting the viewport and running queued events may ask for more rows; restDue still true
    // shows the first screen did not make the rest be read.
    grid->viewport()->grab();
    QCoreApplication::processEvents();
    QVERIFY2(members->restDue(), "the first screen read the rest");
    QCOMPARE(members->index(0, number).data().toString(), expected->first().at(1).toString());

    // Scrolled on: the rest comes, the first rows stay, every member in order.
    const int row = int(scrolled * (n - 1));
    grid->scrollTo(members->index(row, number));
    // Painting after the scroll asks for the rows now in view, which starts reading the rest.
    grid->viewport()->grab();
    QTRY_VERIFY_WITH_TIMEOUT(!members->restDue() && !members->reading(), 60000);
    QCOMPARE(members->rowsRead(), n);
    QCOMPARE(members->rowCount(), n);
    // Every id in the database's order, the first screen kept, none missing or doubled.
    QCOMPARE(shownIds(0, n), expectedIds(0, n));
    QCOMPARE(members->index(row, number).data().toString(), expected->at(row).at(1).toString());
    QCOMPARE(members->index(n - 1, number).data().toString(), expected->last().at(1).toString());
}

// Creates the application the widgets need and runs every slot of TestGroups.
QTEST_MAIN(TestGroups)
#include "tst_groups.moc"

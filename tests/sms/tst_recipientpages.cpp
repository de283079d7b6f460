// The pages that send to the phone book: records (chosen numbers, the search
// window, resending) and groups (trees, counts, the repeat test), each filling
// the result screen with one personalised text per recipient.
#include "controls/tavxpbutton.h"
#include "support/signwaits.h"
#include "controls/zib_link_button.h"
#include "core/db/sqlutil.h"
#include "sms/frmgrupsms.h"
#include "sms/frmkaysms.h"
#include "sms/frmsmsfinal.h"
#include "sms/recipientlists.h"
#include "sms/smslinkbar.h"
#include "smstestrig.h"
#include "support/contactseed.h"
#include "support/gridfit.h"
#include "ui/contactlistmodel.h"
#include "ui/inputguard.h"
#include "ui/messagetextbox.h"
#include "ui/placeholdermenu.h"
#include "ui/searchwindow.h"
#include "ui/waitbox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {
// Emits the button's Click signal directly, so the page's handler runs at once with no mouse event
// and no window in between. Only navigationDuringBuild needs a real click through the window
// system, and it uses QTest::mouseClick for that.
void click(TavXpButton *b)
{
    emit b->Click();
}

// Adds one TelDef row with the surname always "Kaya" and returns the row's new id. gsm is a
// QVariant so a caller can store SQL NULL (a null QVariant) or an empty string as the number, as
// seedGroupBook does for Yok and Boş.
qint64 contact(SmsRig &rig, const QVariant &gsm, const QString &ad, const QString &sehir = {})
{
    Sql::exec(rig.db.db(), QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, Soyad, Sehir) VALUES (?, ?, ?, ?)"),
              {gsm, ad, QStringLiteral("Kaya"), sehir});
    return Sql::lastInsertId(rig.db.db());
}

qint64 group(SmsRig &rig, const QString &name)
{
    return ContactSeed::group(rig.db.db(), name);
}

// Callers pass the group first, but ContactSeed::member takes the contact id first. A failed
// QVERIFY here records the failure and returns from this helper only, so the calling test carries
// on.
void member(SmsRig &rig, qint64 grupid, qint64 kisiid)
{
    QVERIFY(ContactSeed::member(rig.db.db(), kisiid, grupid));
}

// Turns the result screen's rows into "GsmNo|Mesaj" strings so one QCOMPARE can check a whole
// expected list. With no result screen it returns a single marker row, so the comparison fails and
// shows that text instead of dereferencing a null page.
QStringList resultRows(SmsRig &rig)
{
    auto *screen = rig.page<frmSMSfinal>();
    if (!screen)
        return {QStringLiteral("<no result screen>")};
    QStringList out;
    for (const auto &r : screen->messageList().rows())
        out << r.GsmNo + QLatin1Char('|') + r.Mesaj;
    return out;
}

QStringList treeTexts(const QTreeWidget *tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(0);
    return out;
}

// Matches the name followed by " (" so a group whose name starts with another's is not taken for
// it: "Boş" finds "Boş (0)" but not "Boş2 (0)". Returns null when nothing matches.
QTreeWidgetItem *node(const QTreeWidget *tree, const QString &prefix)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0).startsWith(prefix + QLatin1String(" (")))
            return tree->topLevelItem(i);
    }
    return nullptr;
}

// Reads column 0 of the chosen grid's model in row order, which is the order the page keeps the
// chosen numbers in.
QStringList chosenNumbers(const frmKaySMS *page)
{
    QStringList out;
    const QAbstractItemModel *m = page->form().DataGrid2->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, 0).data().toString();
    return out;
}

// The groups seeded for the repeat and order cases (see groupSending_data).
struct GroupBook {
    qint64 bayiler = 0;
    qint64 musteriler = 0;
};

// The contacts cover each repeat case the group page meets. Veli has Ali's number with a higher
// id. Can and Ece differ only by the +90 prefix. Ela's nine digits lie inside Deniz's number. Boş
// has an empty number and Yok has a NULL one.
GroupBook seedGroupBook(SmsRig &rig)
{
    const qint64 ali = contact(rig, QStringLiteral("5321234567"), QStringLiteral("Ali"));
    const qint64 veli = contact(rig, QStringLiteral("5321234567"), QStringLiteral("Veli")); // Ali's number, higher id
    const qint64 can = contact(rig, QStringLiteral("+905441112233"), QStringLiteral("Can"));
    const qint64 ece = contact(rig, QStringLiteral("5441112233"), QStringLiteral("Ece"));
    const qint64 deniz = contact(rig, QStringLiteral("5051234567"), QStringLiteral("Deniz"));
    const qint64 ela = contact(rig, QStringLiteral("505123456"), QStringLiteral("Ela")); // inside Deniz's number
    const qint64 bos = contact(rig, QString(QLatin1String("")), QStringLiteral("Boş"));
    const qint64 yok = contact(rig, QVariant(), QStringLiteral("Yok"));
    GroupBook b;
    b.bayiler = group(rig, QStringLiteral("Bayiler"));
    b.musteriler = group(rig, QStringLiteral("Müşteriler"));
    // Membership order (KisiGrup.id) is the order of these lines.
    for (qint64 k : {veli, ali, can, yok, qint64(999), deniz}) // 999: a contact that is gone
        member(rig, b.bayiler, k);
    // Müşteriler shares Ali with Bayiler, holds Ece (Can's number by its last ten digits) and Boş
    // (empty number), and adds Ela.
    for (qint64 k : {ali, ece, bos, ela})
        member(rig, b.musteriler, k);
    return b;
}
} // namespace

// Each test function builds its own SmsRig, so database rows and page state do not carry from one
// case to the next. The only shared state is the placeholder menu, which init closes.
class TestRecipientPages : public QObject
{
    Q_OBJECT

private slots:
    void init();
    // groups
    void groupSending_data();
    void groupSending();
    void longGroupInMembershipOrder();
    void membersUnreadableSendNothing();
    void repeatKeys_data();
    void repeatKeys();
    void addOrder_data();
    void addOrder();
    void counts();
    void onlyEmptyGroups();
    void groupChecks();
    // records
    void addTwice();
    void addAllAfterSearch();
    void addAllOfALongList();
    void removeButtons();
    void recordChecks();
    void fiveNumbers();
    void numberColumnReadable();
    void menuItems();
    void resend();
    void searchAfterLeaving();
    void navigationDuringBuild();
    void screenshots();
};

// QtTest runs init before every test function. Closing the placeholder menu keeps a popup left
// open by menuItems from reaching the next case.
void TestRecipientPages::init()
{
    frmPop::closeMenu();
}

void TestRecipientPages::groupSending_data()
{
    QTest::addColumn<QStringList>("order"); // chosen groups, by name
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // Trace: Veli comes first but his number is Ali's, so the row holds Ali's number with Ali's
    // text, and Ali's own membership is then a repeat. Yok (NULL) and the gone contact add
    // nothing. In Müşteriler, Ece repeats Can's number by its last ten digits and Boş is empty.
    // That leaves four rows.
    QTest::newRow("bayiler-first") << QStringList{"Bayiler", "Müşteriler"} << "Sayın [##Ad##]!"
                                   << QStringList{"5321234567|Sayın Ali!", "+905441112233|Sayın Can!",
                                                  "5051234567|Sayın Deniz!", "505123456|Sayın Ela!"};
    // With Müşteriler first, Ece's row goes out and Can is the one dropped as her repeat. Veli and
    // Ali repeat Ali's row, and Deniz comes last.
    QTest::newRow("musteriler-first") << QStringList{"Müşteriler", "Bayiler"} << "Sayın [##Ad##]!"
                                      << QStringList{"5321234567|Sayın Ali!", "5441112233|Sayın Ece!",
                                                     "505123456|Sayın Ela!", "5051234567|Sayın Deniz!"};
    // Several columns, out of row order, one twice and one by a folded name:
    // each text holds its own contact's values, each in its place.
    QTest::newRow("several-fields") << QStringList{"Bayiler"} << "[##Soyad##] [##GsmNo##] [##ad##], [##Ad##].[##Yok##]"
                                    << QStringList{"5321234567|Kaya 5321234567 Ali, Ali.",
                                                   "+905441112233|Kaya +905441112233 Can, Can.",
                                                   "5051234567|Kaya 5051234567 Deniz, Deniz."};
    // A text of blanks and no placeholders counts as a message. It is copied unchanged to each of
    // Bayiler's three distinct numbers.
    QTest::newRow("plain-text") << QStringList{"Bayiler"} << "   "
                                << QStringList{"5321234567|   ", "+905441112233|   ", "5051234567|   "};
}

// Runs the group page end to end: ticks groups, adds them to the chosen list, presses İleri
// (TavXpButton3), then checks the rows, the count, the send type label and the progress.
void TestRecipientPages::groupSending()
{
    QFETCH(QStringList, order);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    SmsRig rig;
    seedGroupBook(rig);
    rig.nav.AttachForm(frmGrupSMS::Name);
    auto *page = rig.page<frmGrupSMS>();
    QVERIFY(page);
    const auto &ui = page->form();
    for (const QString &name : order) {
        QTreeWidgetItem *n = node(ui.TreeView1, name);
        QVERIFY(n);
        // Unticking after each add makes the next add carry only the next group. If Bayiler stayed
        // ticked, the second add would re-add both groups in tree order and undo the order under
        // test.
        n->setCheckState(0, Qt::Checked);
        click(ui.TavXpButton1);
        n->setCheckState(0, Qt::Unchecked);
    }
    ui.Text1->setText(text);
    click(ui.TavXpButton3);
    QCOMPARE(rig.shownPage(), frmSMSfinal::Name);
    QCOMPARE(resultRows(rig), expected);
    auto *screen = rig.page<frmSMSfinal>();
    // Text2 on the result screen shows how many rows were built, not how many members were read.
    QCOMPARE(screen->form().Text2->text(), QString::number(expected.size()));
    QVERIFY(screen->form().TavXpButton3->isEnabled());
    QCOMPARE(rig.state.SendTypeLabel, frmGrupSMS::SendType);
    // Bayiler counts 5 (the gone contact not), Müşteriler 4; every row advances.
    const int total = (order.contains("Bayiler") ? 5 : 0) + (order.contains("Müşteriler") ? 4 : 0);
    QCOMPARE(rig.state.ProgressTotal, total);
    QCOMPARE(rig.state.ProgressDone, total);
}

// Trace: contacts 0 to 2599 get ids 1 to 2600, and İkinci gets 2601 with Kişi7's number. Members
// join from the highest id down, so İkinci's membership comes first. Its number leads the list,
// but the text comes from Kişi7, the earlier contact. The rest follow from 2599 down to 0, and
// Kişi7's own membership is skipped as a repeat.
void TestRecipientPages::longGroupInMembershipOrder()
{
    // More members than one read takes at a time, joined in an order of their
    // own; two contacts share a number: a text is filled from the first of them.
    SmsRig rig;
    QSqlDatabase db = rig.db.db();
    const int n = 2600;
    QVERIFY(Sql::exec(db, QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i + 1 < ?) "
                                         "INSERT INTO TelDef (GsmNo, Ad) SELECT 5320000000 + i, 'Kişi' || i FROM k"),
                      {n}));
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO TelDef (GsmNo, Ad) VALUES ('5320000007', 'İkinci')")));
    const qint64 group = ContactSeed::group(db, QStringLiteral("Uzun"));
    // Members join from the last contact to the first: the second holder of a
    // number first of all.
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) SELECT id, ? FROM TelDef ORDER BY id DESC"),
                      {group}));
    rig.nav.AttachForm(frmGrupSMS::Name);
    auto *page = rig.page<frmGrupSMS>();
    QVERIFY(page);
    QTreeWidgetItem *node = ::node(page->form().TreeView1, QStringLiteral("Uzun"));
    QVERIFY(node);
    node->setCheckState(0, Qt::Checked);
    click(page->form().TavXpButton1);
    page->form().Text1->setText(QStringLiteral("Sayın [##Ad##]"));
    click(page->form().TavXpButton3);
    QCOMPARE(rig.shownPage(), frmSMSfinal::Name);
    // The number goes once, where it came first; its text from the contact made first.
    QStringList expected{QStringLiteral("5320000007|Sayın Kişi7")};
    for (int i = n - 1; i >= 0; --i) {
        if (i != 7)
            expected << QStringLiteral("%1|Sayın Kişi%2").arg(5320000000LL + i).arg(i);
    }
    QCOMPARE(resultRows(rig), expected);
    // Progress counts every member read, the skipped repeat included: 2600 contacts plus İkinci
    // make n + 1.
    QCOMPARE(rig.state.ProgressDone, n + 1);
}

void TestRecipientPages::membersUnreadableSendNothing()
{
    // The members cannot be read when İleri is pressed (the counts were read
    // before): the box says why and no part of the list is offered.
    SmsRig rig;
    const qint64 g = group(rig, QStringLiteral("Bayiler"));
    member(rig, g, contact(rig, QStringLiteral("5321111111"), QStringLiteral("Ali")));
    rig.nav.AttachForm(frmGrupSMS::Name);
    auto *page = rig.page<frmGrupSMS>();
    QTreeWidgetItem *n = node(page->form().TreeView1, QStringLiteral("Bayiler"));
    QVERIFY(n);
    n->setCheckState(0, Qt::Checked);
    click(page->form().TavXpButton1);
    page->form().Text1->setText(QStringLiteral("Sayın [##Ad##]"));
    // Renaming KisiGrup after the tree has loaded makes only the member read at İleri fail. The
    // group counts shown on the page came from the earlier read.
    QVERIFY(Sql::exec(rig.db.db(), QStringLiteral("ALTER TABLE KisiGrup RENAME TO KisiGrup_old")));
    click(page->form().TavXpButton3);
    // The page still moves to the result screen. The checks below expect a critical box quoting
    // the database error, an empty list, a disabled send button and the nothing-found caption.
    QCOMPARE(rig.shownPage(), frmSMSfinal::Name);
    QVERIFY(rig.prompt.last());
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Critical);
    QVERIFY2(rig.prompt.last()->text.contains(QStringLiteral("no such table: KisiGrup")), qPrintable(rig.prompt.last()->text));
    auto *screen = rig.page<frmSMSfinal>();
    QVERIFY(screen->messageList().isEmpty());
    QVERIFY(!screen->form().TavXpButton3->isEnabled());
    QCOMPARE(screen->form().Label4->text(), frmSMSfinal::NothingFoundCaption);
}

void TestRecipientPages::repeatKeys_data()
{
    QTest::addColumn<QVariantList>("numbers");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QVariantList>("taken");
    const QVariantList mixed = {"905321234567", "5321234567", "532123456", QVariant(), "", "+90 532 123 45 67"};
    // Under the ten-digit rule, "5321234567" and "+90 532 123 45 67" repeat the first number's
    // last ten digits and are dropped. The nine-digit number is kept. The NULL and the empty
    // number are never taken under either rule.
    QTest::newRow("ten-digits") << mixed << "ten" << QVariantList{"905321234567", "532123456"};
    // The exact rule treats each differently written number as its own key. Only the NULL and the
    // empty string are refused.
    QTest::newRow("exact") << mixed << "exact" << QVariantList{"905321234567", "5321234567", "532123456", "+90 532 123 45 67"};
    // The longer form coming second is still a repeat: "05321234567" ends in the same ten digits
    // as the number taken before it.
    QTest::newRow("long-after-short") << QVariantList{"5321234567", "05321234567"} << "ten" << QVariantList{"5321234567"};
    // Leading zeros, the longest numbers kept as whole numbers (17 digits) and
    // longer ones, digits among other characters: each key once, none merged.
    const QVariantList digits = {"0532", "532", "00532", "532", "0532", "12345678901234567", "123456789012345678",
                                 "12345678901234567", "123456789012345678", "99999999999999999", "1a", "1a", "0"};
    QTest::newRow("exact-digits") << digits << "exact"
                                  << QVariantList{"0532", "532", "00532", "12345678901234567", "123456789012345678",
                                                  "99999999999999999", "1a", "0"};
}

// One filter sees the numbers in order, and take admits a number only when its key has not been
// seen, so the first holder of a key wins.
void TestRecipientPages::repeatKeys()
{
    QFETCH(QVariantList, numbers);
    QFETCH(QString, rule);
    QFETCH(QVariantList, taken);
    Recipients::RepeatFilter f(rule == QLatin1String("ten") ? Recipients::NumberKey(Recipients::tenDigitKey)
                                                           : Recipients::NumberKey(Recipients::exactKey));
    QVariantList got;
    for (const QVariant &n : numbers) {
        if (f.take(n))
            got << n;
    }
    QCOMPARE(got, taken);
}

void TestRecipientPages::addOrder_data()
{
    // Steps: "t:X" toggles X's tick, "add" "Ekle->", "all" "Tümünü Ekle",
    // "rm:X" selects X in the chosen list and presses "<- Çıkart", "clear" "Tümünü Çıkart".
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("ticked");
    // Ticked groups are added in the tree's order (A before C), not in the order they were ticked.
    QTest::newRow("available-order") << "t:C t:A add" << QStringList{"A", "C"} << QStringList{"A", "C"};
    // Adding a group that is already chosen moves it to the end. A goes behind B here.
    QTest::newRow("moved-to-end") << "t:A add t:A t:B add t:B t:A add" << QStringList{"B", "A"} << QStringList{"A"};
    QTest::newRow("repeat-unchanged") << "t:A t:B add add" << QStringList{"A", "B"} << QStringList{"A", "B"};
    // An add with nothing ticked changes nothing and raises no prompt that the case checks.
    QTest::newRow("nothing-ticked") << "add" << QStringList{} << QStringList{};
    // Removing from the chosen list leaves the group's tick in the tree, so the next add
    // ("remove-then-add") brings it back in tree order.
    QTest::newRow("remove-keeps-tick") << "t:A t:B add rm:A" << QStringList{"B"} << QStringList{"A", "B"};
    QTest::newRow("remove-then-add") << "t:A t:B add rm:A add" << QStringList{"A", "B"} << QStringList{"A", "B"};
    // "rm:" names no node, so nothing is current in the chosen tree and nothing is removed.
    QTest::newRow("remove-nothing-selected") << "t:A add rm:" << QStringList{"A"} << QStringList{"A"};
    // "Tümünü Çıkart" also clears the ticks, which is why the add after it brings nothing back.
    QTest::newRow("clear") << "t:A t:C add clear add" << QStringList{} << QStringList{};
    // "Tümünü Ekle" ticks every group and lays the chosen list out in tree order, even though B
    // was chosen first and then unticked.
    QTest::newRow("all") << "t:B add t:B all" << QStringList{"A", "B", "C"} << QStringList{"A", "B", "C"};
}

void TestRecipientPages::addOrder()
{
    QFETCH(QString, steps);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, ticked);
    SmsRig rig;
    // One contact in three groups, created as C, A, B. The tree shows them sorted by name, as the
    // first QCOMPARE checks.
    const qint64 one = contact(rig, QStringLiteral("5321234567"), QStringLiteral("Ali"));
    for (const char *name : {"C", "A", "B"})
        member(rig, group(rig, QLatin1String(name)), one);
    rig.nav.AttachForm(frmGrupSMS::Name);
    const auto &ui = rig.page<frmGrupSMS>()->form();
    QCOMPARE(treeTexts(ui.TreeView1), (QStringList{"A (1)", "B (1)", "C (1)"}));
    for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (step.startsWith(QLatin1String("t:"))) {
            QTreeWidgetItem *n = node(ui.TreeView1, step.mid(2));
            n->setCheckState(0, n->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        } else if (step == QLatin1String("add")) {
            click(ui.TavXpButton1);
        } else if (step == QLatin1String("all")) {
            click(ui.TavXpButton4);
        } else if (step == QLatin1String("clear")) {
            click(ui.TavXpButton6);
        } else if (step.startsWith(QLatin1String("rm:"))) {
            // Clearing the selection first keeps a current item left over from an earlier step
            // from being removed when the named node is absent.
            ui.TreeView3->clearSelection();
            if (QTreeWidgetItem *n = node(ui.TreeView3, step.mid(3)))
                ui.TreeView3->setCurrentItem(n);
            click(ui.TavXpButton2);
        }
    }
    QStringList gotChosen;
    for (const QString &t : treeTexts(ui.TreeView3))
        gotChosen << t.section(QLatin1Char(' '), 0, 0);
    QCOMPARE(gotChosen, chosen);
    QStringList gotTicked;
    for (int i = 0; i < ui.TreeView1->topLevelItemCount(); ++i) {
        if (ui.TreeView1->topLevelItem(i)->checkState(0) == Qt::Checked)
            gotTicked << ui.TreeView1->topLevelItem(i)->text(0).section(QLatin1Char(' '), 0, 0);
    }
    QCOMPARE(gotTicked, ticked);
    // A chosen node carries its group's id.
    const QList<qint64> ids = rig.page<frmGrupSMS>()->chosenGroups();
    for (int i = 0; i < ids.size(); ++i)
        QCOMPARE(ids.at(i), node(ui.TreeView1, chosen.at(i))->data(0, frmGrupSMS::TagRole).toLongLong());
}

void TestRecipientPages::counts()
{
    SmsRig rig;
    const qint64 satis = group(rig, QStringLiteral("Satış"));
    group(rig, QStringLiteral("Boş"));
    group(rig, QStringLiteral("Çalışan"));
    // The two-digit padding gives numbers 5320000000 to 5320000011, twelve distinct members.
    for (int i = 0; i < 12; ++i)
        member(rig, satis, contact(rig, QStringLiteral("53200000%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("K")));
    member(rig, satis, 4242); // a contact that is gone
    rig.nav.AttachForm(frmGrupSMS::Name);
    const auto &ui = rig.page<frmGrupSMS>()->form();
    // The gone contact 4242 is not counted, so Satış shows 12. Çalışan sorting between Boş and
    // Satış shows a Turkish ordering: by plain code points Ç would come after S.
    QCOMPARE(treeTexts(ui.TreeView1), (QStringList{"Boş (0)", "Çalışan (0)", "Satış (12)"}));
    // Counts are read at load only: a member added later does not change the node.
    member(rig, satis, contact(rig, QStringLiteral("5329999999"), QStringLiteral("Yeni")));
    QCOMPARE(node(ui.TreeView1, QStringLiteral("Satış"))->text(0), QStringLiteral("Satış (12)"));
}

void TestRecipientPages::onlyEmptyGroups()
{
    SmsRig rig;
    group(rig, QStringLiteral("Boş"));
    group(rig, QStringLiteral("Boş2"));
    rig.nav.AttachForm(frmGrupSMS::Name);
    const auto &ui = rig.page<frmGrupSMS>()->form();
    // "Tümünü Ekle" with only empty groups still lets İleri through. The result screen is expected
    // to show zero rows, a hidden Frame1, zero progress and no wait box.
    click(ui.TavXpButton4);
    ui.Text1->setText(QStringLiteral("Merhaba [##Ad##]"));
    click(ui.TavXpButton3);
    auto *screen = rig.page<frmSMSfinal>();
    QVERIFY(screen);
    QVERIFY(screen->messageList().isEmpty());
    QCOMPARE(screen->form().Text2->text(), QStringLiteral("0"));
    QVERIFY(!screen->form().Frame1->isVisible());
    QCOMPARE(rig.state.ProgressTotal, 0);
    QCOMPARE(rig.state.ProgressDone, 0);
    QVERIFY(!frmBekle::shared() || !frmBekle::shared()->isVisible());
    QCOMPARE(frmBekle::reading(0, 0, 1).percent, 0);
}

void TestRecipientPages::groupChecks()
{
    SmsRig rig;
    member(rig, group(rig, QStringLiteral("A")), contact(rig, QStringLiteral("5321234567"), QStringLiteral("Ali")));
    rig.nav.AttachForm(frmGrupSMS::Name);
    auto *page = rig.page<frmGrupSMS>();
    const auto &ui = page->form();
    ui.Text1->setText(QStringLiteral("x"));
    click(ui.TavXpButton3);
    // The group check comes before the text check: Text1 already holds "x", and the first prompt
    // is about groups.
    QCOMPARE(rig.prompt.last()->text, QStringLiteral("Lütfen Mesaj Gönderilecek Grupları Seçiniz"));
    QCOMPARE(rig.prompt.last()->title, QStringLiteral("Uyarı"));
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Information);
    click(ui.TavXpButton4);
    ui.Text1->setText(QString());
    // Focus is moved away on purpose, so the check below proves the text warning puts focus back
    // on Text1.
    ui.TavXpButton1->setFocus();
    click(ui.TavXpButton3);
    QCOMPARE(rig.prompt.last()->text, QStringLiteral("Lütfen Gönderilecek Mesajı Yazınız"));
    QCOMPARE(QApplication::focusWidget(), ui.Text1);
    QCOMPARE(rig.shownPage(), frmGrupSMS::Name);
    QCOMPARE(rig.prompt.shown.size(), 2);
}

void TestRecipientPages::addTwice()
{
    SmsRig rig;
    rig.nav.AttachForm(frmKaySMS::Name);
    auto *page = rig.page<frmKaySMS>();
    // On an empty contact view, neither the single add nor "Tümünü Ekle" may add anything.
    click(page->form().TavXpButton1); // an empty view: nothing
    click(page->form().TavXpButton6);
    QVERIFY(page->chosenNumbers().isEmpty());
    // Leaving and attaching again reloads the contact list, which is how the two new contacts
    // become visible.
    rig.nav.DetachForm();
    contact(rig, QStringLiteral("5321234567"), QStringLiteral("Zeki"));
    contact(rig, QStringLiteral("5441112233"), QStringLiteral("Ayşe"));
    rig.nav.AttachForm(frmKaySMS::Name);
    page = rig.page<frmKaySMS>();
    const auto &ui = page->form();
    QCOMPARE(ui.DataGrid1->currentIndex().row(), 0); // Ayşe, by name
    click(ui.TavXpButton1);
    // Adding the same current contact twice keeps one copy.
    click(ui.TavXpButton1);
    QCOMPARE(chosenNumbers(page), QStringList{"5441112233"});
    // Column 1 is the GsmNo column (see numberColumnReadable). Row 1 in name order is Zeki.
    ui.DataGrid1->setCurrentIndex(page->contacts()->index(1, 1));
    click(ui.TavXpButton1);
    QCOMPARE(chosenNumbers(page), (QStringList{"5441112233", "5321234567"}));
    // The page's chosen list and rsKopuk hold the same numbers in the same order.
    QCOMPARE(rig.pages.frmKaySMS.rsKopuk, chosenNumbers(page));
    // Only number, first name and surname are shown.
    for (int c = 0; c < page->contacts()->columnCount(); ++c)
        QCOMPARE(ui.DataGrid1->isColumnHidden(c), !(c >= 1 && c <= 3));
}

void TestRecipientPages::addAllAfterSearch()
{
    SmsRig rig;
    SearchWindowHost search(rig.ctx);
    rig.ctx.search = &search;
    contact(rig, QStringLiteral("5321111111"), QStringLiteral("Alper"));
    contact(rig, QStringLiteral("5322222222"), QStringLiteral("Zeynep"));
    contact(rig, QStringLiteral("5323333333"), QStringLiteral("ali"));
    contact(rig, QStringLiteral("5321111111"), QStringLiteral("Alim")); // Alper's number
    contact(rig, QStringLiteral("5324444444"), QStringLiteral("Burak"));
    rig.nav.AttachForm(frmKaySMS::Name);
    auto *page = rig.page<frmKaySMS>();
    const auto &ui = page->form();
    // By name the five rows run ali, Alim, Alper, Burak, Zeynep, so row 4 is Zeynep.
    ui.DataGrid1->setCurrentIndex(page->contacts()->index(4, 1));
    click(ui.TavXpButton1); // Zeynep, dropped below
    click(ui.TavXpButton4);
    frmSorgu *w = search.window();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->binding().frmName, frmKaySMS::Name);
    w->findChild<QLineEdit *>(QStringLiteral("Text_2"))->setText(QStringLiteral("Al"));
    w->Ara();
    // The search "Al" matches ali, Alim and Alper regardless of case, leaving three rows in the
    // view.
    QCOMPARE(page->contacts()->rowCount(), 3);
    click(ui.TavXpButton6);
    // "Tümünü Ekle" replaces the chosen list with the view's rows. Zeynep, added before, is gone.
    // Alper and Alim both stay although they share a number: this page does not merge repeats.
    QCOMPARE(chosenNumbers(page), (QStringList{"5323333333", "5321111111", "5321111111"})); // ali, Alim, Alper
    QCOMPARE(ui.DataGrid1->currentIndex().row(), 2); // on the view's last row
    QVERIFY(rig.prompt.shown.isEmpty());
}

void TestRecipientPages::addAllOfALongList()
{
    // A list longer than is read at once: "Tümünü Ekle" while its rest is still
    // being read takes every number, in the list's order.
    SmsRig rig;
    const int n = ContactListModel::ReadWholeUpTo + 5000;
    ContactSeed::many(rig.db.db(), n);
    rig.nav.AttachForm(frmKaySMS::Name);
    auto *page = rig.page<frmKaySMS>();
    // The model has read only its first rows when the button is pressed, so "Tümünü Ekle" must
    // take the unread rest as well.
    QVERIFY(page->contacts()->reading());
    QCOMPARE(page->contacts()->rowsRead(), ContactListModel::FirstRows);
    click(page->form().TavXpButton6);
    // The expected order is the list's own: name by the TR collation, then id for equal names.
    const auto expected = Sql::rows(rig.db.db(), QStringLiteral("SELECT GsmNo FROM TelDef ORDER BY Ad COLLATE TR, id"));
    QVERIFY(expected && expected->size() == n);
    QStringList numbers;
    for (const Sql::Row &r : *expected)
        numbers << r.at(0).toString();
    QCOMPARE(chosenNumbers(page).size(), n);
    QVERIFY(chosenNumbers(page) == numbers);
    QCOMPARE(page->form().DataGrid1->currentIndex().row(), n - 1); // on the list's last row
    QVERIFY(rig.prompt.shown.isEmpty());

    // Each text personalised from its own contact, over many statements' worth of numbers.
    page->form().Text1->setText(QStringLiteral("[##Ad##] [##Soyad##] [##GsmNo##]"));
    click(page->form().TavXpButton3);
    const auto people = Sql::rows(rig.db.db(), QStringLiteral("SELECT GsmNo, Ad, Soyad FROM TelDef "
                                                              "ORDER BY Ad COLLATE TR, id"));
    QVERIFY(people && people->size() == n);
    QStringList expectedRows;
    for (const Sql::Row &r : *people)
        expectedRows << r.at(0).toString() + u'|' + r.at(1).toString() + u' ' + r.at(2).toString() + u' '
                            + r.at(0).toString();
    const QStringList rows = resultRows(rig);
    QCOMPARE(rows.size(), n);
    QCOMPARE(rows.first(), expectedRows.first());
    QVERIFY(rows == expectedRows);
}

void TestRecipientPages::removeButtons()
{
    SmsRig rig;
    // Numbers handed over through rsKopuk before the page loads show up as its chosen list.
    rig.pages.frmKaySMS.rsKopuk = {"5321111111", "5322222222", "5323333333"};
    rig.nav.AttachForm(frmKaySMS::Name);
    auto *page = rig.page<frmKaySMS>();
    const auto &ui = page->form();
    ui.DataGrid2->setCurrentIndex(QModelIndex());
    // With no current row, "<- Çıkart" removes nothing.
    click(ui.TavXpButton2); // nothing current: nothing removed
    QCOMPARE(chosenNumbers(page).size(), 3);
    ui.DataGrid2->setCurrentIndex(ui.DataGrid2->model()->index(1, 0));
    click(ui.TavXpButton2);
    QCOMPARE(chosenNumbers(page), (QStringList{"5321111111", "5323333333"}));
    // TavXpButton7 empties both the chosen grid and rsKopuk.
    click(ui.TavXpButton7);
    QVERIFY(chosenNumbers(page).isEmpty());
    QVERIFY(rig.pages.frmKaySMS.rsKopuk.isEmpty());
    click(ui.TavXpButton2); // an empty list
    QVERIFY(chosenNumbers(page).isEmpty());
}

void TestRecipientPages::recordChecks()
{
    SmsRig rig;
    rig.nav.AttachForm(frmKaySMS::Name);
    auto *page = rig.page<frmKaySMS>();
    // With neither recipients nor text, the recipients warning comes first.
    click(page->form().TavXpButton3); // nothing chosen, no text
    QCOMPARE(rig.prompt.last()->text, QStringLiteral("Önce Mesaj Gönderilecek Kişileri Seçiniz"));
    rig.pages.frmKaySMS.rsKopuk.append(QStringLiteral("5321234567"));
    click(page->form().TavXpButton3);
    QCOMPARE(rig.prompt.last()->text, QStringLiteral("Gönderilecek Mesaj Boş Geçilemez"));
    QCOMPARE(rig.prompt.last()->title, QStringLiteral("Uyarı"));
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Information);
    QCOMPARE(rig.shownPage(), frmKaySMS::Name);
    // A single blank passes the empty-text check and is sent as it stands.
    page->form().Text1->setText(QStringLiteral(" ")); // blanks are a text
    click(page->form().TavXpButton3);
    QCOMPARE(rig.shownPage(), frmSMSfinal::Name);
    QCOMPARE(resultRows(rig), QStringList{"5321234567| "});
}

void TestRecipientPages::fiveNumbers()
{
    SmsRig rig;
    contact(rig, QStringLiteral("5321111111"), QStringLiteral("Ali"));
    contact(rig, QStringLiteral("5321111111"), QStringLiteral("Veli"));
    // All five numbers are kept, repeats included, and each is filled only when a contact holds
    // exactly that number. Both 5321111111 rows take Ali, the first holder. "05321111111" and
    // "x'1" match no contact, so Ad and Soyad come out empty (" ."), and the quote in "x'1" still
    // gets its row.
    rig.pages.frmKaySMS.rsKopuk = {"5325555555", "5321111111", "5321111111", "05321111111", "x'1"};
    rig.nav.AttachForm(frmKaySMS::Name);
    auto *page = rig.page<frmKaySMS>();
    page->form().Text1->setText(QStringLiteral("[##Ad##] [##Soyad##]."));
    click(page->form().TavXpButton3);
    QCOMPARE(resultRows(rig), (QStringList{"5325555555| .", "5321111111|Ali Kaya.", "5321111111|Ali Kaya.",
                                           "05321111111| .", "x'1| ."}));
    auto *screen = rig.page<frmSMSfinal>();
    QCOMPARE(screen->form().Text2->text(), QStringLiteral("5"));
    QVERIFY(screen->form().TavXpButton3->isEnabled());
    QCOMPARE(rig.state.SendTypeLabel, frmKaySMS::SendType);
    QCOMPARE(rig.state.ProgressDone, 5);
    // Building the result screen unloads the records page, and unloading empties rsKopuk.
    QVERIFY(rig.pages.frmKaySMS.rsKopuk.isEmpty()); // the page has unloaded
}

void TestRecipientPages::numberColumnReadable()
{
    SmsRig rig;
    contact(rig, QStringLiteral("5328888888"), QStringLiteral("Ali"));
    contact(rig, QStringLiteral("5051234567"), QStringLiteral("Berk"));
    rig.nav.AttachForm(frmKaySMS::Name);
    const QTableView *grid = rig.page<frmKaySMS>()->form().DataGrid1;
    QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("GsmNo"));
    // The number column must be at least 80 pixels wide, with the cell and the header readable in
    // full.
    QVERIFY(grid->columnWidth(1) >= 80);
    QVERIFY(cellShows(grid, 1, QStringLiteral("5328888888")));
    QVERIFY(headerShows(grid, 1, QStringLiteral("GsmNo")));
    // The names share what the number leaves: the three columns stay inside the grid.
    QCOMPARE(grid->horizontalHeader()->sectionResizeMode(2), QHeaderView::Stretch);
    QCOMPARE(grid->horizontalHeader()->sectionResizeMode(3), QHeaderView::Stretch);
    QVERIFY(grid->columnWidth(2) >= 50 && grid->columnWidth(3) >= 50);
    // The three visible columns together must fit in the viewport. On failure the message lists
    // their widths against the viewport's width.
    QVERIFY2(grid->columnWidth(1) + grid->columnWidth(2) + grid->columnWidth(3) <= grid->viewport()->width(),
             qPrintable(QStringLiteral("%1 %2 %3 in %4").arg(grid->columnWidth(1)).arg(grid->columnWidth(2))
                            .arg(grid->columnWidth(3)).arg(grid->viewport()->width())));
}

void TestRecipientPages::menuItems()
{
    SmsRig rig;
    // cf03 loses its CustomFields row and cf01 gets the caption "Unvan". This checks how the menu
    // names fields with and without a caption.
    QVERIFY(Sql::exec(rig.db.db(), QStringLiteral("DELETE FROM CustomFields WHERE name = 'cf03'")));
    QVERIFY(Sql::exec(rig.db.db(), QStringLiteral("UPDATE CustomFields SET caption = 'Unvan' WHERE name = 'cf01'")));
    for (const QString &name : {frmKaySMS::Name, frmGrupSMS::Name}) {
        // The items are emptied before each attach, so both pages must fill the menu themselves.
        frmPop::instance().setItems({});
        rig.nav.AttachForm(name);
        const QStringList items = frmPop::instance().items();
        QCOMPARE(items.size(), 20);
        QCOMPARE(items.mid(0, 10), (QStringList{"GsmNo", "Ad", "Soyad", "Adres", "Sehir", "Telefon", "Fax", "EMail",
                                                "DGun", "EvYil"}));
        QCOMPARE(items.at(10), QStringLiteral("Unvan"));
        // With its row deleted, cf03 is still listed, under its own name.
        QCOMPARE(items.at(12), QStringLiteral("cf03"));
        QVERIFY(!items.contains(QStringLiteral("id")) && !items.contains(QStringLiteral("resim")));
    }
    // Choosing an item puts the placeholder at the caret of the page's box.
    auto *page = rig.page<frmGrupSMS>();
    page->form().Text1->setText(QStringLiteral("Sayın ,"));
    QTextCursor c = page->form().Text1->textCursor();
    // Position 6 is just after "Sayın " (five letters and a blank), so the placeholder must land
    // before the comma.
    c.setPosition(6);
    page->form().Text1->setTextCursor(c);
    frmPop::instance().popup(page, page->form().Text1, QPoint(0, 0));
    frmPop::instance().choose(QStringLiteral("Unvan"));
    frmPop::closeMenu();
    QCOMPARE(page->form().Text1->text(), QStringLiteral("Sayın [##Unvan##],"));
}

void TestRecipientPages::resend()
{
    SmsRig rig;
    contact(rig, QStringLiteral("5321234567"), QStringLiteral("Ali"));
    // The report page hands numbers over before the page exists.
    rig.pages.frmKaySMS.rsKopuk = {"5321234567", "5559998877"};
    rig.nav.AttachForm(frmKaySMS::Name);
    auto *page = rig.page<frmKaySMS>();
    QCOMPARE(chosenNumbers(page), (QStringList{"5321234567", "5559998877"}));
    page->form().Text1->setText(QStringLiteral("Sayın [##Ad##], [##Unvan##]borcunuz yoktur."));
    click(page->form().TavXpButton3);
    // [##Unvan##] has no value for Ali and becomes empty. 5559998877 matches no contact, so its Ad
    // is empty too.
    QCOMPARE(resultRows(rig), (QStringList{"5321234567|Sayın Ali, borcunuz yoktur.", "5559998877|Sayın , borcunuz yoktur."}));
    // Leaving without sending empties the list too.
    rig.pages.frmKaySMS.rsKopuk = {"5321234567"};
    // Attaching the records page and leaving it at once must empty the handed-over list, even
    // without an İleri.
    rig.nav.AttachForm(frmKaySMS::Name);
    rig.nav.AttachForm(frmGrupSMS::Name);
    QVERIFY(rig.pages.frmKaySMS.rsKopuk.isEmpty());
}

void TestRecipientPages::searchAfterLeaving()
{
    SmsRig rig;
    SearchWindowHost search(rig.ctx);
    rig.ctx.search = &search;
    contact(rig, QStringLiteral("5321111111"), QStringLiteral("Ali"));
    rig.nav.AttachForm(frmKaySMS::Name);
    auto *page = rig.page<frmKaySMS>();
    ContactListModel *model = page->contacts();
    // Counting resets shows whether a search after leaving still filters the page's model.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    click(page->form().TavXpButton4);
    QPointer<frmSorgu> w = search.window();
    QVERIFY(w);
    w->findChild<QLineEdit *>(QStringLiteral("Text_2"))->setText(QStringLiteral("Zz"));
    // The link bar's fifth link goes to the group page while the search window stays open.
    emit page->findChild<SmsLinkBar *>()->link(QStringLiteral("zib_link_button5"))->LinkClick();
    QCOMPARE(rig.shownPage(), frmGrupSMS::Name);
    QVERIFY(w && w->isVisible()); // the link leaves the window open ...
    QVERIFY(w->binding().frmGelen.isNull()); // ... but no longer bound to the page
    QVERIFY(!w->binding().rsGelen);
    w->Ara();
    QCOMPARE(resets.count(), 0); // nothing filtered
    QVERIFY(rig.prompt.shown.isEmpty());
    // QPointer turns null once the window is deleted, so this waits for it to close on its own
    // after the unbound search.
    QTRY_VERIFY(w.isNull());
}

void TestRecipientPages::navigationDuringBuild()
{
    SmsRig rig;
    // The host is sized so the button placed at x = 610 with width 100 lies inside it, and the
    // click reaches it.
    rig.host.resize(720, 523);
    auto *navButton = new QPushButton(QStringLiteral("Telefon Defteri"), &rig.host);
    navButton->setGeometry(610, 10, 100, 30);
    navButton->show();
    QSignalSpy navClicks(navButton, &QPushButton::clicked);
    rig.pages.frmKaySMS.rsKopuk = {"5321111111", "5322222222", "5323333333", "5324444444"};
    rig.nav.AttachForm(frmKaySMS::Name);
    auto *page = rig.page<frmKaySMS>();
    page->form().Text1->setText(QStringLiteral("Merhaba [##Ad##]"));
    bool clicked = false;
    // Polls the event loop until the build runs (the build yields once per
    // recipient), then clicks the stand-in navigation button through the window system.
    QTimer poll;
    poll.setInterval(0);
    connect(&poll, &QTimer::timeout, navButton, [&] {
        // Polls until the result screen exists and the guard covers the button, so the click falls
        // inside the build. clicked stops a second click.
        if (clicked || !rig.page<frmSMSfinal>() || !InputGuard::isGuarded(navButton))
            return;
        clicked = true;
        QWindow *win = navButton->window()->windowHandle();
        // The click goes through the QWindow so it passes through the application's event path,
        // where InputGuard can refuse it. Emitting clicked would bypass that path.
        QTest::mouseClick(win, Qt::LeftButton, {}, win->mapFromGlobal(navButton->mapToGlobal(navButton->rect().center())));
    });
    poll.start();
    // click runs the whole build synchronously. The poll fires inside the event processing the
    // build does between recipients.
    click(page->form().TavXpButton3);
    poll.stop();
    QVERIFY(clicked);
    // The click during the build must be swallowed: no clicked signal, and the guard released
    // afterwards.
    QCOMPARE(navClicks.count(), 0);
    QVERIFY(!InputGuard::isGuarded(navButton));
    QCOMPARE(resultRows(rig).size(), 4);
    QCOMPARE(rig.page<frmSMSfinal>()->form().Text2->text(), QStringLiteral("4"));
    // Afterwards the window takes clicks again.
    QWindow *win = navButton->window()->windowHandle();
    QTest::mouseClick(win, Qt::LeftButton, {}, win->mapFromGlobal(navButton->mapToGlobal(navButton->rect().center())));
    QCOMPARE(navClicks.count(), 1);
}

void TestRecipientPages::screenshots()
{
    // Saved only when TEXTORIA_SHOTS names a folder; the pages are built and filled either way.
    const QString dir = qEnvironmentVariable("TEXTORIA_SHOTS");
    const auto save = [&dir](QWidget *w, const char *name) {
        // With no folder set, save reports success without writing, so the QVERIFYs below hold on
        // every run.
        return dir.isEmpty() || w->grab().save(dir + QLatin1Char('/') + QLatin1String(name));
    };
    SmsRig rig;
    SearchWindowHost search(rig.ctx);
    rig.ctx.search = &search;
    ContactSeed::named(rig.db.db(), 50);
    rig.nav.AttachForm(frmKaySMS::Name);
    auto *page = rig.page<frmKaySMS>();
    // Three rows of the 50 named contacts go to the chosen list before the search window opens.
    for (int row : {0, 7, 12}) {
        page->form().DataGrid1->setCurrentIndex(page->contacts()->index(row, 1));
        click(page->form().TavXpButton1);
    }
    page->form().Text1->setText(QStringLiteral("Sayın [##Ad##] [##Soyad##], kampanyamız başladı."));
    click(page->form().TavXpButton4);
    QCOMPARE(chosenNumbers(page).size(), 3);
    QVERIFY(search.window());
    QVERIFY(save(page, "records-page.png"));
    QVERIFY(save(search.window(), "records-search.png"));
    search.close();
    const qint64 a = group(rig, QStringLiteral("Bayiler"));
    const qint64 b = group(rig, QStringLiteral("Müşteriler"));
    group(rig, QStringLiteral("Personel"));
    // Odd k joins Bayiler and even k joins Müşteriler, six members each.
    for (qint64 k = 1; k <= 12; ++k)
        member(rig, k % 2 ? a : b, k);
    rig.nav.AttachForm(frmGrupSMS::Name);
    const auto &ui = rig.page<frmGrupSMS>()->form();
    node(ui.TreeView1, QStringLiteral("Müşteriler"))->setCheckState(0, Qt::Checked);
    node(ui.TreeView1, QStringLiteral("Bayiler"))->setCheckState(0, Qt::Checked);
    click(ui.TavXpButton1);
    ui.Text1->setText(QStringLiteral("Değerli [##Ad##], toplantımız yarın saat 10:00'da."));
    // Both groups were added in one press, so they sit in tree order, Bayiler first, though
    // Müşteriler was ticked first.
    QCOMPARE(treeTexts(ui.TreeView3), (QStringList{"Bayiler (6)", "Müşteriler (6)"}));
    QVERIFY(save(rig.page<frmGrupSMS>(), "groups-page.png"));
}

// QTEST_MAIN creates the application and runs every private slot, calling init before each one.
QTEST_MAIN(TestRecipientPages)
#include "tst_recipientpages.moc"

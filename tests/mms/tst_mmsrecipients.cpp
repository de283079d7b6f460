// The MMS contacts and groups pages: what they take over from the SMS pages,
// the MMS checks and description, the numbers handed to the result screen as
// stored, the groups' whole-number repeat test, and a group sent end to end.
#include "controls/zib_link_button.h"
#include "support/signwaits.h"
#include "core/db/sqlutil.h"
#include "support/contactseed.h"
#include "support/gridfit.h"
#include "mms/frmgrupmms.h"
#include "mms/frmkaymms.h"
#include "mms/frmmmsfinal.h"
#include "mmstestrig.h"
#include "ui/contactlistmodel.h"
#include "ui/linkbar.h"
#include "ui/messagetextbox.h"
#include "ui/searchwindow.h"
#include "ui/waitbox.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {
// Adds a TelDef row, always with the surname "Kaya", and returns its new id so tests can put the
// contact into groups.
qint64 contact(MmsRig &rig, const QString &gsm, const QString &ad)
{
    Sql::exec(rig.db.db(), QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, Soyad) VALUES (?, ?, ?)"),
              {gsm, ad, QStringLiteral("Kaya")});
    return Sql::lastInsertId(rig.db.db());
}

qint64 group(MmsRig &rig, const QString &name)
{
    return ContactSeed::group(rig.db.db(), name);
}

// The arguments are taken as group then contact, while ContactSeed::member takes contact then
// group. The order is swapped in the call below.
void member(MmsRig &rig, qint64 grupid, qint64 kisiid)
{
    ContactSeed::member(rig.db.db(), kisiid, grupid);
}

// The result screen's rows as "number|mark".
QStringList sent(const MmsRig &rig)
{
    // Gives a one-item list when no result page is attached, so a QCOMPARE failure shows plainly
    // why the rows are missing.
    auto *s = rig.page<frmMMSFinal>();
    if (!s)
        return {QStringLiteral("<no result screen>")};
    QStringList out;
    // Each row is the number exactly as stored plus its mark (OK or PASS), for example
    // "5051234567|PASS".
    for (const MmsRecipient &r : s->sendList().recipients())
        out << r.gsmNo + u'|' + r.durum;
    return out;
}

// An item matches only when it starts with the name followed by " (". For example, "Bayiler (2)"
// is ticked but "Bayiler2 (1)" is not.
void tick(QTreeWidget *tree, const QString &prefix)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0).startsWith(prefix + QLatin1String(" (")))
            tree->topLevelItem(i)->setCheckState(0, Qt::Checked);
    }
}

// The same prompt is expected from both pages when the description is left empty.
const QString EmptyDescription = QStringLiteral("MMS Açıklama Metni Boş Geçilemez");
} // namespace

class TestMmsRecipients : public QObject
{
    Q_OBJECT

private slots:
    void pagesRegistered_data();
    void pagesRegistered();
    void contactsFill();
    void contactsChecks();
    void counters_data();
    void counters();
    void groupsFill_data();
    void groupsFill();
    void groupsChecks();
    void lockedWhenGroupsFill();
    void groupEndToEnd();
    void screenshots();

private:
    // Holds the video file written by groupEndToEnd.
    QTemporaryDir m_dir;
};

void TestMmsRecipients::pagesRegistered_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("frmKayMMS") << frmKayMMS::Name;
    QTest::newRow("frmGrupMMS") << frmGrupMMS::Name;
}

void TestMmsRecipients::pagesRegistered()
{
    QFETCH(QString, name);
    MmsRig rig;
    // Attaching by name must yield a page of the matching class, registered under that same name.
    rig.nav.AttachForm(name);
    Page *page = rig.nav.attachedPage();
    QVERIFY(page);
    QCOMPARE(page->pageName(), name);
    QVERIFY(name == frmKayMMS::Name ? bool(rig.page<frmKayMMS>()) : bool(rig.page<frmGrupMMS>()));
    // No placeholder menu on the MMS pages.
    QVERIFY(page->findChild<QWidget *>(QStringLiteral("TavXpButton5"))->isHidden());
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("Label3"))->text(), QStringLiteral("MMS Açıklama Metni :"));
    // With the description still empty, the counter shows "100 / 100".
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("Label10"))->text(), QStringLiteral("100 / 100"));
    auto *bar = page->findChild<LinkBar *>();
    QVERIFY(bar);
    // Emitting the sixth link's click by hand must switch to the MMS file page.
    emit bar->link(QStringLiteral("zib_link_button6"))->LinkClick();
    QCOMPARE(rig.shownPage(), QStringLiteral("frmDosyaMMS"));
}

void TestMmsRecipients::contactsFill()
{
    MmsRig rig;
    contact(rig, QStringLiteral("5321234567"), QStringLiteral("Ali"));
    contact(rig, QStringLiteral("5051234567"), QStringLiteral("Berk"));
    contact(rig, QStringLiteral("5331234567"), QStringLiteral("Can"));
    // The leading zero is kept as stored. The result screen below shows "05321112233", not a
    // normalised number.
    contact(rig, QStringLiteral("05321112233"), QStringLiteral("Deniz")); // as stored: a leading zero
    rig.nav.AttachForm(frmKayMMS::Name);
    auto *page = rig.page<frmKayMMS>();
    // The records list is the SMS page's: its number column shows a whole number and header.
    QVERIFY(cellShows(page->form().DataGrid1, 1, QStringLiteral("5321234567")));
    QVERIFY(headerShows(page->form().DataGrid1, 1, QStringLiteral("GsmNo")));
    MmsRig::press(page, "TavXpButton6"); // "Tümünü Ekle"
    page->form().Text1->setText(QStringLiteral("Yeni ürünler"));
    MmsRig::press(page, "TavXpButton3");
    // The four contacts keep the grid's order. Their marks are OK or PASS for each number, as the
    // result screen gives them.
    QCOMPARE(sent(rig), (QStringList{"5321234567|OK", "5051234567|PASS", "5331234567|OK", "05321112233|PASS"}));
    auto *s = rig.page<frmMMSFinal>();
    // Text2 counts the OK rows (2 here) and Text3 shows twice that (4). groupsFill checks the same
    // relation.
    QCOMPARE(s->form().Text2->text(), QStringLiteral("2"));
    QCOMPARE(s->form().Text3->text(), QStringLiteral("4"));
    QCOMPARE(s->form().txtMMSSubject->toPlainText(), QStringLiteral("Yeni ürünler"));
    QCOMPARE(rig.state.SendTypeLabel, QStringLiteral("Kayıtlara MMS Gönder"));
    // Both counters end at the number of rows handed over, 4, which shows the fill ran to the end.
    QCOMPARE(rig.state.ProgressTotal, 4);
    QCOMPARE(rig.state.ProgressDone, 4);
    QVERIFY(s->form().TavXpButton3->isEnabled());
    QVERIFY(!frmBekle::shared() || !frmBekle::shared()->isVisible());
}

void TestMmsRecipients::contactsChecks()
{
    MmsRig rig;
    // The host must be in the context before the "Arama" press, or no search window would open.
    SearchWindowHost search(rig.ctx);
    rig.ctx.search = &search;
    contact(rig, QStringLiteral("5321234567"), QStringLiteral("Ali"));
    rig.nav.AttachForm(frmKayMMS::Name);
    auto *page = rig.page<frmKayMMS>();
    // Sending with no one selected gives the "select people first" prompt. The empty description
    // is not reported at this point.
    MmsRig::press(page, "TavXpButton3");
    QCOMPARE(rig.prompt.texts(), QStringList{QStringLiteral("Önce Mesaj Gönderilecek Kişileri Seçiniz")});
    // Adds the selected contact. After that, only the empty description stops the send, and the
    // page stays where it is.
    MmsRig::press(page, "TavXpButton1");
    rig.prompt.clear();
    MmsRig::press(page, "TavXpButton3");
    QCOMPARE(rig.prompt.texts(), QStringList{EmptyDescription});
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Information);
    QCOMPARE(rig.shownPage(), frmKayMMS::Name);
    MmsRig::press(page, "TavXpButton4"); // "Arama"
    QVERIFY(search.window());
    // The search window is bound to the page that opened it.
    QCOMPARE(search.window()->binding().frmName, QStringLiteral("frmKayMMS"));
    search.close();
}

void TestMmsRecipients::counters_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("typed");
    QTest::addColumn<int>("kept");
    QTest::addColumn<QString>("shows");
    // The contacts box stops at 100 characters and shows "100 / 0". The groups box takes up to
    // 160, and its counter goes below zero: 100 − 160 = −60.
    QTest::newRow("contacts-100") << frmKayMMS::Name << 100 << 100 << "100 / 0";
    QTest::newRow("contacts-120") << frmKayMMS::Name << 120 << 100 << "100 / 0";
    QTest::newRow("groups-40") << frmGrupMMS::Name << 40 << 40 << "100 / 60";
    QTest::newRow("groups-160") << frmGrupMMS::Name << 160 << 160 << "100 / -60";
    QTest::newRow("groups-170") << frmGrupMMS::Name << 170 << 160 << "100 / -60";
}

void TestMmsRecipients::counters()
{
    QFETCH(QString, page);
    QFETCH(int, typed);
    QFETCH(int, kept);
    QFETCH(QString, shows);
    MmsRig rig;
    rig.nav.AttachForm(page);
    auto *box = rig.nav.attachedPage()->findChild<MessageTextBox *>(QStringLiteral("Text1"));
    box->setFocus();
    // Typed key by key, so the length limit is applied as the user would hit it, not by setText.
    QTest::keyClicks(box, QString(typed, u'a'));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(box->text(), QString(kept, u'a'));
    QCOMPARE(rig.nav.attachedPage()->findChild<QLabel *>(QStringLiteral("Label10"))->text(), shows);
}

void TestMmsRecipients::groupsFill_data()
{
    QTest::addColumn<QStringList>("first");  // members of group A, in membership order (GsmNo is never Null in TelDef)
    QTest::addColumn<QStringList>("second"); // members of group B
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("total");
    QTest::newRow("membership-order") << QStringList{"5331234567", "5051234567", "5321234567"} << QStringList{}
                                      << QStringList{"5331234567|OK", "5051234567|PASS", "5321234567|OK"} << 3;
    QTest::newRow("country-code-and-ten-digits") << QStringList{"905321234567", "5321234567"} << QStringList{}
                                                 << QStringList{"905321234567|PASS", "5321234567|OK"} << 2;
    QTest::newRow("part-of-a-longer-one") << QStringList{"5321234567", "532123456"} << QStringList{}
                                          << QStringList{"5321234567|OK", "532123456|OK"} << 2;
    // One contact id is used for the number shared by A and B, so the number is sent once (3
    // rows). The total still counts all 4 memberships.
    QTest::newRow("shared-member-once") << QStringList{"5321234567", "5331234567"} << QStringList{"5331234567", "5051234567"}
                                        << QStringList{"5321234567|OK", "5331234567|OK", "5051234567|PASS"} << 4;
    // Contacts with an empty number are left out of the rows but still counted in the total (3).
    QTest::newRow("empty-passed-over") << QStringList{"", "5321234567", ""} << QStringList{}
                                       << QStringList{"5321234567|OK"} << 3;
    // Groups with no members give no rows and a total of 0.
    QTest::newRow("no-members") << QStringList{} << QStringList{} << QStringList{} << 0;
}

void TestMmsRecipients::groupsFill()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, rows);
    QFETCH(int, total);
    MmsRig rig;
    const qint64 a = group(rig, QStringLiteral("A"));
    const qint64 b = group(rig, QStringLiteral("B"));
    QHash<QString, qint64> byNumber; // one contact per number
    for (const auto &[g, numbers] : {std::pair{a, first}, std::pair{b, second}}) {
        int i = 0;
        for (const QString &n : numbers) {
            // Each empty number gets its own key, such as empty0 or empty1, so every empty member
            // becomes a separate contact. The counter restarts for each group.
            const QString key = n.isEmpty() ? QStringLiteral("empty%1").arg(i++) : n;
            if (!byNumber.contains(key))
                byNumber.insert(key, contact(rig, n, QStringLiteral("K")));
            member(rig, g, byNumber.value(key));
        }
    }
    // A membership row points at contact id 999, which does not exist. The table count below
    // includes it, but the expected totals and rows leave it out.
    member(rig, a, 999); // a contact that is gone: neither counted nor sent
    QCOMPARE(ContactSeed::count(rig.db.db(), QStringLiteral("KisiGrup")), int(first.size() + second.size()) + 1);
    rig.nav.AttachForm(frmGrupMMS::Name);
    auto *page = rig.page<frmGrupMMS>();
    MmsRig::press(page, "TavXpButton4"); // "Tümünü Ekle"
    page->form().Text1->setText(QStringLiteral("Grup duyurusu"));
    MmsRig::press(page, "TavXpButton3");
    QCOMPARE(sent(rig), rows);
    auto *s = rig.page<frmMMSFinal>();
    // Text2 is compared with the number of OK rows, and Text3 with twice that number.
    const int ok = int(rows.filter(QStringLiteral("|OK")).size());
    QCOMPARE(s->form().Text2->text(), QString::number(ok));
    QCOMPARE(s->form().Text3->text(), QString::number(2 * ok));
    QCOMPARE(rig.state.SendTypeLabel, QStringLiteral("Gruplara MMS Gönder"));
    // For example, the shared-member row expects 4 here, even though only 3 numbers were sent.
    QCOMPARE(rig.state.ProgressTotal, total);
    QCOMPARE(rig.state.ProgressDone, total);
    QVERIFY(s->form().TavXpButton3->isEnabled());
    QVERIFY(s->form().Frame1->isHidden());
    QVERIFY(!frmBekle::shared() || !frmBekle::shared()->isVisible());
}

void TestMmsRecipients::groupsChecks()
{
    MmsRig rig;
    group(rig, QStringLiteral("A"));
    rig.nav.AttachForm(frmGrupMMS::Name);
    auto *page = rig.page<frmGrupMMS>();
    MmsRig::press(page, "TavXpButton3");
    QCOMPARE(rig.prompt.texts(), QStringList{QStringLiteral("Lütfen Mesaj Gönderilecek Grupları Seçiniz")});
    MmsRig::press(page, "TavXpButton4");
    rig.prompt.clear();
    MmsRig::press(page, "TavXpButton3");
    QCOMPARE(rig.prompt.texts(), QStringList{EmptyDescription});
    QTRY_VERIFY(page->form().Text1->hasFocus());
    QCOMPARE(rig.shownPage(), frmGrupMMS::Name);
}

void TestMmsRecipients::lockedWhenGroupsFill()
{
    // A rig logged in with the "locked" account. The send goes to the browser page at yeniMMS.asp,
    // without any prompt and with no wait box left showing.
    MmsRig rig(QStringLiteral("locked"), QStringLiteral("locked123"));
    const qint64 g = group(rig, QStringLiteral("A"));
    member(rig, g, contact(rig, QStringLiteral("5321234567"), QStringLiteral("Ali")));
    rig.nav.AttachForm(frmGrupMMS::Name);
    auto *page = rig.page<frmGrupMMS>();
    MmsRig::press(page, "TavXpButton4");
    page->form().Text1->setText(QStringLiteral("x"));
    MmsRig::press(page, "TavXpButton3");
    QCOMPARE(rig.shownPage(), QStringLiteral("frmBrowser"));
    QVERIFY(rig.pages.frmBrowser.StrUrl.contains(QStringLiteral("yeniMMS.asp")));
    QVERIFY(!frmBekle::shared() || !frmBekle::shared()->isVisible());
    QVERIFY(rig.prompt.shown.isEmpty());
}

void TestMmsRecipients::groupEndToEnd()
{
    MmsRig rig;
    const qint64 g = group(rig, QStringLiteral("Bayiler"));
    member(rig, g, contact(rig, QStringLiteral("5321234567"), QStringLiteral("Ali")));
    member(rig, g, contact(rig, QStringLiteral("5331234567"), QStringLiteral("Veli")));
    rig.nav.AttachForm(frmGrupMMS::Name);
    auto *page = rig.page<frmGrupMMS>();
    // Ticks the group in the tree, then adds it with TavXpButton1, instead of using "Tümünü Ekle".
    tick(page->form().TreeView1, QStringLiteral("Bayiler"));
    MmsRig::press(page, "TavXpButton1");
    page->form().Text1->setText(QStringLiteral("Bayi toplantısı"));
    MmsRig::press(page, "TavXpButton3");
    auto *s = rig.page<frmMMSFinal>();
    QVERIFY(s);
    const QString path = m_dir.filePath(QStringLiteral("e2e.3gp"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file holds 2048 bytes of 'v' and has a .3gp name, so it is treated as video.
        f.write(QByteArray(2048, 'v'));
    }
    // The queued path is returned to the next file question the page asks during the presses that
    // follow.
    rig.prompt.queuePath(path);
    MmsRig::press(s, "TavXpButton3");
    MmsRig::press(s, "TavXpButton2");
    QCOMPARE(rig.prompt.last()->text, QStringLiteral("MMS Başarı İle Gönderildi"));
    QCOMPARE(rig.shownPage(), QStringLiteral("frmMMSREport"));
    Page *report = rig.nav.attachedPage();
    // The report is run for today, so the packet just sent must be listed.
    MmsRig::press(report, "TavXpButton9"); // "Rapor Görüntüle": today, the clock's day
    auto *packets = report->findChild<QTreeWidget *>(QStringLiteral("lw4"));
    QStringList subjects;
    for (int i = 0; i < packets->topLevelItemCount(); ++i)
        subjects << packets->topLevelItem(i)->text(2);
    QVERIFY2(subjects.contains(QStringLiteral("Bayi toplantısı")), qPrintable(subjects.join(u',')));
}

// Pictures to look at when TEXTORIA_SHOTS names a folder: the contacts page
// with the search window.
void TestMmsRecipients::screenshots()
{
    MmsRig rig;
    SearchWindowHost search(rig.ctx);
    rig.ctx.search = &search;
    // Seeds 30 named contacts, so the grid and the search window have rows to show.
    ContactSeed::named(rig.db.db(), 30);
    rig.nav.AttachForm(frmKayMMS::Name);
    auto *page = rig.page<frmKayMMS>();
    // Selects rows 0, 7 and 12 in the number column and adds each one in turn.
    for (int row : {0, 7, 12}) {
        page->form().DataGrid1->setCurrentIndex(page->contacts()->index(row, 1));
        MmsRig::press(page, "TavXpButton1");
    }
    page->form().Text1->setText(QStringLiteral("Bahar koleksiyonumuz mağazalarda!"));
    MmsRig::press(page, "TavXpButton4");
    QVERIFY(search.window());
    const QString dir = qEnvironmentVariable("TEXTORIA_SHOTS");
    // The pictures are saved only when TEXTORIA_SHOTS is set. Otherwise only the search window's
    // opening is checked.
    if (!dir.isEmpty()) {
        QVERIFY(page->grab().save(dir + QStringLiteral("/mms-contacts.png")));
        QVERIFY(search.window()->grab().save(dir + QStringLiteral("/mms-contacts-search.png")));
    }
    search.close();
}

QTEST_MAIN(TestMmsRecipients)
#include "tst_mmsrecipients.moc"

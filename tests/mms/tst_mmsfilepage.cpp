// "Dosyadan MMS Gönder": the checks of "İleri ->", text files and workbooks read
// into the result screen, the failures and what the screen shows after them.
#include "mms/frmdosyamms.h"
#include "support/signwaits.h"
#include "mms/frmmmsfinal.h"
#include "mms/mmsnumberfile.h"
#include "mmstestrig.h"
#include "support/fifoguard.h"
#include "ui/messagetextbox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Returns true only when the file opened for writing and every byte went out; an empty array
// therefore gives an empty file, and the file closes when the QFile goes out of scope.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A workbook whose first sheet's first column holds `cells` (a number written
// as a numeric cell when it starts with "#"), and a second sheet.
bool writeWorkbook(const QString &path, const QStringList &cells)
{
    // For a ".xls" path the script uses xlwt, for any other path openpyxl. Each row also gets
    // "yan" in the second column, so only the first column carries numbers, and the second sheet
    // holds a number that must never be listed. An empty cell is left unwritten in the first
    // column but its row still exists.
    const QString script = QStringLiteral(R"(
import sys
cells = sys.argv[2:]
def value(c):
    return int(c[1:]) if c.startswith("#") else c
if sys.argv[1].endswith(".xls"):
    import xlwt
    wb = xlwt.Workbook(); ws = wb.add_sheet("Sayfa1"); other = wb.add_sheet("Sayfa2"); other.write(0, 0, "5339999999")
    for r, c in enumerate(cells):
        if c:
            ws.write(r, 0, value(c))
        ws.write(r, 1, "yan")
    wb.save(sys.argv[1])
else:
    import openpyxl
    wb = openpyxl.Workbook(); ws = wb.active
    for c in cells:
        ws.append([value(c) if c else None, "yan"])
    wb.create_sheet("Sayfa2").append(["5339999999"])
    wb.save(sys.argv[1])
)");
    // Python, the chosen library and the script all have to succeed, since only exit code 0 counts
    // as a written workbook; a missing module makes the calling test fail at its QVERIFY.
    return QProcess::execute(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script, path} + cells) == 0;
}

// Collects the first column of the result screen's grid, top to bottom; with no model the loop
// never runs and the list is empty.
QStringList listed(frmMMSFinal *s)
{
    QStringList out;
    const auto *m = s->form().DataGrid1->model();
    for (int r = 0; m && r < m->rowCount(); ++r)
        out << m->index(r, 0).data().toString();
    return out;
}
} // namespace

class TestMmsFilePage : public QObject
{
    Q_OBJECT

private slots:
    void textFile_data();
    void textFile();
    void workbook_data();
    void workbook();
    void failures_data();
    void failures();
    void checks();
    void numberFileThatIsAPipe();
    void kindAtPressCounts();
    void counter_data();
    void counter();
    void browse();

private:
    frmDosyaMMS *open(MmsRig &rig);
    // Sets the page up and presses "İleri ->"; the result screen, or null.
    frmMMSFinal *next(MmsRig &rig, const QString &path, bool workbook, const QString &description = QStringLiteral("Tanıtım"));
    // One temporary directory serves every test; each file name is built from the data tag or a
    // fixed name so rows do not overwrite each other's files.
    QTemporaryDir m_dir;
};

frmDosyaMMS *TestMmsFilePage::open(MmsRig &rig)
{
    rig.nav.AttachForm(frmDosyaMMS::Name);
    return rig.page<frmDosyaMMS>();
}

frmMMSFinal *TestMmsFilePage::next(MmsRig &rig, const QString &path, bool workbook, const QString &description)
{
    frmDosyaMMS *p = open(rig);
    if (!p)
        return nullptr;
    // Option1 stands for a workbook and Option2 for a text file, as the test data uses them.
    p->form().Text1->setText(path);
    (workbook ? p->form().Option1 : p->form().Option2)->setChecked(true);
    p->form().Text2->setText(description);
    MmsRig::press(p, "TavXpButton3");
    return rig.page<frmMMSFinal>();
}

void TestMmsFilePage::textFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<int>("leftOut");
    QTest::newRow("crlf") << QByteArray("5321234567\r\n5051234567\r\n") << QStringList{"5321234567", "5051234567"} << 0;
    QTest::newRow("no-last-break") << QByteArray("5321234567\r\n5331234567") << QStringList{"5321234567", "5331234567"} << 0;
    QTest::newRow("lf-only") << QByteArray("5321234567\n5331234567\n") << QStringList{"5321234567", "5331234567"} << 0;
    // LF lines pasted after CR LF ones: every number its own.
    QTest::newRow("crlf-then-lf") << QByteArray("5321234567\r\n5331234567\n5341234567\n5351234567")
                                  << QStringList{"5321234567", "5331234567", "5341234567", "5351234567"} << 0;
    // Five non-empty lines go in and three numbers come out. The first two forms reduce to
    // 5321234567, while "905121234567" and the nine-digit "532123456" are left out, giving leftOut
    // 2. The blank line is not counted.
    QTest::newRow("forms") << QByteArray("+90 (532) 123-45-67\r\n0532.123.45.67\r\n905121234567\r\n532123456\r\n\r\n5441234567\r\n")
                           << QStringList{"5321234567", "5321234567", "5441234567"} << 2;
    // Repeats are kept as they are, not merged.
    QTest::newRow("repeats") << QByteArray("5331234567\r\n5331234567\r\n") << QStringList{"5331234567", "5331234567"} << 0;
    // A line of non-ASCII bytes is counted as left out, and the number after it is still read.
    QTest::newRow("windows-1254") << QByteArray("Ahmet \xdd\xfe\xe7i\r\n5321234567\r\n") << QStringList{"5321234567"} << 1;
}

void TestMmsFilePage::textFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, numbers);
    QFETCH(int, leftOut);
    MmsRig rig;
    // The file is named after the data tag, for example "crlf.txt".
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".txt"));
    QVERIFY(writeFile(path, content));
    frmMMSFinal *s = next(rig, path, false);
    QVERIFY(s);
    QVERIFY(rig.prompt.shown.isEmpty());
    QCOMPARE(listed(s), numbers);
    // Counts the listed numbers that begin with "53". In the "crlf" row that is 1, so Text2 must
    // read "1" and Text3 "2".
    const int ok = int(numbers.filter(QRegularExpression(QStringLiteral("^53"))).size());
    QCOMPARE(s->form().Text2->text(), QString::number(ok));
    QCOMPARE(s->form().Text3->text(), QString::number(2 * ok));
    QCOMPARE(s->form().txtMMSSubject->toPlainText(), QStringLiteral("Tanıtım"));
    QCOMPARE(rig.state.SendTypeLabel, QStringLiteral("Dosyadan MMS Gönder"));
    QVERIFY(s->form().TavXpButton3->isEnabled());
    QVERIFY(s->form().Frame1->isHidden());
    // The left-out label appears only when something was dropped, and its text must carry the
    // count between " : " and a space.
    QCOMPARE(s->form().lblAtlanan->isVisible(), leftOut > 0);
    if (leftOut > 0)
        QVERIFY(s->form().lblAtlanan->text().contains(QStringLiteral(" : %1 ").arg(leftOut)));
}

void TestMmsFilePage::workbook_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QStringList>("numbers");
    for (const char *suffix : {"xls", "xlsx"}) {
        const QString s = QString::fromLatin1(suffix);
        // The heading cell "GSM" is not listed, and "0505 123 45 67" is reduced to digits.
        QTest::addRow("%s-heading", suffix) << s << QStringList{"GSM", "5321234567", "0505 123 45 67", "5331234567"}
                                            << QStringList{"5321234567", "5051234567", "5331234567"};
        // The first row is skipped even when it holds a number, so only the second number is
        // listed.
        QTest::addRow("%s-number-first", suffix) << s << QStringList{"5321111111", "5331234567"} << QStringList{"5331234567"};
        // Cells marked "#" become numeric cells; 905331234567 has its leading 90 removed.
        QTest::addRow("%s-numeric-cells", suffix) << s << QStringList{"GSM", "#5321234567", "#905331234567"}
                                                  << QStringList{"5321234567", "5331234567"};
        // An empty cell and 5121234567 are both left out.
        QTest::addRow("%s-gaps", suffix) << s << QStringList{"GSM", "", "5121234567", "5321234567"} << QStringList{"5321234567"};
    }
}

void TestMmsFilePage::workbook()
{
    QFETCH(QString, suffix);
    QFETCH(QStringList, cells);
    QFETCH(QStringList, numbers);
    MmsRig rig;
    // The suffix chooses the writer in writeWorkbook, for example "xls-gaps.xls".
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + u'.' + suffix);
    QVERIFY(writeWorkbook(path, cells));
    frmMMSFinal *s = next(rig, path, true);
    QVERIFY(s);
    QVERIFY(rig.prompt.shown.isEmpty());
    QCOMPARE(listed(s), numbers);
}

void TestMmsFilePage::failures_data()
{
    QTest::addColumn<QString>("name");
    // When content is "-", no file is written, so the path names nothing.
    QTest::addColumn<QByteArray>("content"); // "-": no file
    QTest::addColumn<bool>("workbook");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("icon");
    const QString nothing = QStringLiteral("Gönderilecek mesaj bulunamadı.");
    const int info = int(Prompt::Icon::Information), critical = int(Prompt::Icon::Critical);
    // Damaged, mislabelled and missing workbooks all end in the same information message. A
    // missing text file gives a critical one instead.
    QTest::newRow("damaged-xlsx") << "bad.xlsx" << QByteArray("PK\x03\x04 broken") << true << nothing << info;
    QTest::newRow("damaged-xls") << "bad.xls" << QByteArray("\xd0\xcf\x11\xe0 broken") << true << nothing << info;
    QTest::newRow("text-as-workbook") << "numbers.txt" << QByteArray("5321234567\r\n") << true << nothing << info;
    QTest::newRow("missing-workbook") << "gone.xls" << QByteArray("-") << true << nothing << info;
    QTest::newRow("missing-text") << "gone.txt" << QByteArray("-") << false
                                  << "Tanımlanamayan Hata Oluştu\r\nLütfen Bilgisayarınızı Tekrar Başlatıp Tekrar Deneyiniz" << critical;
    QTest::newRow("empty-text") << "empty.txt" << QByteArray() << false << "Text Dosyasında Tanımlı Bir Alan Bulunamadı" << info;
}

void TestMmsFilePage::failures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, workbook);
    QFETCH(QString, message);
    QFETCH(int, icon);
    MmsRig rig;
    // The path is the data tag, a dash and the name, for example "damaged-xlsx-bad.xlsx".
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + u'-' + name);
    if (content != "-")
        QVERIFY(writeFile(path, content));
    // Even on failure the result screen opens. It then shows Frame1 with the "no records" label,
    // keeps its button enabled and holds an empty send list.
    frmMMSFinal *s = next(rig, path, workbook);
    QVERIFY(s);
    QCOMPARE(rig.prompt.texts(), QStringList{message});
    QCOMPARE(int(rig.prompt.last()->icon), icon);
    QCOMPARE(rig.prompt.last()->title, QStringLiteral("Uyarı"));
    QVERIFY(!s->form().Frame1->isHidden());
    QCOMPARE(s->form().Label4->text(), QStringLiteral("Mesaj gönderilecek kayıt bulunamadı..."));
    QVERIFY(s->form().TavXpButton3->isEnabled());
    QCOMPARE(s->sendList().size(), 0);
}

void TestMmsFilePage::checks()
{
    MmsRig rig;
    frmDosyaMMS *p = open(rig);
    // An empty path is checked first and keeps the page shown.
    MmsRig::press(p, "TavXpButton3");
    QCOMPARE(rig.prompt.texts(), QStringList{QStringLiteral("Önce Kaynak Dosya Seçmelisiniz")});
    QCOMPARE(rig.shownPage(), frmDosyaMMS::Name);
    rig.prompt.clear();
    // The file is only named here and does not exist yet; the empty description is refused before
    // the file matters.
    p->form().Text1->setText(m_dir.filePath(QStringLiteral("x.txt")));
    MmsRig::press(p, "TavXpButton3");
    QCOMPARE(rig.prompt.texts(), QStringList{QStringLiteral("MMS Açıklama Metni Boş Geçilemez")});
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Information);
    QCOMPARE(rig.shownPage(), frmDosyaMMS::Name);
    // QTRY_VERIFY waits because focus may reach the description box only after the message
    // returns.
    QTRY_VERIFY(p->form().Text2->hasFocus());
    // A description of blanks passes.
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("x.txt")), "5321234567\r\n"));
    rig.prompt.clear();
    p->form().Option2->setChecked(true);
    p->form().Text2->setText(QStringLiteral("  "));
    MmsRig::press(p, "TavXpButton3");
    QCOMPARE(rig.shownPage(), frmMMSFinal::Name);
}

// A named pipe chosen as the number file (a file dialog takes any name typed):
// answered at once, never read, and the page stays; one that reached the box
// another way is refused by name before the result screen opens.
void TestMmsFilePage::numberFileThatIsAPipe()
{
    MmsRig rig;
    frmDosyaMMS *p = open(rig);
    const QString path = m_dir.filePath(QStringLiteral("numaralar.txt"));
    // The guard makes a named pipe at the path; its fired() must stay false through both presses
    // below.
    FifoGuard pipe(path);
    QVERIFY(pipe.made());
    p->form().Option2->setChecked(true);
    // queuePath supplies the answer that the next file dialog will return.
    rig.prompt.queuePath(path);
    MmsRig::press(p, "TavXpButton1");
    QVERIFY(!pipe.fired());
    // The refused choice leaves the path box empty, and the message quotes the path in double
    // quotes.
    QCOMPARE(p->form().Text1->text(), QString());
    QVERIFY2(rig.prompt.last()->text.contains(u'"' + path + u'"'), qPrintable(rig.prompt.last()->text));
    QVERIFY(rig.prompt.last()->text.contains(QStringLiteral("adlandırılmış bir boru")));
    // Typing the pipe's path straight into the box skips the dialog, so "İleri ->" has to refuse
    // it itself.
    p->form().Text1->setText(path);
    p->form().Text2->setText(QStringLiteral("Açıklama"));
    MmsRig::press(p, "TavXpButton3");
    QVERIFY(!pipe.fired());
    QVERIFY2(rig.prompt.last()->text.contains(u'"' + path + u'"'), qPrintable(rig.prompt.last()->text));
    QVERIFY(rig.prompt.last()->text.contains(QStringLiteral("adlandırılmış bir boru")));
    QCOMPARE(rig.shownPage(), frmDosyaMMS::Name);
}

void TestMmsFilePage::kindAtPressCounts()
{
    MmsRig rig;
    const QString path = m_dir.filePath(QStringLiteral("kind.txt"));
    QVERIFY(writeFile(path, "5321234567\r\n"));
    frmDosyaMMS *p = open(rig);
    // The file is browsed for while Option1 is checked, and the dialog accepts the ".txt" path.
    p->form().Option1->setChecked(true);
    rig.prompt.queuePath(path);
    MmsRig::press(p, "TavXpButton1"); // chosen while "Excel Dosyası" is selected
    QCOMPARE(p->form().Text1->text(), path);
    // Switching to Option2 before pressing "İleri ->" makes the file read as text. The number is
    // listed, so the kind checked at the press is the one that counts.
    p->form().Option2->setChecked(true);
    p->form().Text2->setText(QStringLiteral("d"));
    MmsRig::press(p, "TavXpButton3");
    frmMMSFinal *s = rig.page<frmMMSFinal>();
    QVERIFY(s);
    QCOMPARE(listed(s), QStringList{QStringLiteral("5321234567")});
}

void TestMmsFilePage::counter_data()
{
    QTest::addColumn<int>("typed");
    QTest::addColumn<int>("kept");
    QTest::addColumn<QString>("shows");
    QTest::newRow("0") << 0 << 0 << "100 / 100";
    QTest::newRow("100") << 100 << 100 << "100 / 0";
    // The label reads 100 minus the length, so 160 characters give "100 / -60".
    QTest::newRow("160") << 160 << 160 << "100 / -60";
    // The box keeps at most 160 characters, so 170 typed leave 160 and the same label.
    QTest::newRow("170") << 170 << 160 << "100 / -60";
}

void TestMmsFilePage::counter()
{
    QFETCH(int, typed);
    QFETCH(int, kept);
    QFETCH(QString, shows);
    MmsRig rig;
    frmDosyaMMS *p = open(rig);
    p->form().Text2->setFocus();
    // Characters are typed one by one so the length limit and the counter react as to real typing.
    QTest::keyClicks(p->form().Text2, QString(typed, u'a'));
    QTest::keyClick(p->form().Text2, Qt::Key_Return);
    QCOMPARE(p->form().Text2->text(), QString(kept, u'a'));
    QCOMPARE(p->form().Label10->text(), shows);
}

void TestMmsFilePage::browse()
{
    MmsRig rig;
    frmDosyaMMS *p = open(rig);
    const QString path = m_dir.filePath(QStringLiteral("b.xlsx"));
    // The content does not matter; the file only has to exist for the choice to be accepted.
    QVERIFY(writeFile(path, "x"));
    rig.prompt.queuePath(path);
    MmsRig::press(p, "TavXpButton1");
    QCOMPARE(p->form().Text1->text(), path);
    // The dialog is an "open" one, and its filter follows the kind that is checked: workbooks
    // first, then "(*.txt *.csv)" once Option2 is checked.
    QCOMPARE(rig.prompt.last()->kind, QStringLiteral("open"));
    QVERIFY(rig.prompt.last()->text.endsWith(QStringLiteral("(*.xlsx *.xls)")));
    p->form().Option2->setChecked(true);
    // Cancelled: the choice stays.
    MmsRig::press(p, "TavXpButton1");
    QCOMPARE(p->form().Text1->text(), path);
    QVERIFY(rig.prompt.last()->text.endsWith(QStringLiteral("(*.txt *.csv)")));
    // A choice that is no file is refused, named as what it is.
    rig.prompt.queuePath(m_dir.path());
    MmsRig::press(p, "TavXpButton1");
    QCOMPARE(p->form().Text1->text(), path);
    QVERIFY(rig.prompt.last()->text.contains(QStringLiteral("bir klasör")));
    // One that names nothing keeps the page's own words.
    rig.prompt.queuePath(m_dir.filePath(QStringLiteral("yok.txt")));
    MmsRig::press(p, "TavXpButton1");
    QCOMPARE(p->form().Text1->text(), path);
    // A path to a file that does not exist gets the page's generic error text, not a message
    // naming the path.
    QCOMPARE(rig.prompt.last()->text, QStringLiteral("Bir Hata Oluştu. Lütfen Tekrar Deneyiniz.."));
}

QTEST_MAIN(TestMmsFilePage)
#include "tst_mmsfilepage.moc"

// The MMS preview: the page's bytes for pictures and videos, escaping of the
// description and the path, the file written anew, and the dialog that shows it
// (a real web engine under Xvfb).
#include "core/text/textcodec.h"
#include "support/signwaits.h"
#include "mms/mmspreviewdialog.h"
#include "mms/mmspreviewpage.h"
#include "support/fulldisk.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtTest>

namespace {
// The page's fixed start, as the preview has always written it.
const QByteArray Start =
    "<html><head><meta http-equiv='Content-Language' content='tr'><meta http-equiv='Content-Type' content='text/html; "
    "charset=windows-1254'></head><body bgcolor='#C0C0C0' topmargin='0' leftmargin='0'><table border='0' width='180' "
    "cellspacing='0' cellpadding='2' style='font-family: Tahoma'><tr><td width='246' colspan='2'><p "
    "align='center'><b><font size='4'>Multimedia Mesaj</font></b></td></tr><tr><td width='41'><font size='1'>Kimden "
    ":</font></td><td width='131'><font size='1'>ZUZARUDOVU</font></td></tr><tr><td width='41'><font size='1'>Konu "
    ":</font></td><td width='131' rowspan='2' valign='top'><font size='1'><marquee behavior='alternate' height='29'>";
const QByteArray AfterSubject = "</marquee></font></td></tr><tr><td width='41'>&nbsp;</td></tr><tr>";

// The file address inside src='...', read back as a browser would.
QString sourcePath(const QByteArray &page)
{
    const qsizetype from = page.indexOf(" src='") + 6;
    QByteArray src = page.mid(from, page.indexOf('\'', from) - from);
    src.replace("&#39;", "'").replace("&amp;", "&");
    return QUrl(QString::fromLatin1(src)).toLocalFile();
}
} // namespace

class TestMmsPreview : public QObject
{
    Q_OBJECT

private slots:
    void wholePicturePage();
    void kindOfFile_data();
    void kindOfFile();
    void subjectEscaped_data();
    void subjectEscaped();
    void pathEscaped();
    void secondPreviewReplacesFirst();
    void unwritableFolderShownFromMemory();
    void fullDiskKeepsTheOldPage();
    void loadsWithoutScriptOrNetwork();
    void centredOnItsWindowAndEscapeCloses();

private:
    bool waitLoaded(frmMMSPrv &dialog);
};

void TestMmsPreview::wholePicturePage()
{
    QCOMPARE(MmsPreviewPage::bytes(QStringLiteral("Bahar"), QStringLiteral("/tmp/kart.gif")),
             Start + "Bahar" + AfterSubject
                 + "<td width='246' colspan='2' bgcolor='#000000'> <p align='center'><img border='0' "
                   "src='file:///tmp/kart.gif' width='150' height='150'></td></tr></table></body></html>");
    // An empty description: an empty scrolling line, the rest unchanged.
    QVERIFY(MmsPreviewPage::bytes(QString(), QStringLiteral("/tmp/kart.gif")).startsWith(Start + AfterSubject));
}

void TestMmsPreview::kindOfFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("video");
    QTest::newRow("gif") << "/tmp/a.gif" << false;
    QTest::newRow("jpg") << "/tmp/a.jpg" << false;
    QTest::newRow("3gp") << "/tmp/a.3gp" << true;
    QTest::newRow("3GP") << "/tmp/a.3GP" << false; // the letter case counts
    QTest::newRow("dotted3gpFolder") << "/tmp/x.3gp/a.gif" << false;
}

void TestMmsPreview::kindOfFile()
{
    QFETCH(QString, path);
    QFETCH(bool, video);
    QCOMPARE(MmsPreviewPage::isVideo(path), video);
    const QByteArray page = MmsPreviewPage::bytes(QStringLiteral("x"), path);
    QCOMPARE(sourcePath(page), path);
    QVERIFY(page.endsWith("</td></tr></table></body></html>"));
    QVERIFY(!page.contains("OBJECT") && !page.contains("codebase")); // no player to download
    if (video) {
        QVERIFY(page.contains("<video width='150' height='150' autoplay loop muted poster='data:image/png;base64,iVBOR"));
        QVERIFY(!page.contains("controls"));
        QVERIFY(page.contains("'></video>"));
        QVERIFY(!page.contains("<img"));
    } else {
        QVERIFY(page.contains("bgcolor='#000000'> <p align='center'><img border='0' src='"));
        QVERIFY(page.contains("' width='150' height='150'></td>"));
        QVERIFY(!page.contains("<video"));
    }
}

void TestMmsPreview::subjectEscaped_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("script") << "<script>alert('x')</script>" << QByteArray("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;");
    QTest::newRow("ampersand") << "Ali & Veli \"ortak\"" << QByteArray("Ali &amp; Veli &quot;ortak&quot;");
    QTest::newRow("turkish") << "Şeker İĞÜ ığüşöç €" << QByteArray("\xDE" "eker \xDD\xD0\xDC \xFD\xF0\xFC\xFE\xF6\xE7 \x80");
    QTest::newRow("outsideCodePage") << "✓ 😀 Ж" << QByteArray("&#10003; &#128512; &#1046;");
    QTest::newRow("questionMark") << "Ne?" << QByteArray("Ne?");
}

void TestMmsPreview::subjectEscaped()
{
    QFETCH(QString, subject);
    QFETCH(QByteArray, written);
    const QByteArray page = MmsPreviewPage::bytes(subject, QStringLiteral("/tmp/a.jpg"));
    QVERIFY2(page.contains(Start + written + AfterSubject), page.constData());
    // Read back in the declared code page, the description is what was typed.
    QVERIFY(Windows1254::decode(page).contains(MmsPreviewPage::escapeForPage(subject)));
}

void TestMmsPreview::pathEscaped()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("it's #1 & ğ"));
    const QString path = folder + QStringLiteral("/kart'ı.3gp");
    const QByteArray page = MmsPreviewPage::bytes(QStringLiteral("x"), path);
    QCOMPARE(sourcePath(page), path);
    const qsizetype from = page.indexOf(" src='") + 6;
    const QByteArray src = page.mid(from, page.indexOf('\'', from) - from);
    QVERIFY(src.startsWith("file:///"));
    QVERIFY(!src.contains('#') || src.contains("&#39;")); // "#" only inside a reference
    QVERIFY(src.contains("%231"));
    for (char c : src)
        QVERIFY(uchar(c) < 0x80); // the address is ASCII, whatever the code page
}

bool TestMmsPreview::waitLoaded(frmMMSPrv &dialog)
{
    QSignalSpy loaded(dialog.browser(), &QWebEngineView::loadFinished);
    dialog.show();
    if (!loaded.wait(20000))
        return false;
    return loaded.first().first().toBool();
}

void TestMmsPreview::secondPreviewReplacesFirst()
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("kart.gif"));
    {
        frmMMSPrv first(dir.path());
        first.pSubject = QString(90, u'u');
        first.pFileName = picture;
        QVERIFY(waitLoaded(first));
        QVERIFY(first.shownFromFile());
    }
    frmMMSPrv second(dir.path());
    second.pSubject = QStringLiteral("kısa");
    second.pFileName = picture;
    QVERIFY(waitLoaded(second));
    QFile file(dir.filePath(QStringLiteral("mmsprv.htm")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), MmsPreviewPage::bytes(QStringLiteral("kısa"), picture));
    QCOMPARE(second.browser()->url(), QUrl::fromLocalFile(dir.filePath(QStringLiteral("mmsprv.htm"))));
}

void TestMmsPreview::unwritableFolderShownFromMemory()
{
    QTemporaryDir dir;
    // A "folder" that is a file: nothing can be written into it, not even by root.
    const QString notAFolder = dir.filePath(QStringLiteral("veri"));
    QFile blocker(notAFolder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    frmMMSPrv dialog(notAFolder);
    dialog.pSubject = QStringLiteral("Bellekten");
    dialog.pFileName = dir.filePath(QStringLiteral("kart.jpg"));
    QVERIFY(waitLoaded(dialog));
    QVERIFY(!dialog.shownFromFile());
    QVERIFY(!QFileInfo::exists(notAFolder + QStringLiteral("/mmsprv.htm")));
    QSignalSpy html(dialog.browser(), &QWebEngineView::loadFinished); // only to keep the event loop turning
    QString shown;
    dialog.browser()->page()->toHtml([&shown](const QString &h) { shown = h; });
    QTRY_VERIFY(shown.contains(QLatin1String("Bellekten")));
}

// A full disk: the page the user asked for is shown from memory, the page file
// of the preview before stays byte for byte, no part of the new one is left.
void TestMmsPreview::fullDiskKeepsTheOldPage()
{
    FullDisk disk;
    QVERIFY(disk.isValid());
    const QString page = disk.filePath(QStringLiteral("mmsprv.htm"));
    const QString picture = disk.filePath(QStringLiteral("kart.gif"));
    {
        frmMMSPrv first(disk.path());
        first.pSubject = QStringLiteral("Önceki");
        first.pFileName = picture;
        QVERIFY(waitLoaded(first));
        QVERIFY(first.shownFromFile());
    }
    QFile file(page);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray old = file.readAll();
    file.close();
    QVERIFY(disk.fill());

    frmMMSPrv dialog(disk.path());
    dialog.pSubject = QString(2000, u'ş'); // longer than the old page: it needs space of its own
    dialog.pFileName = picture;
    QVERIFY(waitLoaded(dialog));
    QVERIFY(!dialog.shownFromFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({QStringLiteral(".filler"), QStringLiteral("mmsprv.htm")}));
    QString shown;
    dialog.browser()->page()->toHtml([&shown](const QString &h) { shown = h; });
    QTRY_VERIFY(shown.contains(QString(20, u'ş')));
}

void TestMmsPreview::loadsWithoutScriptOrNetwork()
{
    QTemporaryDir dir;
    // A real picture, so the page shows something.
    QImage image(150, 150, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 90));
    QVERIFY(image.save(dir.filePath(QStringLiteral("kart.png"))));
    frmMMSPrv dialog(dir.path());
    dialog.pSubject = QStringLiteral("Bahar kampanyası başladı");
    dialog.pFileName = dir.filePath(QStringLiteral("kart.png"));
    QVERIFY(waitLoaded(dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("MMS Önizleme"));
    QCOMPARE(dialog.size(), QSize(282, 347));
    QCOMPARE(dialog.browser()->geometry(), QRect(40, 88, 201, 241));
    QWebEngineSettings *settings = dialog.browser()->page()->settings();
    QVERIFY(!settings->testAttribute(QWebEngineSettings::JavascriptEnabled));
    QVERIFY(!settings->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
    const QString shots = qEnvironmentVariable("TEXTORIA_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        QTest::qWait(300); // let the compositor draw the page before the picture
        QVERIFY(dialog.grab().save(shots + QStringLiteral("/mmspreview.png")));
    }

    // Nothing reaches the network, whatever the page names.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QSignalSpy loaded(dialog.browser(), &QWebEngineView::loadFinished);
    dialog.browser()->setHtml(QStringLiteral("<img src='http://127.0.0.1:%1/x.png'>").arg(server.serverPort()),
                              QUrl::fromLocalFile(dir.path() + QLatin1Char('/')));
    QVERIFY(loaded.wait(20000));
    QVERIFY(!server.waitForNewConnection(300));
}

// The preview opens over the window of the page that asked (not at the screen's
// corner), and Escape closes it though the web view holds the focus.
void TestMmsPreview::centredOnItsWindowAndEscapeCloses()
{
    QTemporaryDir dir;
    QWidget window;
    window.setGeometry(300, 200, 800, 600);
    auto *page = new QWidget(&window);
    page->setGeometry(100, 50, 600, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    frmMMSPrv dialog(dir.path(), page);
    dialog.pSubject = QStringLiteral("Bahar");
    dialog.pFileName = dir.filePath(QStringLiteral("yok.png"));
    QVERIFY(waitLoaded(dialog));
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QPoint off = dialog.geometry().center() - window.geometry().center();
    QVERIFY2(off.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2 off the centre").arg(off.x()).arg(off.y())));
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.browser()->setFocus();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_Escape);
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

QTEST_MAIN(TestMmsPreview)
#include "tst_mmspreview.moc"

// The MMS result screen against the simulated MMS service: the fill API and its
// table, the file choice, the checks and every outcome of "Gönder", the
// activation's credit and originators, and input during a fill.
#include "core/db/database.h"
#include "support/signwaits.h"
#include "core/db/sqlutil.h"
#include "mms/frmmmsfinal.h"
#include "mms/mmsclient.h"
#include "mmstestrig.h"
#include "provider-sim/simmms.h"
#include "support/fifoguard.h"
#include "support/gridfit.h"
#include "support/lockholder.h"
#include "ui/pagewrite.h"
#include "ui/waitbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest>

// Registers Prompt::Icon with Qt's meta-type system, so values of it can be held in a QVariant.
Q_DECLARE_METATYPE(Prompt::Icon)

namespace {
// The title expected on every message box these tests check; sendOutcomes and chooseFile compare
// it.
const QString Uyari = QStringLiteral("Uyarı");
// The general file-choice box. It is expected when the chosen name has no usable extension, as in
// the "dotless" and "dot-in-folder-only" rows of chooseFile_data.
const QString FileError = QStringLiteral("Bir Hata Oluştu. Lütfen Tekrar Deneyiniz..");
// Said both by the screen's own size check (sizeBound) and on the service's status 10
// (sendOutcomes).
const QString TooLarge = QStringLiteral("MMS Gönderilemedi. Dosya 300 Kb den fazla olamaz.");
const QString NotSent = QStringLiteral("MMS Gönderilemedi");
const QString Sent = QStringLiteral("MMS Başarı İle Gönderildi");
// Said whenever the request may have reached the service but no clear outcome came back.
// sendOutcomes expects a Warning icon for it, never Critical.
const QString NoAnswer = QStringLiteral("MMS gönderiminin sonucu alınamadı. Tekrar göndermeden önce MMS Raporları "
                                        "sayfasından kontrol ediniz.");
// Expected when the chosen file is removed or emptied between the choice and "Gönder".
const QString Unreadable = QStringLiteral("Seçilen dosya okunamadı. Lütfen dosyayı tekrar seçiniz.");

// Returns true only if the file opened and every byte was written. A short write counts as a
// failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A 1x1 GIF, written by hand: Qt reads GIF but does not write it.
const QByteArray TinyGif = QByteArray::fromBase64("R0lGODlhAQABAIAAAP8AAP///yH5BAAAAAAALAAAAAABAAEAAAICRAEAOw==");

// GIF goes through the hand-made bytes. Every other format goes through a 40 × 30 dark green
// QImage, so a false return means Qt could not save that format.
bool writePicture(const QString &path, const char *format)
{
    if (qstrcmp(format, "GIF") == 0)
        return writeFile(path, TinyGif);
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    return img.save(path, format);
}

// Returns what the named QLabel shows, as an image, so the shown picture can be compared with the
// placeholder labels Image2 and Image3.
QImage shown(frmMMSFinal *s, const char *label)
{
    return s->findChild<QLabel *>(QLatin1String(label))->pixmap().toImage();
}

// The message boxes shown (file dialogs left out).
QStringList messages(const MmsRig &rig)
{
    QStringList out;
    for (const auto &b : rig.prompt.shown) {
        // Only entries of kind "message" are kept, so the file dialog's entry in the same record
        // never counts as a box.
        if (b.kind == u"message")
            out << b.text;
    }
    return out;
}

// Reads the named QLineEdit; the tests use it for the screen's number boxes Text1, Text2 and
// Text3.
QString text(frmMMSFinal *s, const char *box)
{
    return s->findChild<QLineEdit *>(QLatin1String(box))->text();
}

QStringList column(frmMMSFinal *s, int c)
{
    QStringList out;
    const auto *grid = s->form().DataGrid1;
    // A grid with no model gives the single entry "<unbound>". That entry matches no expected
    // list, not even the empty one of the "none" row, so a finished fill must bind the grid even
    // with zero rows.
    if (!grid->model())
        return {QStringLiteral("<unbound>")};
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << grid->model()->index(r, c).data().toString();
    return out;
}
} // namespace

// Each test function builds its own MmsRig, so prompts, the simulator log and the pages start
// fresh in each one; only m_dir is shared between functions.
class TestMmsFinal : public QObject
{
    Q_OBJECT

private slots:
    void fillTable_data();
    void fillTable();
    void fillKinds_data();
    void fillKinds();
    void failedFill();
    void chooseFile_data();
    void chooseFile();
    void errorClearsEarlierChoice();
    void previewAndGallery();
    void sendChecks();
    void sizeBound_data();
    void sizeBound();
    void fileGoneOrEmpty_data();
    void fileGoneOrEmpty();
    void sendOutcomes_data();
    void sendOutcomes();
    void sendLog();
    void sendBesideHeldLock();
    void screenLeftDuringSend_data();
    void screenLeftDuringSend();
    void scheduledDate();
    void activation_data();
    void activation();
    void lockedAtAttach();
    void previewCloseRefills();
    void warningStays();
    void clicksDuringFillDropped();
    void cancelLeaves();
    void numberColumnShowsWholeNumber_data();
    void numberColumnShowsWholeNumber();
    void screenshots();

private:
    // A result screen with `numbers` and the chosen file `path`.
    frmMMSFinal *ready(MmsRig &rig, const QStringList &numbers, const QString &path);
    void choose(MmsRig &rig, frmMMSFinal *s, const QString &path);
    // One temporary folder for the whole object. Each test writes under its own file names, so
    // files left by earlier tests never collide.
    QTemporaryDir m_dir;
};

// After the fill and the optional choice, prompts and the simulator log are cleared. A test
// therefore counts only the boxes and calls that its own presses cause.
frmMMSFinal *TestMmsFinal::ready(MmsRig &rig, const QStringList &numbers, const QString &path)
{
    frmMMSFinal *s = rig.fill(numbers);
    // A null screen or an empty path skips the choice, leaving the screen with no file.
    if (s && !path.isEmpty())
        choose(rig, s, path);
    rig.prompt.clear();
    rig.sim.clearLog();
    return s;
}

void TestMmsFinal::choose(MmsRig &rig, frmMMSFinal *s, const QString &path)
{
    // The queued path answers the next file dialog. An empty path acts as cancelling it, which the
    // "cancel" row and errorClearsEarlierChoice rely on.
    rig.prompt.queuePath(path);
    MmsRig::press(s, "TavXpButton3");
}

void TestMmsFinal::fillTable_data()
{
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QStringList>("durum");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("credit");
    // In these rows only numbers beginning "53" are "OK", even the two-digit "53"; a leading 0, a
    // 505 prefix or an empty entry is "PASS". total counts the OK rows and credit is twice that:
    // two OK rows give "2" and "4".
    QTest::newRow("rule") << QStringList{"5321234567", "5051234567", "05321234567", "53", ""}
                          << QStringList{"OK", "PASS", "PASS", "OK", "PASS"} << "2" << "4";
    // "5331234567" is OK as well, since it also begins with 53.
    QTest::newRow("53-50-53") << QStringList{"5321234567", "5051234567", "5331234567"}
                              << QStringList{"OK", "PASS", "OK"} << "2" << "4";
    // A repeated number keeps both rows, and both rows count.
    QTest::newRow("repeats-kept") << QStringList{"5321234567", "5321234567"} << QStringList{"OK", "OK"} << "2" << "4";
    // With no numbers, total and credit are "0", and the grid must still be bound, though empty.
    QTest::newRow("none") << QStringList{} << QStringList{} << "0" << "0";
}

void TestMmsFinal::fillTable()
{
    QFETCH(QStringList, numbers);
    QFETCH(QStringList, durum);
    QFETCH(QString, total);
    QFETCH(QString, credit);
    MmsRig rig;
    frmMMSFinal *s = rig.fill(numbers, QStringLiteral("Kampanya"));
    QVERIFY(s);
    QCOMPARE(column(s, 0), numbers);
    QCOMPARE(column(s, 1), durum);
    QCOMPARE(text(s, "Text2"), total);
    QCOMPARE(text(s, "Text3"), credit);
    QCOMPARE(s->form().txtMMSSubject->toPlainText(), QStringLiteral("Kampanya"));
    QVERIFY(s->form().Frame1->isHidden());
    // The width arguments use integer division: 1300 / 15 is 86 and 700 / 15 is 46.
    QVERIFY(numberColumnShows(s->form().DataGrid1, 0, 1300 / 15, QStringLiteral("5321234567")));
    QCOMPARE(s->form().DataGrid1->columnWidth(1), 700 / 15);
    // The shared progress counter equals every row filled, OK or PASS.
    QCOMPARE(rig.state.ProgressDone, qint32(numbers.size()));
    // Passes whether the shared wait box was never made or is merely hidden.
    QVERIFY(!frmBekle::shared() || !frmBekle::shared()->isVisible());
}

void TestMmsFinal::fillKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("sendType");
    QTest::addColumn<bool>("heldWhileFilling");
    // Only the contact fill leaves TavXpButton3 usable while it runs; the group and file fills
    // hold it.
    QTest::newRow("contacts") << 0 << "Kayıtlara MMS Gönder" << false;
    QTest::newRow("groups") << 1 << "Gruplara MMS Gönder" << true;
    QTest::newRow("file") << 2 << "Dosyadan MMS Gönder" << true;
}

void TestMmsFinal::fillKinds()
{
    QFETCH(int, kind);
    QFETCH(QString, sendType);
    QFETCH(bool, heldWhileFilling);
    // The row's kind indexes this array: 0 is contacts, 1 is groups, 2 is file.
    const frmMMSFinal::FillKind kinds[] = {frmMMSFinal::Contacts, frmMMSFinal::Groups, frmMMSFinal::File};
    MmsRig rig;
    QPointer<frmMMSFinal> s = frmMMSFinal::attachNew(rig.ctx);
    QVERIFY(s);
    // The file kind is begun with -1 and the others with 3.
    s->beginFill(kinds[kind], kind == 2 ? -1 : 3);
    QCOMPARE(rig.state.SendTypeLabel, sendType);
    QCOMPARE(s->form().TavXpButton3->isEnabled(), !heldWhileFilling);
    QVERIFY(!s->form().Frame1->isHidden());
    QCOMPARE(s->form().Label4->text(), frmMMSFinal::FillingCaption);
    QVERIFY(!s->form().DataGrid1->model()); // unbound while filling
    // The file page drives no wait box.
    QCOMPARE(frmBekle::shared() && frmBekle::shared()->isVisible(), kind != 2);
    // After one number is added and the fill ends, the button comes back, the wait box goes and
    // lblAtlanan stays hidden.
    QVERIFY(s->addNumber(QStringLiteral("5321234567")));
    s->endFill(QStringLiteral("x"));
    QVERIFY(s->form().TavXpButton3->isEnabled());
    QVERIFY(!frmBekle::shared() || !frmBekle::shared()->isVisible());
    QVERIFY(s->form().lblAtlanan->isHidden());
}

void TestMmsFinal::failedFill()
{
    MmsRig rig;
    QPointer<frmMMSFinal> s = frmMMSFinal::attachNew(rig.ctx);
    // failFill right after beginFill replaces the filling caption with the "nothing found" wording
    // and leaves the grid unbound.
    s->beginFill(frmMMSFinal::File);
    s->failFill();
    QVERIFY(!s->form().Frame1->isHidden());
    QCOMPARE(s->form().Label4->text(), QStringLiteral("Mesaj gönderilecek kayıt bulunamadı..."));
    QVERIFY(s->form().TavXpButton3->isEnabled()); // the file button is back
    QVERIFY(!s->form().DataGrid1->model());
}

void TestMmsFinal::chooseFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // "picture:<format>" writes a real picture, "camera" a 48-megapixel
                                             // photo, "pipe" makes a named pipe
    QTest::addColumn<QString>("shows");      // "picture", "video", "placeholder"
    QTest::addColumn<QString>("error");      // "": none; "generic": the general box; else words of our box,
                                             // which also names the file
    QTest::newRow("gif") << "a.gif" << QByteArray("picture:GIF") << "picture" << "";
    QTest::newRow("jpg") << "a.jpg" << QByteArray("picture:JPG") << "picture" << "";
    QTest::newRow("jpg-upper") << "b.JPG" << QByteArray("picture:JPG") << "picture" << "";
    // 8000 × 6000: past Qt's bound for one decoded picture, read at its shown size.
    QTest::newRow("camera-48mp") << "kamera.jpg" << QByteArray("camera") << "picture" << "";
    // A lower-case .3gp name is taken as a video whatever its bytes hold.
    QTest::newRow("3gp") << "v.3gp" << QByteArray("not a picture at all") << "video" << "";
    // Letter case counts: read as a picture, which it is not.
    QTest::newRow("3GP") << "v.3GP" << QByteArray("not a picture at all") << "placeholder"
                         << "bir resim olarak okunamadı";
    QTest::newRow("text-named-jpg") << "t.jpg" << QByteArray("hello, no picture") << "placeholder"
                                    << "bir resim olarak okunamadı";
    QTest::newRow("pipe-jpg") << "p.jpg" << QByteArray("pipe") << "placeholder" << "adlandırılmış bir boru";
    QTest::newRow("pipe-3gp") << "p.3gp" << QByteArray("pipe") << "placeholder" << "adlandırılmış bir boru";
    // A name with no dot, or with a dot only in its folder name, gets the general FileError box
    // and the placeholder, even though the file is a real PNG.
    QTest::newRow("dotless") << "noext" << QByteArray("picture:PNG") << "placeholder" << "generic";
    QTest::newRow("dot-in-folder-only") << "dir.x/noext" << QByteArray("picture:PNG") << "placeholder" << "generic";
    // An empty name writes nothing and queues an empty path, which is a cancelled dialog:
    // placeholder, no box.
    QTest::newRow("cancel") << "" << QByteArray() << "placeholder" << "";
}

void TestMmsFinal::chooseFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, shows);
    QFETCH(QString, error);
    MmsRig rig;
    frmMMSFinal *s = ready(rig, {QStringLiteral("5321234567")}, {});
    QString path;
    std::unique_ptr<FifoGuard> pipe;
    if (!name.isEmpty()) {
        // Each row writes under a folder named after its data tag. Rows therefore never share a
        // file, and "dir.x/noext" gets its own dotted folder.
        path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + u'/' + name);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        if (content.startsWith("picture:")) {
            QVERIFY(writePicture(path, content.mid(8).constData()));
        } else if (content == "camera") {
            // Decoded in full, 8000 × 6000 pixels at three bytes each is 144 000 000 bytes.
            QImage photo(8000, 6000, QImage::Format_RGB888);
            photo.fill(QColor(200, 120, 40));
            QVERIFY(photo.save(path, "JPG"));
        } else if (content == "pipe") {
            // FifoGuard makes a named pipe at the path; made() must hold before the choice is
            // tried.
            pipe = std::make_unique<FifoGuard>(path);
            QVERIFY(pipe->made());
        } else {
            QVERIFY(writeFile(path, content));
        }
    }
    choose(rig, s, path);
    if (pipe)
        QVERIFY2(!pipe->fired(), "the chooser waited on the pipe");
    // Video rows are compared with the Image3 label and placeholder rows with Image2. Picture rows
    // instead check Image1 against both labels below.
    const QImage expected = shows == u"video" ? shown(s, "Image3") : shows == u"placeholder" ? shown(s, "Image2") : QImage();
    if (shows == u"picture") {
        QVERIFY(shown(s, "Image1") != shown(s, "Image2"));
        QVERIFY(shown(s, "Image1") != shown(s, "Image3"));
        // A picture that is shown keeps its path for sending.
        QCOMPARE(s->MmsFilePath(), path);
    } else {
        QCOMPARE(shown(s, "Image1"), expected);
        // A video keeps its path even though it shows the Image3 picture; a placeholder means no
        // file is held.
        QCOMPARE(s->MmsFilePath(), shows == u"video" ? path : QString());
    }
    if (error.isEmpty()) {
        QVERIFY(messages(rig).isEmpty());
        return;
    }
    // Exactly one box appears whenever an error is expected.
    QCOMPARE(messages(rig).size(), 1);
    if (error == u"generic") {
        QCOMPARE(messages(rig).first(), FileError);
    } else {
        QVERIFY2(messages(rig).first().contains(error), qPrintable(messages(rig).first()));
        // The screen's own error box names the file in double quotes.
        QVERIFY2(messages(rig).first().contains(u'"' + path + u'"'), qPrintable(messages(rig).first()));
    }
    QCOMPARE(rig.prompt.last()->title, Uyari);
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Critical);
}

void TestMmsFinal::errorClearsEarlierChoice()
{
    MmsRig rig;
    const QString good = m_dir.filePath(QStringLiteral("good.gif"));
    const QString bad = m_dir.filePath(QStringLiteral("bad.gif"));
    QVERIFY(writePicture(good, "GIF"));
    // Bytes that begin like a GIF header but are not a picture.
    QVERIFY(writeFile(bad, "GIF89a but broken"));
    frmMMSFinal *s = ready(rig, {QStringLiteral("5321234567")}, good);
    QCOMPARE(s->MmsFilePath(), good);
    choose(rig, s, bad);
    // The first entry after ready's clear is the file dialog itself. Its text is the filter list
    // for gif, jpg and 3gp.
    QCOMPARE(rig.prompt.shown.first().text,
             QStringLiteral("|Gif Resim Dosyaları (*.gif);;Jpg Resim Dosyaları (*.jpg);;3GP Video Dosyaları (*.3gp)"));
    choose(rig, s, good);
    choose(rig, s, bad);
    // A good choice followed by a bad one loses the good one: no path is held and the placeholder
    // is shown.
    QVERIFY(s->MmsFilePath().isEmpty());
    QCOMPARE(shown(s, "Image1"), shown(s, "Image2"));
    // Cancelling the dialog also clears the choice.
    choose(rig, s, good);
    choose(rig, s, QString());
    QVERIFY(s->MmsFilePath().isEmpty());
}

void TestMmsFinal::previewAndGallery()
{
    MmsRig rig;
    frmMMSFinal *s = ready(rig, {QStringLiteral("5321234567")}, {});
    int previews = 0;
    QString subject, file;
    // Replacing the preview runner makes the press record the subject and file instead of opening
    // a window.
    s->setPreviewRunner([&](QWidget *, const QString &sub, const QString &f) {
        ++previews;
        subject = sub;
        file = f;
    });
    MmsRig::press(s, "TavXpButton4");
    // Without a file the preview never runs, and an Information box says so.
    QCOMPARE(previews, 0);
    QCOMPARE(rig.prompt.last()->text, QStringLiteral("Önce Dosya Seçmelisiniz"));
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Information);
    const QString path = m_dir.filePath(QStringLiteral("p.gif"));
    QVERIFY(writePicture(path, "GIF"));
    choose(rig, s, path);
    MmsRig::press(s, "TavXpButton4");
    QCOMPARE(previews, 1);
    // "Açıklama" is the subject the screen holds when rig.fill is given none.
    QCOMPARE(subject, QStringLiteral("Açıklama"));
    QCOMPARE(file, path);

    // The gallery button opens a URL through the rig's shell; the URL must end in the gallery
    // path.
    MmsRig::press(s, "TavXpButton5");
    QCOMPARE(rig.shell.calls.size(), 1);
    QCOMPARE(rig.shell.calls.first().kind, QStringLiteral("url"));
    QVERIFY(rig.shell.calls.first().target.endsWith(QStringLiteral("/MMSGaleri/")));
}

void TestMmsFinal::sendChecks()
{
    MmsRig rig;
    // No file: stopped even with "OK" rows.
    frmMMSFinal *s = ready(rig, {QStringLiteral("5321234567")}, {});
    MmsRig::press(s, "TavXpButton2");
    QCOMPARE(messages(rig), QStringList{QStringLiteral("Önce Bir Dosya Seçiniz")});
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Information);
    QCOMPARE(rig.mmsCalls(QStringLiteral("SendMMS")).size(), 0);

    // Every row "PASS": stopped before the file is read (it is gone, yet the
    // message is the Turkcell one).
    const QString path = m_dir.filePath(QStringLiteral("checks.3gp"));
    QVERIFY(writeFile(path, "video"));
    // Both numbers are PASS, one for its 505 prefix and one for its leading 0.
    s = ready(rig, {QStringLiteral("5051234567"), QStringLiteral("05321234567")}, path);
    QVERIFY(QFile::remove(path));
    MmsRig::press(s, "TavXpButton2");
    QCOMPARE(messages(rig), QStringList{QStringLiteral("MMS göndermek için Turkcell numarası bulunamadı")});
    QCOMPARE(rig.sim.log().size(), 0);
}

void TestMmsFinal::sizeBound_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("goesOut");
    // 307200 bytes is 300 × 1024, the bound the TooLarge box names. One byte more is refused
    // before any request goes out.
    QTest::newRow("307200") << 307200 << true;
    QTest::newRow("307201") << 307201 << false;
}

void TestMmsFinal::sizeBound()
{
    QFETCH(int, bytes);
    QFETCH(bool, goesOut);
    MmsRig rig;
    const QString path = m_dir.filePath(QStringLiteral("size%1.3gp").arg(bytes));
    QVERIFY(writeFile(path, QByteArray(bytes, 'v')));
    frmMMSFinal *s = ready(rig, {QStringLiteral("5321234567")}, path);
    MmsRig::press(s, "TavXpButton2");
    QCOMPARE(rig.mmsCalls(QStringLiteral("SendMMS")).size(), goesOut ? 1 : 0);
    if (goesOut) {
        QCOMPARE(messages(rig), QStringList{Sent});
        QCOMPARE(rig.shownPage(), QStringLiteral("frmMMSREport"));
    } else {
        QCOMPARE(messages(rig), QStringList{TooLarge});
        QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Critical);
        // A refusal by size comes from the screen's own check, so the lblNet warning stays hidden.
        QVERIFY(s->form().lblNet->isHidden());
        QCOMPARE(rig.shownPage(), frmMMSFinal::Name);
    }
}

void TestMmsFinal::fileGoneOrEmpty_data()
{
    QTest::addColumn<bool>("remove");
    QTest::newRow("removed") << true;
    QTest::newRow("emptied") << false;
}

void TestMmsFinal::fileGoneOrEmpty()
{
    QFETCH(bool, remove);
    MmsRig rig;
    // The row's flag is part of the file name, so the two rows write different files.
    const QString path = m_dir.filePath(QStringLiteral("gone-%1.3gp").arg(remove));
    QVERIFY(writeFile(path, "video"));
    frmMMSFinal *s = ready(rig, {QStringLiteral("5321234567")}, path);
    // The file is spoiled only after the choice, so only the read at "Gönder" can find out.
    if (remove)
        QVERIFY(QFile::remove(path));
    else
        QVERIFY(writeFile(path, QByteArray()));
    MmsRig::press(s, "TavXpButton2");
    QCOMPARE(messages(rig), QStringList{Unreadable});
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Critical);
    // The press causes no simulator call of any kind.
    QCOMPARE(rig.sim.log().size(), 0);
    QVERIFY(s->form().lblNet->isHidden());
    QCOMPARE(rig.shownPage(), frmMMSFinal::Name);
}

void TestMmsFinal::sendOutcomes_data()
{
    QTest::addColumn<QString>("switchKind"); // simulator switch on SendMMS; "refused": nothing listens
    QTest::addColumn<QString>("param");
    QTest::addColumn<int>("status"); // of a "reply" switch
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("net");
    QTest::addColumn<QString>("page");
    const QString final = frmMMSFinal::Name;
    // "00" with no switch is the simulator's plain success: the Sent box, then the report page.
    QTest::newRow("00") << "" << "" << 200 << QStringList{Sent} << false << "frmMMSREport";
    // Statuses 01 and 02 show no box and move to the browser; sendOutcomes checks the browser's
    // URL.
    QTest::newRow("01") << "status" << "01" << 200 << QStringList{} << false << "frmBrowser";
    QTest::newRow("02") << "status" << "02" << 200 << QStringList{} << false << "frmBrowser";
    QTest::newRow("10") << "status" << "10" << 200 << QStringList{TooLarge} << false << final;
    QTest::newRow("12") << "status" << "12" << 200 << QStringList{NotSent} << true << final;
    // The service URL points where nothing listens. No box is shown, but lblNet is.
    QTest::newRow("refused") << "refused" << "" << 200 << QStringList{} << true << final;
    // Anything else once the request may have arrived: the outcome is unknown, never "not sent".
    QTest::newRow("other") << "status" << "99" << 200 << QStringList{NoAnswer} << true << final;
    QTest::newRow("inner-not-xml") << "innerNotXml" << "" << 200 << QStringList{NoAnswer} << true << final;
    QTest::newRow("empty-status") << "emptyStatus" << "" << 200 << QStringList{NoAnswer} << true << final;
    QTest::newRow("soap-fault") << "soapFault" << "" << 200 << QStringList{NoAnswer} << true << final;
    QTest::newRow("no-result") << "noResult" << "" << 200 << QStringList{NoAnswer} << true << final;
    QTest::newRow("html500") << "html500" << "" << 200 << QStringList{NoAnswer} << true << final;
    // A 1500 ms delay outlasts the 400 ms timeout set in sendOutcomes, so the row counts as no
    // reply.
    QTest::newRow("no-reply") << "delay" << "1500" << 200 << QStringList{NoAnswer} << true << final;
    QTest::newRow("dropped") << "drop" << "" << 200 << QStringList{NoAnswer} << true << final;
    // An HTTP 4xx is the service turning the request away: said so, nothing went;
    // a 5xx page after the request left stays unknown.
    const QString turnedAway = QStringLiteral("Servis sağlayıcı isteği reddetti (HTTP %1); mesajlar gönderilmedi.");
    QTest::newRow("413") << "reply" << "" << 413 << QStringList{turnedAway.arg("413: Payload Too Large")} << false << final;
    QTest::newRow("401") << "reply" << "<html/>" << 401 << QStringList{turnedAway.arg("401: Unauthorized")} << false
                         << final;
    QTest::newRow("503") << "reply" << "<html/>" << 503 << QStringList{NoAnswer} << true << final;
    // The service's success status is its receipt on any page: taken, said as sent.
    QTest::newRow("409-00") << "takenWithStatus" << "" << 409 << QStringList{Sent} << false << "frmMMSREport";
}

void TestMmsFinal::sendOutcomes()
{
    QFETCH(QString, switchKind);
    QFETCH(QString, param);
    QFETCH(int, status);
    QFETCH(QStringList, boxes);
    QFETCH(bool, net);
    QFETCH(QString, page);
    MmsRig rig;
    rig.settings.timeoutMs = 400;
    const QString path = m_dir.filePath(QStringLiteral("outcome.gif"));
    QVERIFY(writePicture(path, "GIF"));
    QPointer<frmMMSFinal> s = ready(rig, {QStringLiteral("5321234567"), QStringLiteral("5051234567")}, path);
    QVERIFY(s);
    // Index 0 picks the originator "DEMO", which is checked again at the end.
    s->form().Combo1->setCurrentIndex(0);
    if (switchKind == u"refused")
        rig.settings.mmsServiceUrl = ProviderSimulator::refusedUrl().resolved(QUrl(QStringLiteral("/mms/mmsws.asmx")));
    else if (!switchKind.isEmpty())
        rig.sim.addSwitch({QStringLiteral("mms"), 1, switchKind, param, status, 1});
    MmsRig::press(s, "TavXpButton2");
    QCOMPARE(messages(rig), boxes);
    for (const auto &b : rig.prompt.shown) {
        if (b.kind != u"message")
            continue;
        QCOMPARE(b.title, Uyari);
        // Sent is Information, NoAnswer is Warning and every other box is Critical; each one
        // carries the Uyari title.
        QCOMPARE(b.icon, b.text == Sent       ? Prompt::Icon::Information
                         : b.text == NoAnswer ? Prompt::Icon::Warning
                                              : Prompt::Icon::Critical);
    }
    QCOMPARE(rig.shownPage(), page);
    // The send's trace is settled whatever came back.
    QCOMPARE(Sql::rows(Db::DbConnection(), QStringLiteral("SELECT * FROM SendTrace"))->size(), 0);
    if (page == u"frmBrowser") {
        // The browser gets the web client's MMS page for the rig's account.
        QCOMPARE(rig.pages.frmBrowser.StrUrl,
                 rig.settings.webClientMmsPage(QStringLiteral("DEMO01"), QStringLiteral("demo")).toString(QUrl::FullyEncoded));
    }
    if (page != frmMMSFinal::Name)
        return;
    // What stays for another press.
    QCOMPARE(s->form().lblNet->isVisible(), net);
    QCOMPARE(s->MmsFilePath(), path);
    // Both numbers stay listed, but only 5321234567 is OK, so Text2 reads "1".
    QCOMPARE(column(s, 0), (QStringList{"5321234567", "5051234567"}));
    QCOMPARE(s->form().txtMMSSubject->toPlainText(), QStringLiteral("Açıklama"));
    QCOMPARE(s->form().Combo1->currentText(), QStringLiteral("DEMO"));
    QCOMPARE(text(s, "Text2"), QStringLiteral("1"));
}

void TestMmsFinal::sendLog()
{
    MmsRig rig;
    SimMms *mms = rig.sim.service<SimMms>();
    // The account offers credit "500" and the originators DEMO and ORTAK; index 1 below picks
    // ORTAK.
    mms->setAccount({QStringLiteral("demo"), QStringLiteral("DEMO01"), QStringLiteral("demo123"), QStringLiteral("500"),
                     {QStringLiteral("DEMO"), QStringLiteral("ORTAK")}});
    const QString path = m_dir.filePath(QStringLiteral("log.JPG"));
    QVERIFY(writePicture(path, "JPG"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The SHA-256 of the bytes on disk, to match against what the simulator received.
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
    frmMMSFinal *s = ready(rig, {"5331112233", "5051234567", "5321234567", "05321234567", "5331112233"}, path);
    s->form().Combo1->setCurrentIndex(1);
    rig.clock.advanceSecs(125); // the press comes later than the screen's loading
    MmsRig::press(s, "TavXpButton2");
    const auto calls = rig.mmsCalls(QStringLiteral("SendMMS"));
    QCOMPARE(calls.size(), 1);
    const QJsonObject p = calls.first().parsed;
    QCOMPARE(p.value(QStringLiteral("numbers")).toArray().toVariantList(),
             (QVariantList{"5331112233", "5321234567", "5331112233"}));
    QCOMPARE(p.value(QStringLiteral("fileSha256")).toString(), sha);
    // The file is sent as "mms" plus its original extension, with the letter case kept.
    QCOMPARE(p.value(QStringLiteral("fileName")).toString(), QStringLiteral("mms.JPG"));
    QCOMPARE(p.value(QStringLiteral("originator")).toString(), QStringLiteral("ORTAK"));
    QCOMPARE(p.value(QStringLiteral("subject")).toString(), QStringLiteral("Açıklama"));
    QCOMPARE(p.value(QStringLiteral("sDate")).toString(), QStringLiteral("15.06.2026 14:32:35"));
    // The simulator reports that the password it received matched the account's.
    QVERIFY(calls.first().passwordOk);
    // The report page lists the new packet.
    QCOMPARE(rig.shownPage(), QStringLiteral("frmMMSREport"));
}

// Another program holds data.mdb past the wait as "Gönder" writes the send's
// trace: nothing goes out, the box says it is busy, no trace is left and the
// screen keeps its file, numbers and subject; once the lock is let go, one
// press sends once and its trace is settled.
void TestMmsFinal::sendBesideHeldLock()
{
    MmsRig rig;
    const QString path = m_dir.filePath(QStringLiteral("busy.gif"));
    QVERIFY(writePicture(path, "GIF"));
    QPointer<frmMMSFinal> s = ready(rig, {QStringLiteral("5321234567"), QStringLiteral("5051234567")}, path);
    QVERIFY(s);
    s->form().Combo1->setCurrentIndex(0);
    // Writes wait at most 300 ms for data.mdb; the holder keeps its lock past that.
    PageWrite::setPatienceMs(300);
    {
        // The lock is held only inside this block. Leaving the block lets the second press
        // through.
        LockHolder other;
        QVERIFY(other.holding());
        MmsRig::press(s, "TavXpButton2");
    }
    PageWrite::setPatienceMs(-1);
    QCOMPARE(rig.mmsCalls(QStringLiteral("SendMMS")).size(), 0);
    // The box shows PageWrite's busy text, not a send error.
    QCOMPARE(messages(rig), QStringList{PageWrite::busyText});
    QCOMPARE(Sql::rows(Db::DbConnection(), QStringLiteral("SELECT * FROM SendTrace"))->size(), 0);
    QCOMPARE(rig.shownPage(), frmMMSFinal::Name);
    QCOMPARE(s->MmsFilePath(), path);
    QCOMPARE(column(s, 0), (QStringList{"5321234567", "5051234567"}));
    QCOMPARE(s->form().txtMMSSubject->toPlainText(), QStringLiteral("Açıklama"));
    rig.prompt.clear();
    MmsRig::press(s, "TavXpButton2");
    QCOMPARE(rig.mmsCalls(QStringLiteral("SendMMS")).size(), 1);
    QCOMPARE(messages(rig), QStringList{Sent});
    QCOMPARE(Sql::rows(Db::DbConnection(), QStringLiteral("SELECT * FROM SendTrace"))->size(), 0);
    // After a real send, both SendTrace and SendToken are empty again.
    QCOMPARE(Sql::rows(Db::DbConnection(), QStringLiteral("SELECT * FROM SendToken"))->size(), 0);
}

void TestMmsFinal::screenLeftDuringSend_data()
{
    QTest::addColumn<bool>("duringTrace"); // else while the request is out
    QTest::addColumn<int>("requests");
    // With the lock held, the screen goes before the trace is written, so no request ever leaves.
    QTest::newRow("trace") << true << 0;
    // With a 500 ms delay, the request is already out when the screen goes at 100 ms, so exactly
    // one request is made.
    QTest::newRow("request") << false << 1;
}

// The screen is left (a page chosen from the menu) while "Gönder" waits for
// data.mdb to take the send's trace, or while the request is out: what follows
// needs nothing of the screen; a trace written for a send that never went is
// taken back, and a send's trace is settled.
void TestMmsFinal::screenLeftDuringSend()
{
    QFETCH(bool, duringTrace);
    QFETCH(int, requests);
    MmsRig rig;
    const QString path = m_dir.filePath(QStringLiteral("left.gif"));
    QVERIFY(writePicture(path, "GIF"));
    QPointer<frmMMSFinal> s = ready(rig, {QStringLiteral("5321234567")}, path);
    QVERIFY(s);
    s->form().Combo1->setCurrentIndex(0);
    std::optional<LockHolder> other;
    if (duringTrace) {
        other.emplace();
        QVERIFY(other->holding());
    } else {
        rig.sim.addSwitch({QStringLiteral("mms"), 1, QStringLiteral("delay"), QStringLiteral("500"), 200, 1});
    }
    bool left = false;
    // At 100 ms the move to frmBrowser runs inside the press's wait; `left` shows it ran before
    // the press returned.
    QTimer::singleShot(100, this, [&] {
        rig.nav.DetachForm();
        rig.nav.AttachForm(QStringLiteral("frmBrowser"));
        left = true;
        if (other)
            other->release(false); // the trace is written once the screen has gone
    });
    MmsRig::press(s, "TavXpButton2");
    QVERIFY(left);
    // The screen must really be destroyed, within a minute, once its send has settled.
    QTRY_VERIFY_WITH_TIMEOUT(!s, 60000);
    QCOMPARE(rig.mmsCalls(QStringLiteral("SendMMS")).size(), requests);
    // Either way, no trace or token row remains.
    QCOMPARE(Sql::rows(Db::DbConnection(), QStringLiteral("SELECT * FROM SendTrace"))->size(), 0);
    QCOMPARE(Sql::rows(Db::DbConnection(), QStringLiteral("SELECT * FROM SendToken"))->size(), 0);
}

void TestMmsFinal::scheduledDate()
{
    MmsRig rig;
    const QString path = m_dir.filePath(QStringLiteral("later.gif"));
    QVERIFY(writePicture(path, "GIF"));
    frmMMSFinal *s = ready(rig, {QStringLiteral("5321234567")}, path);
    const auto &ui = s->form();
    // Both pickers stay off until Check1 is ticked.
    QVERIFY(!ui.DTPicker1->isEnabled());
    QVERIFY(!ui.DTPicker2->isEnabled());
    ui.Check1->setChecked(true);
    QVERIFY(ui.DTPicker1->isEnabled());
    QVERIFY(ui.DTPicker2->isEnabled());
    ui.DTPicker1->setDate(QDate(2026, 7, 1));
    ui.DTPicker2->setTime(QTime(9, 5, 0));
    // Advancing the clock by ten minutes shows that sDate comes from the pickers, not from the
    // clock.
    rig.clock.advanceSecs(600);
    MmsRig::press(s, "TavXpButton2");
    const auto calls = rig.mmsCalls(QStringLiteral("SendMMS"));
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().parsed.value(QStringLiteral("sDate")).toString(), QStringLiteral("01.07.2026 09:05:00"));
}

void TestMmsFinal::activation_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("switchKind");
    QTest::addColumn<QString>("credit");
    QTest::addColumn<QStringList>("originators");
    QTest::addColumn<bool>("net");
    // The demo account has credit 150 and one originator, which is selected at index 0.
    QTest::newRow("demo") << "demo" << "demo123" << "" << "150" << QStringList{"DEMO"} << false;
    QTest::newRow("credit-without-originator") << "poor" << "poor123" << "" << "0" << QStringList{} << false;
    // Empty credit with no originator shows "0" and raises lblNet. "poor" also reads "0" but shows
    // no warning.
    QTest::newRow("empty-credit-no-originator") << "noorig" << "noorig123" << "" << "0" << QStringList{} << true;
    // Each switched reply leaves credit "0", no originator and lblNet shown, yet never a box.
    QTest::newRow("status-12") << "demo" << "demo123" << "status" << "0" << QStringList{} << true;
    QTest::newRow("status-10") << "demo" << "demo123" << "status" << "0" << QStringList{} << true;
    QTest::newRow("unreadable") << "demo" << "demo123" << "innerNotXml" << "0" << QStringList{} << true;
    QTest::newRow("failed") << "demo" << "demo123" << "noResult" << "0" << QStringList{} << true;
}

void TestMmsFinal::activation()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, switchKind);
    QFETCH(QString, credit);
    QFETCH(QStringList, originators);
    QFETCH(bool, net);
    MmsRig rig(user, password);
    if (!switchKind.isEmpty())
        rig.sim.addSwitch({QStringLiteral("mms"), 0, switchKind,
                           QString::fromLatin1(QTest::currentDataTag()).section(u'-', 1), 200, 1});
    frmMMSFinal *s = rig.fill({QStringLiteral("5321234567")});
    QVERIFY(s);
    // Filling the screen asks getUserInfo exactly once.
    QCOMPARE(rig.mmsCalls(QStringLiteral("getUserInfo")).size(), 1);
    QCOMPARE(text(s, "Text1"), credit);
    QStringList items;
    for (int i = 0; i < s->form().Combo1->count(); ++i)
        items << s->form().Combo1->itemText(i);
    QCOMPARE(items, originators);
    // With no originators, Combo1 has no current item (-1).
    QCOMPARE(s->form().Combo1->currentIndex(), originators.isEmpty() ? -1 : 0);
    QCOMPARE(s->form().lblNet->isVisible(), net);
    QVERIFY(messages(rig).isEmpty()); // never a box
}

void TestMmsFinal::lockedAtAttach()
{
    MmsRig rig(QStringLiteral("locked"), QStringLiteral("locked123"));
    QPointer<frmMMSFinal> s = frmMMSFinal::attachNew(rig.ctx);
    // A locked account gets no screen: attachNew returns null, and the browser shows the web page
    // for a new MMS without any box.
    QVERIFY(!s);
    QCOMPARE(rig.shownPage(), QStringLiteral("frmBrowser"));
    QVERIFY(rig.pages.frmBrowser.StrUrl.contains(QStringLiteral("/webtextoria/MMS/yeniMMS.asp")));
    QVERIFY(rig.prompt.shown.isEmpty());
}

void TestMmsFinal::previewCloseRefills()
{
    MmsRig rig;
    SimMms *mms = rig.sim.service<SimMms>();
    const QString path = m_dir.filePath(QStringLiteral("refill.gif"));
    QVERIFY(writePicture(path, "GIF"));
    frmMMSFinal *s = ready(rig, {QStringLiteral("5321234567")}, path);
    // The account changes only after the first fetch, so the preview's refetch shows credit 77 and
    // the originators BIR and IKI.
    mms->setAccount({QStringLiteral("demo"), QStringLiteral("DEMO01"), QStringLiteral("demo123"), QStringLiteral("77"),
                     {QStringLiteral("BIR"), QStringLiteral("IKI")}});
    QList<int> fetchedWhileOpen; // getUserInfo calls made before the preview closed
    s->setPreviewRunner([&](QWidget *, const QString &, const QString &) {
        // Records how many getUserInfo calls had been made at the moment the preview opened.
        fetchedWhileOpen << int(rig.mmsCalls(QStringLiteral("getUserInfo")).size());
    });
    MmsRig::press(s, "TavXpButton4");
    // Closing the preview fetches once.
    QCOMPARE(rig.mmsCalls(QStringLiteral("getUserInfo")).size(), 1);
    QCOMPARE(text(s, "Text1"), QStringLiteral("77"));
    QCOMPARE(s->form().Combo1->count(), 2);
    s->form().Combo1->setCurrentIndex(1);
    MmsRig::press(s, "TavXpButton4");
    // Each preview opens before its own fetch. The first sees 0 calls and the second sees 1, a
    // call made only after the first close.
    QCOMPARE(fetchedWhileOpen, (QList<int>{0, 1}));
    QCOMPARE(s->form().Combo1->count(), 2); // refilled, not appended to
    // The refill resets the choice to the first originator, undoing the earlier index 1.
    QCOMPARE(s->form().Combo1->currentIndex(), 0);
    // The screen's own boxes and the file dialog fetch nothing.
    rig.sim.clearLog();
    const QString broken = m_dir.filePath(QStringLiteral("broken.jpg"));
    QVERIFY(writeFile(broken, "no picture"));
    choose(rig, s, broken); // the error box
    MmsRig::press(s, "TavXpButton2"); // "Önce Bir Dosya Seçiniz"
    MmsRig::press(s, "TavXpButton4"); // "Önce Dosya Seçmelisiniz"
    // Three message boxes: the file error, then the two "choose first" boxes, because the error
    // cleared the file. The dialog entry is not counted.
    QCOMPARE(messages(rig).size(), 3);
    QCOMPARE(rig.mmsCalls(QStringLiteral("getUserInfo")).size(), 0);
}

void TestMmsFinal::warningStays()
{
    MmsRig rig;
    // As in the "status-12" row of activation, this reply leaves lblNet shown after the fill.
    rig.sim.addSwitch({QStringLiteral("mms"), 0, QStringLiteral("status"), QStringLiteral("12"), 200, 1});
    const QString path = m_dir.filePath(QStringLiteral("stays.gif"));
    QVERIFY(writePicture(path, "GIF"));
    frmMMSFinal *s = ready(rig, {QStringLiteral("5321234567")}, path);
    QVERIFY(s->form().lblNet->isVisible());
    s->setPreviewRunner([](QWidget *, const QString &, const QString &) {});
    MmsRig::press(s, "TavXpButton4"); // a successful getUserInfo
    QCOMPARE(s->form().Combo1->count(), 1);
    // A later good fetch fills the originators but does not hide the warning.
    QVERIFY(s->form().lblNet->isVisible());
}

void TestMmsFinal::clicksDuringFillDropped()
{
    MmsRig rig;
    // A plain button in the host window, outside the screen; its clicks are counted.
    auto *navButton = new QPushButton(QStringLiteral("nav"), &rig.host);
    navButton->setGeometry(500, 0, 90, 20);
    navButton->show();
    int navClicks = 0;
    connect(navButton, &QPushButton::clicked, this, [&] { ++navClicks; });
    QPointer<frmMMSFinal> s = frmMMSFinal::attachNew(rig.ctx);
    QVERIFY(s);
    const QString path = m_dir.filePath(QStringLiteral("fill.gif"));
    QVERIFY(writePicture(path, "GIF"));
    choose(rig, s, path);
    // Raised above the screen, so a click at its place reaches it rather than the screen.
    navButton->raise();
    rig.prompt.clear();
    rig.sim.clearLog();

    s->setYieldInterval(0); // every number lets the event loop run
    s->beginFill(frmMMSFinal::Contacts, 40);
    bool clicked = false;
    // The clicks run once the fill yields to the event loop, aimed through the window at "Gönder"
    // and at the nav button.
    QTimer::singleShot(0, s, [&] {
        MmsRig::clickThroughWindow(s->form().TavXpButton2);
        MmsRig::clickThroughWindow(navButton);
        clicked = true;
    });
    // The loop stops early if the screen is destroyed.
    for (int i = 0; i < 40 && s; ++i) {
        QVERIFY(s->addNumber(QStringLiteral("53212345%1").arg(i, 2, 10, QLatin1Char('0'))));
        // Halfway through, the fill waits until the clicks have been delivered, so they land while
        // the fill is still running.
        if (i == 20)
            QTRY_VERIFY(clicked);
    }
    s->endFill(QStringLiteral("d"));
    QCoreApplication::processEvents();
    QVERIFY(clicked);
    // Both clicks were dropped: no nav click, no box, no SendMMS, and all 40 rows kept.
    QCOMPARE(navClicks, 0);
    QVERIFY(messages(rig).isEmpty());
    QCOMPARE(rig.mmsCalls(QStringLiteral("SendMMS")).size(), 0);
    QCOMPARE(s->sendList().size(), 40);
    // Afterwards the window takes input again.
    MmsRig::clickThroughWindow(navButton);
    // Polled, since the click reaches the button through the event loop.
    QTRY_COMPARE(navClicks, 1);
}

void TestMmsFinal::cancelLeaves()
{
    MmsRig rig;
    // The URL is cleared first, so the check after cancel shows that cancelling sets none.
    rig.pages.frmBrowser.StrUrl.clear();
    frmMMSFinal *s = rig.fill({QStringLiteral("5321234567")});
    MmsRig::press(s, "TavXpButton1");
    QVERIFY(rig.state.CancelRequested);
    QCOMPARE(rig.shownPage(), QStringLiteral("frmBrowser"));
    QVERIFY(rig.pages.frmBrowser.StrUrl.isEmpty());
}

// Pictures to look at when TEXTORIA_SHOTS names a folder: the screen with 50
// rows, a picture, the credit and two originators.
void TestMmsFinal::numberColumnShowsWholeNumber_data()
{
    QTest::addColumn<int>("points");
    for (int points : {7, 9, 14})
        QTest::addRow("%dpt", points) << points;
}

void TestMmsFinal::numberColumnShowsWholeNumber()
{
    QFETCH(int, points);
    // Sets the application font size for this row; the grid must follow it and still show the
    // whole number.
    const AppFontSize size(points);
    MmsRig rig;
    frmMMSFinal *s = rig.fill({QStringLiteral("5321234567"), QStringLiteral("5051112233")}, QStringLiteral("Kampanya"));
    QVERIFY(s);
    QCOMPARE(s->form().DataGrid1->font().pointSize(), points);
    QVERIFY(numberColumnShows(s->form().DataGrid1, 0, 1300 / 15, QStringLiteral("5321234567")));
    QCOMPARE(s->form().DataGrid1->columnWidth(1), 700 / 15);
}

void TestMmsFinal::screenshots()
{
    MmsRig rig;
    rig.sim.service<SimMms>()->setAccount({QStringLiteral("demo"), QStringLiteral("DEMO01"), QStringLiteral("demo123"),
                                           QStringLiteral("1250"), {QStringLiteral("DEMO"), QStringLiteral("KAMPANYA")}});
    QStringList numbers;
    for (int i = 0; i < 50; ++i)
        numbers << (i % 4 == 3 ? QStringLiteral("50512345%1") : QStringLiteral("53212345%1")).arg(i, 2, 10, QLatin1Char('0'));
    frmMMSFinal *s = rig.fill(numbers, QStringLiteral("Bahar kampanyamız başladı: tüm ürünlerde %20 indirim!"));
    QImage picture(300, 300, QImage::Format_RGB32);
    picture.fill(QColor(0x33, 0x99, 0xcc));
    const QString path = m_dir.filePath(QStringLiteral("shot.jpg"));
    QVERIFY(picture.save(path, "JPG"));
    choose(rig, s, path);
    QCOMPARE(s->form().Text2->text(), QStringLiteral("38"));
    QCOMPARE(s->form().Text3->text(), QStringLiteral("76"));
    QCOMPARE(s->form().Text1->text(), QStringLiteral("1250"));
    const QString dir = qEnvironmentVariable("TEXTORIA_SHOTS");
    if (!dir.isEmpty()) {
        // Pictures are saved only when TEXTORIA_SHOTS names a folder. The second picture shows the
        // screen after a cancelled dialog has cleared the file.
        QVERIFY(s->grab().save(dir + QStringLiteral("/mms-final.png")));
        choose(rig, s, QString());
        QVERIFY(s->grab().save(dir + QStringLiteral("/mms-final-nofile.png")));
    }
}

// Builds the application object and runs each private slot of TestMmsFinal in declaration order.
QTEST_MAIN(TestMmsFinal)
#include "tst_mmsfinal.moc"

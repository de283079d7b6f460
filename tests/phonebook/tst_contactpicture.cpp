// A contact's picture as the user chooses it in the editor and as the phone
// book's panel shows it: camera photos are read at the size they are shown,
// what cannot be read is said in our words naming the file, a path that names a
// pipe or a folder never holds the window up, and the panel does not read a
// picture again at every change of row.
#include "controls/tavxpbutton.h"
#include "core/db/sqlutil.h"
#include "phonebook/frmteldef.h"
#include "phonebook/frmteldefkisi.h"
#include "phonebooktest.h"
#include "support/contactseed.h"
#include "support/fifoguard.h"
#include "ui/contactlistmodel.h"
#include "ui/picturecache.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QTest>

namespace {

// A photo-like picture: a few coloured blocks (small as a JPEG, however large).
bool writePicture(const QString &path, int width, int height, const char *format = "JPG",
                  QImage::Format pixels = QImage::Format_RGB888)
{
    QImage image(width, height, pixels);
    image.fill(QColor(40, 90, 160));
    QPainter p(&image);
    p.fillRect(QRect(0, 0, width / 2, height / 3), QColor(220, 180, 40));
    p.fillRect(QRect(width / 3, height / 2, width / 2, height / 3), QColor(30, 150, 60));
    p.end();
    return image.save(path, format);
}

// A JPEG whose header claims `width` × `height` and holds no picture: enough for
// a reader that looks at the size first.
QByteArray jpegHeaderOnly(int width, int height)
{
    QByteArray b = QByteArray::fromHex("FFD8FFC0000B08");
    b += char(height >> 8);
    b += char(height & 0xFF);
    b += char(width >> 8);
    b += char(width & 0xFF);
    b += QByteArray::fromHex("01011100FFDA000801010000" "3F00") + QByteArray(64, '\x55') + QByteArray::fromHex("FFD9");
    return b;
}

// A PNG whose header claims `width` × `height` (RGB with alpha, `bits` a
// channel) and holds no picture: its header, then an empty data chunk (where a
// reader stops looking).
QByteArray pngHeaderOnly(int width, int height, int bits)
{
    const auto be = [](QByteArray &b, quint32 v) {
        for (int i = 3; i >= 0; --i)
            b += char((v >> (8 * i)) & 0xFF);
    };
    QByteArray b = QByteArray::fromHex("89504E470D0A1A0A");
    const auto chunk = [&](const QByteArray &typeAndData) {
        be(b, quint32(typeAndData.size() - 4));
        b += typeAndData;
        quint32 crc = 0xFFFFFFFF;
        for (char c : typeAndData) {
            crc ^= uchar(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
        }
        be(b, ~crc);
    };
    QByteArray header("IHDR");
    be(header, quint32(width));
    be(header, quint32(height));
    header += char(bits);
    chunk(header + QByteArray::fromHex("06000000"));
    chunk("IDAT");
    chunk("IEND");
    return b;
}

// The same for a Windows bitmap (24 bits, not compressed), cut after its header.
QByteArray bmpHeaderOnly(int width, int height)
{
    const auto le = [](QByteArray &b, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b += char((v >> (8 * i)) & 0xFF);
    };
    QByteArray b("BM");
    le(b, 54 + quint32(width) * 3 * quint32(height), 4);
    le(b, 0, 4);
    le(b, 54, 4);
    le(b, 40, 4);
    le(b, quint32(width), 4);
    le(b, quint32(height), 4);
    le(b, 1, 2);
    le(b, 24, 2);
    for (int i = 0; i < 6; ++i)
        le(b, 0, 4);
    return b + QByteArray(300, '\x7f');
}

} // namespace

class TestContactPicture : public PhonebookTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void editorChoice_data();
    void editorChoice();
    void cameraPhotoInEditor_data();
    void cameraPhotoInEditor();
    void palettePictureKeepsColours_data();
    void palettePictureKeepsColours();
    void panelReadsOncePerFile();

private:
    QLabel *label(QObject *w, const char *name) { return w->findChild<QLabel *>(QString::fromLatin1(name)); }
    QStringList messages() const
    {
        QStringList out;
        for (const ScriptedPrompt::Shown &s : m_app.prompt.shown) {
            if (s.kind == u"message")
                out << s.text;
        }
        return out;
    }
    QTemporaryDir m_files;
    qint64 m_ali = 0;
    qint64 m_ayse = 0;
};

void TestContactPicture::init()
{
    QVERIFY(setUpContext());
    m_ali = ContactSeed::contact(m_db->db(), {{"GsmNo", "5321111111"}, {"Ad", "Ali"}});
    m_ayse = ContactSeed::contact(m_db->db(), {{"GsmNo", "5322222222"}, {"Ad", "Ayşe"}});
}

void TestContactPicture::cleanup()
{
    tearDownContext();
}

void TestContactPicture::editorChoice_data()
{
    QTest::addColumn<QString>("make");  // jpg:WxH, png:WxH, header:WxH, bmp:WxH, pngheader8:WxH, pngheader16:WxH, greypng:WxH, text, fifo, folder, missing
    QTest::addColumn<QString>("words"); // in the message; empty: the picture is shown
    QTest::newRow("small-jpeg") << "jpg:300x200" << "";
    // Past Qt's bound for one decoded picture (about 5,800 × 5,800), which
    // refused it before it was read at its shown size.
    QTest::newRow("jpeg-6000x6000") << "jpg:6000x6000" << "";
    QTest::newRow("png") << "png:400x300" << "";
    // A camera's photo saved as PNG (under a .jpg name): Qt's PNG reader
    // decodes it whole before it scales, a grey one past Qt's own bound.
    QTest::newRow("png-8000x6000") << "png:8000x6000" << "";
    QTest::newRow("grey-png-8000x6000") << "greypng:8000x6000" << "";
    QTest::newRow("png-16-bits-8000x6000") << "pngheader16:8000x6000" << "gösterilemeyecek kadar büyük";
    // Formats decoded whole first, past our bound: refused by their header as
    // too large to show.
    QTest::newRow("bmp-too-large-to-decode-whole") << "bmp:9000x8000" << "gösterilemeyecek kadar büyük";
    QTest::newRow("png-too-large-to-decode-whole") << "pngheader8:9000x8000" << "gösterilemeyecek kadar büyük";
    QTest::newRow("over-110-megapixels") << "header:12000x10000" << "En çok 110 milyon piksellik";
    QTest::newRow("text-named-jpg") << "text" << "bir resim olarak okunamadı";
    // A header that reads, without the tables to decode the picture.
    QTest::newRow("jpeg-without-tables") << "header:300x200" << "dosya bozuk ya da eksik";
    QTest::newRow("pipe") << "fifo" << "adlandırılmış bir boru";
    QTest::newRow("folder") << "folder" << "bir klasör";
    QTest::newRow("missing") << "missing" << "bulunamadı";
}

void TestContactPicture::editorChoice()
{
    QFETCH(QString, make);
    QFETCH(QString, words);
    const QString path = m_files.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".jpg"));
    std::unique_ptr<FifoGuard> pipe;
    const QString kind = make.section(u':', 0, 0);
    const QStringList size = make.section(u':', 1).split(u'x');
    if (kind == u"jpg" || kind == u"png" || kind == u"greypng") {
        QVERIFY(writePicture(path, size.value(0).toInt(), size.value(1).toInt(), kind == u"jpg" ? "JPG" : "PNG",
                             kind == u"greypng" ? QImage::Format_Grayscale8 : QImage::Format_RGB888));
    } else if (kind == u"header" || kind == u"bmp" || kind.startsWith(u"pngheader") || kind == u"text") {
        const int w = size.value(0).toInt();
        const int h = size.value(1).toInt();
        QByteArray bytes = kind == u"text"        ? QByteArray("bu bir resim değil\n")
                           : kind == u"bmp"       ? bmpHeaderOnly(w, h)
                           : kind.startsWith(u"pngheader") ? pngHeaderOnly(w, h, kind.mid(9).toInt())
                                                  : jpegHeaderOnly(w, h);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    } else if (kind == u"fifo") {
        pipe = std::make_unique<FifoGuard>(path);
        QVERIFY(pipe->made());
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkpath(path));
    }

    frmTelDefKisi editor(m_app.ctx, m_ali);
    QLabel *box = label(&editor, "Image2");
    const QPixmap before = box->pixmap();
    m_app.prompt.queuePath(path);
    emit editor.findChild<TavXpButton *>(QStringLiteral("TavXpButton3"))->Click();
    if (pipe)
        QVERIFY2(!pipe->fired(), "the editor waited on the pipe");
    if (words.isEmpty()) {
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(u'\n')));
        const QPixmap shown = box->pixmap();
        // Read at the box's size (every picture here is larger).
        QCOMPARE(shown.size(), box->size() * box->devicePixelRatioF());
        QVERIFY(shown.toImage() != before.toImage());
        return;
    }
    QCOMPARE(messages().size(), 1);
    QVERIFY2(messages().first().contains(words), qPrintable(messages().first()));
    QVERIFY2(messages().first().contains(u'"' + path + u'"'), qPrintable(messages().first()));
    QCOMPARE(box->pixmap().toImage(), before.toImage()); // what it showed stays
}

// A camera's 48-megapixel photo (8000 × 6000) in the contact editor, in a process
// of its own so its memory is its own: shown, at the box's size, for far less
// memory than the decoded photo (183 MB) would take; a true-colour PNG of the
// same size as well.
void TestContactPicture::cameraPhotoInEditor_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("jpeg") << "kamera.jpg" << QByteArray("JPG");
    QTest::newRow("true-colour-png") << "ekran.png" << QByteArray("PNG");
}

void TestContactPicture::cameraPhotoInEditor()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    const QString photo = m_files.filePath(name);
    QVERIFY(writePicture(photo, 8000, 6000, format.constData()));
    QProcess child;
    child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/editorpicture"), {photo});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    QVERIFY2(child.waitForFinished(60000), "the editor did not show the photo within a minute");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QStringList line = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(u'\t');
    QCOMPARE(line.size(), 3);
    QCOMPARE(line.at(0), QStringLiteral("shown 160x150")); // the editor's picture box
    const qint64 riseKiB = line.at(1).toLongLong();
    QVERIFY2(riseKiB < 100 * 1024, qPrintable(line.join(u' ')));
}

// A one-bit palette PNG (what ImageMagick writes for a picture of one or two
// colours) read at the editor box's size shows its own colours, never black
// and white; a large one (8000 × 6000) as well.
void TestContactPicture::palettePictureKeepsColours_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRgb>("left");  // the colour of the picture's left half
    QTest::addColumn<QRgb>("right"); // of its right half
    const QRgb green = qRgb(0, 128, 0);
    QTest::newRow("green-1000x1000") << QSize(1000, 1000) << green << green;
    QTest::newRow("green-8000x6000") << QSize(8000, 6000) << green << green;
    QTest::newRow("green-and-orange-1000x1000") << QSize(1000, 1000) << green << qRgb(250, 140, 20);
}

void TestContactPicture::palettePictureKeepsColours()
{
    QFETCH(QSize, size);
    QFETCH(QRgb, left);
    QFETCH(QRgb, right);
    QImage mono(size, QImage::Format_Mono);
    mono.setColorTable({left, right});
    mono.fill(0);
    for (int y = 0; y < size.height(); ++y)
        for (int x = size.width() / 2; x < size.width(); ++x)
            mono.setPixel(x, y, 1);
    const QString path = m_files.filePath(QStringLiteral("palet.png"));
    QVERIFY(mono.save(path, "PNG"));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray header = written.read(26);
    QCOMPARE(int(header.at(24)), 1); // one bit a pixel
    QCOMPARE(int(header.at(25)), 3); // a palette

    frmTelDefKisi editor(m_app.ctx, m_ali);
    QLabel *box = label(&editor, "Image2");
    m_app.prompt.queuePath(path);
    emit editor.findChild<TavXpButton *>(QStringLiteral("TavXpButton3"))->Click();
    QVERIFY2(messages().isEmpty(), qPrintable(messages().join(u'\n')));
    const QImage shown = box->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), box->size() * box->devicePixelRatioF());
    // Every pixel its half's colour, but for the column or two where the
    // halves meet and are blended.
    const int middle = shown.width() / 2;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (left != right && std::abs(x - middle) <= 2)
                continue;
            const QRgb want = x < middle ? left : right;
            const QRgb got = shown.pixel(x, y);
            if (std::abs(qRed(got) - qRed(want)) > 2 || std::abs(qGreen(got) - qGreen(want)) > 2
                || std::abs(qBlue(got) - qBlue(want)) > 2)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, not %4")
                                     .arg(x).arg(y).arg(QColor(got).name(), QColor(want).name())));
        }
    }
}

// The panel beside the list: a stored picture path that names a pipe shows the
// placeholder at once; going back and forth between two contacts reads each
// picture once, and a picture changed on disk is read again.
void TestContactPicture::panelReadsOncePerFile()
{
    const QString pictures = QDir(m_db->folder()).filePath(QStringLiteral("pictures"));
    QVERIFY(QDir().mkpath(pictures));
    QVERIFY(writePicture(QDir(pictures).filePath(QStringLiteral("nopicture.jpg")), 64, 64));
    const QString photo = m_files.filePath(QStringLiteral("ayse.jpg"));
    QVERIFY(writePicture(photo, 2000, 1500));
    FifoGuard pipe(m_files.filePath(QStringLiteral("ali.jpg")));
    QVERIFY(pipe.made());
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("UPDATE TelDef SET resim=? WHERE id=?"),
                      {m_files.filePath(QStringLiteral("ali.jpg")), m_ali}));
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("UPDATE TelDef SET resim=? WHERE id=?"), {photo, m_ayse}));

    frmTelDef *page = makePage();
    QLabel *panel = label(page, "Image1");
    const auto showRow = [page](qint64 id) { page->setCurrentContactRow(page->contacts()->rowOfId(id)); };
    showRow(m_ali);
    QVERIFY2(!pipe.fired(), "the panel waited on the pipe");
    const QImage placeholder = panel->pixmap().toImage();
    QVERIFY(!placeholder.isNull());
    showRow(m_ayse);
    const QImage ayse = panel->pixmap().toImage();
    QVERIFY(!ayse.isNull());
    QVERIFY(ayse != placeholder);
    QCOMPARE(ayse.size(), panel->size() * panel->devicePixelRatioF());
    PictureCache *cache = PictureCache::of(panel);
    const int reads = cache->reads();
    for (int i = 0; i < 5; ++i) {
        showRow(m_ali);
        QCOMPARE(panel->pixmap().toImage(), placeholder);
        showRow(m_ayse);
        QCOMPARE(panel->pixmap().toImage(), ayse);
    }
    QCOMPARE(cache->reads(), reads);
    QVERIFY(!pipe.fired());
    QVERIFY(m_app.prompt.shown.isEmpty());

    // The same path, another picture: read again.
    QVERIFY(writePicture(photo, 1800, 1200, "PNG"));
    QFile changed(photo);
    QVERIFY(changed.open(QIODevice::ReadWrite));
    QVERIFY(changed.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    changed.close();
    showRow(m_ali);
    showRow(m_ayse);
    QCOMPARE(cache->reads(), reads + 1);
}

QTEST_MAIN(TestContactPicture)
#include "tst_contactpicture.moc"

// Message and input boxes opened from inside a modal dialog, on a real X server:
// each must stand over the dialog, painted (a box owned by a window the dialog
// blocks came up as a black rectangle), and answer keys.
#include "ui/qtprompt.h"
#include "support/signwaits.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

class TestQtPrompt : public QObject
{
    Q_OBJECT
private slots:
    void boxFromModalDialogIsPainted_data();
    void boxFromModalDialogIsPainted();
    void fileChoiceGivesTheKeysBack_data();
    void fileChoiceGivesTheKeysBack();
};

namespace {
// The share of the box's screen area that is not black, as the X server shows it.
double paintedShare(QWidget *box)
{
    const QRect frame = box->frameGeometry();
    const QImage shot = box->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    if (shot.isNull())
        return 0.0;
    qint64 lit = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (qGray(shot.pixel(x, y)) > 40)
                ++lit;
        }
    }
    return double(lit) / (qint64(shot.width()) * shot.height());
}
} // namespace

void TestQtPrompt::boxFromModalDialogIsPainted_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("question") << "question";
    QTest::newRow("information") << "information";
    QTest::newRow("input") << "input";
}

void TestQtPrompt::boxFromModalDialogIsPainted()
{
    QFETCH(QString, kind);
    QMainWindow main;
    main.setCentralWidget(new QLabel(QStringLiteral("Ana pencere")));
    main.resize(700, 500);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QtPrompt prompt(&main);

    QDialog dialog(&main);
    dialog.setWindowTitle(QStringLiteral("Sorgula - Grafik"));
    dialog.resize(500, 350);

    bool seen = false;
    double painted = 0.0;
    QWidget *owner = nullptr;
    Prompt::Answer answer = Prompt::Answer::Ok;
    QString typed = QStringLiteral("unchanged");
    const auto look = [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box || box == &dialog)
            return;
        seen = true;
        owner = box->parentWidget();
        QTest::qWaitForWindowExposed(box);
        // The server shows what was drawn when it gets to it: waited for, up
        // to a generous bound (a box never painted stays black).
        QDeadlineTimer bound(TextoriaTest::SignWaitMs);
        while ((painted = paintedShare(box)) <= 0.5 && !bound.hasExpired())
            QTest::qWait(50);
        QTest::keyClick(box, Qt::Key_Escape);
    };
    QTimer::singleShot(0, &dialog, [&] {
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTimer::singleShot(100, look);
        if (kind == QLatin1String("question"))
            answer = prompt.message(QStringLiteral("Seçili Kayıtları Silmek İstediğinizden Emin misiniz?"),
                                    QStringLiteral("Uyarı"), Prompt::Icon::Question, Prompt::Buttons::YesNo);
        else if (kind == QLatin1String("information"))
            answer = prompt.message(QStringLiteral("Lütfen bir değer giriniz"), QStringLiteral("Uyarı"),
                                    Prompt::Icon::Information, Prompt::Buttons::Ok);
        else
            typed = prompt.inputText(QStringLiteral("Parametre adı :"), QStringLiteral("Textoria"), QStringLiteral("x"),
                                     false);
        dialog.accept();
    });
    dialog.exec();

    QVERIFY2(seen, "no box came up over the dialog");
    QCOMPARE(owner, &dialog);
    QVERIFY2(painted > 0.5, qPrintable(QStringLiteral("only %1 of the box is painted").arg(painted)));
    if (kind == QLatin1String("question"))
        QCOMPARE(answer, Prompt::Answer::No); // Escape answers "Hayır"
    else if (kind == QLatin1String("input"))
        QCOMPARE(typed, QString());
}

void TestQtPrompt::fileChoiceGivesTheKeysBack_data()
{
    QTest::addColumn<QString>("kind");   // open, save, folder
    QTest::addColumn<bool>("chosen");    // a path chosen, or the dialog cancelled
    QTest::addColumn<QString>("elsewhere"); // where the activation went while the dialog was up
    for (const char *kind : {"open", "save", "folder"})
        for (const bool chosen : {true, false}) {
            const QByteArray name = QByteArray(kind) + (chosen ? " chosen" : " cancelled");
            QTest::newRow(name + ", activation lost") << kind << chosen << "nowhere";
            QTest::newRow(name + ", another window active") << kind << chosen << "other";
            QTest::newRow(name + ", as usual") << kind << chosen << "dialog";
        }
}

// The window manager may hand the activation to the file dialog's owner while
// the dialog is still modal; Qt refuses it and no other comes: once the dialog
// is gone the owner must be active again, so that the keys the user types
// reach it. A window the user went to meanwhile keeps the activation.
void TestQtPrompt::fileChoiceGivesTheKeysBack()
{
    QFETCH(QString, kind);
    QFETCH(bool, chosen);
    QFETCH(QString, elsewhere);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("kişiler.csv"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QMainWindow main;
    auto *field = new QLineEdit;
    main.setCentralWidget(field);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.activateWindow(); // as the window manager does (this X server runs none)
    QVERIFY(QTest::qWaitForWindowActive(&main));
    field->setFocus();
    QWidget other;
    other.setWindowTitle(QStringLiteral("Başka pencere"));

    QtPrompt prompt;
    bool seen = false;
    // Looks for the dialog until it is up (the static calls build it first).
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &main, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || seen)
            return;
        seen = true;
        poll.stop();
        if (elsewhere == QLatin1String("nowhere")) {
            QApplication::setActiveWindow(nullptr);
        } else if (elsewhere == QLatin1String("other")) {
            other.show();
            QApplication::setActiveWindow(&other);
        }
        if (!chosen) {
            dialog->reject();
            return;
        }
        // Typed whole into the name field, as a user may (the dialog's list of
        // the folder fills later). A new name to save to: an existing one would ask first.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (name)
            name->setText(kind == QLatin1String("folder") ? dir.path()
                          : kind == QLatin1String("save") ? dir.filePath(QStringLiteral("yeni liste.csv"))
                                                          : file);
        static_cast<QDialog *>(dialog)->accept(); // as "Aç" / "Kaydet" / "Seç" does
    });
    poll.start();
    QString answer;
    if (kind == QLatin1String("open"))
        answer = prompt.openFileName(QStringLiteral("Excel Dosyası"), dir.path(), QStringLiteral("Metin (*.csv)"));
    else if (kind == QLatin1String("save"))
        answer = prompt.saveFileName(QStringLiteral("Kaydet"), file, QStringLiteral("Metin (*.csv)"));
    else
        answer = prompt.existingFolder(QStringLiteral("Klasör Seç"), dir.path());
    QVERIFY2(seen, "no file dialog came up");
    QCOMPARE(answer.isEmpty(), !chosen);

    QWidget *const expected = elsewhere == QLatin1String("other") ? &other : &main;
    QTRY_COMPARE(QApplication::activeWindow(), expected);
    if (expected == &main) {
        // The keys the user types go to the field that had them.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("kisi"));
        QCOMPARE(field->text(), QStringLiteral("kisi"));
    }
}

QTEST_MAIN(TestQtPrompt)
#include "tst_qtprompt.moc"

// Message and input boxes opened from inside a modal dialog, on a real X server:
// each must stand over the dialog, painted (a box owned by a window the dialog
// blocks came up as a black rectangle), and answer keys.
#include "ui/qtprompt.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

class TestQtPrompt : public QObject
{
    Q_OBJECT
private slots:
    void boxFromModalDialogIsPainted_data();
    void boxFromModalDialogIsPainted();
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
        QTest::qWait(200); // let the server show what was drawn
        painted = paintedShare(box);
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

QTEST_MAIN(TestQtPrompt)
#include "tst_qtprompt.moc"

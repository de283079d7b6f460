/*
 * Checks, row by row, that once installQtTurkish has run on the application,
 * QCoreApplication::translate turns some of Qt's own English source texts, each under its Qt class
 * context, into the expected Turkish.
 */
#include "core/platform/qttranslation.h"

#include <QCoreApplication>
#include <QTest>

// Qt's own texts (file dialogs, edit menus, standard buttons, its error texts)
// speak Turkish once the programs' start has installed Qt's translation.
class TestQtTranslation : public QObject
{
    Q_OBJECT

private slots:
    void qtTextsSpeakTurkish_data();
    void qtTextsSpeakTurkish();
};

void TestQtTranslation::qtTextsSpeakTurkish_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("turkish");
    QTest::newRow("file-dialog-look-in") << "QFileDialog" << "Look in:" << "Arama konumu:";
    QTest::newRow("file-dialog-file-name") << "QFileDialog" << "File &name:" << "Dosya a&dı:";
    QTest::newRow("edit-menu-undo") << "QLineEdit" << "&Undo" << "&Geri al";
    QTest::newRow("standard-button-cancel") << "QPlatformTheme" << "Cancel" << "İptal";
    QTest::newRow("file-error") << "QIODevice" << "No such file or directory" << "Böyle bir dosya ya da dizin yok";
}

void TestQtTranslation::qtTextsSpeakTurkish()
{
    QFETCH(QString, context);
    QFETCH(QString, english);
    QFETCH(QString, turkish);
    // A function-local static is set up once, so the first data row installs the translation and
    // every later row reuses that result.
    static const bool installed = installQtTurkish(*QCoreApplication::instance());
    QVERIFY(installed);
    // Looks the English text up under its class context; with no matching translation it comes
    // back unchanged, so the comparison fails.
    const QString got = QCoreApplication::translate(context.toUtf8().constData(), english.toUtf8().constData());
    QCOMPARE(got, turkish);
}

QTEST_GUILESS_MAIN(TestQtTranslation)
#include "tst_qttranslation.moc"

#include "core/text/turkishtext.h"

#include <QtTest>

class TestTurkishText : public QObject
{
    Q_OBJECT

private slots:
    void fold_data();
    void fold();
};

void TestTurkishText::fold_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("dotted-capital") << "İsmail" << "ismail" << true;
    QTest::newRow("dotless-capital") << "BILGI" << "bilgi" << true;
    QTest::newRow("dotless-small") << "ılık" << "ILIK" << true;
    QTest::newRow("id") << "ID" << "id" << true;
    QTest::newRow("other-letters") << "ŞÇĞÜÖ" << "şçğüö" << true;
    QTest::newRow("different") << "Ad" << "Soyad" << false;
    QTest::newRow("s-cedilla-is-not-s") << "Şehir" << "Sehir" << false;
}

void TestTurkishText::fold()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(TurkishText::fold(a) == TurkishText::fold(b), same);
}

QTEST_GUILESS_MAIN(TestTurkishText)
#include "tst_turkishtext.moc"

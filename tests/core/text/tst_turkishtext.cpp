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
    // The four letters are one, in every pairing and whatever the case of the rest.
    const QStringList is{QStringLiteral("I"), QStringLiteral("ı"), QStringLiteral("İ"), QStringLiteral("i")};
    const QStringList names{QStringLiteral("I"), QStringLiteral("dotless"), QStringLiteral("dotted"), QStringLiteral("i")};
    for (int a = 0; a < is.size(); ++a) {
        for (int b = 0; b < is.size(); ++b)
            QTest::newRow(qPrintable(names[a] + QLatin1Char('-') + names[b]))
                << QStringLiteral("B%1LG%1").arg(is[a]) << QStringLiteral("b%1lg%1").arg(is[b]) << true;
    }
    // İ typed as I and a combining dot above, and ş as s and a cedilla.
    QTest::newRow("decomposed-dotted-capital") << QStringLiteral("I\u0307zmir") << "izmir" << true;
    QTest::newRow("decomposed-s-cedilla") << QStringLiteral("S\u0327ehir") << "şehir" << true;
    // Only the dot of İ goes: a dot above another letter stays a different letter.
    QTest::newRow("dot-above-z-stays") << QStringLiteral("z\u0307") << "z" << false;
    QTest::newRow("i-with-other-accent") << "î" << "i" << false;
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

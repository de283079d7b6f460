#include "core/text/turkishtext.h"
#include "support/seededrun.h"

#include <QtTest>

class TestTurkishText : public QObject
{
    Q_OBJECT

private slots:
    void fold_data();
    void fold();
    // The database's tr_fold folds UTF-8 as fold() does, letter by letter where it can.
    void foldUtf8_data();
    void foldUtf8();
    void foldUtf8Generated();
    // A search's prefix condition (SQL's tr_prefix) answers as the whole fold does.
    void startsWithFoldedGenerated();
    // The database's collation TR orders UTF-8 as compare() orders the texts.
    void compareUtf8Generated();
};

namespace {

// A text drawn from every kind of piece a column may hold: ASCII, the Turkish
// letters, any Latin letter of the letter-by-letter table and the letters
// just past it, combining marks, letters that fold into two, other scripts,
// four-byte characters, and bytes that are no UTF-8.
QByteArray drawText(QRandomGenerator &random)
{
    const QStringList turkish{QStringLiteral("İ"), QStringLiteral("ı"), QStringLiteral("I"), QStringLiteral("i"),
                              QStringLiteral("Ş"), QStringLiteral("ş"), QStringLiteral("Ğ"), QStringLiteral("ğ"),
                              QStringLiteral("Ü"), QStringLiteral("ü"), QStringLiteral("Ö"), QStringLiteral("ö"),
                              QStringLiteral("Ç"), QStringLiteral("ç")};
    const QStringList others{QStringLiteral("ß"), QStringLiteral("Σ"), QStringLiteral("ς"), QStringLiteral("Ж"),
                             QStringLiteral("ﬁ"), QStringLiteral("漢"), QStringLiteral("😀"), QStringLiteral("Å"),
                             QStringLiteral("ǅ"), QStringLiteral("ŉ")};
    const QList<QByteArray> broken{QByteArray("\x80"), QByteArray("\xc4"), QByteArray("\xff"), QByteArray("\xc0\xaf"),
                                   QByteArray("\xe2\x82"), QByteArray("\xed\xa0\x80")};
    QByteArray bytes;
    const int pieces = int(random.bounded(12));
    for (int p = 0; p < pieces; ++p) {
        switch (random.bounded(8)) {
        case 0:
        case 1:
            bytes += char(random.bounded(0x80));
            break;
        case 2:
            bytes += turkish.at(int(random.bounded(turkish.size()))).toUtf8();
            break;
        case 3: // a code point of the table, or just past it
            bytes += QString(QChar(char16_t(0x80 + random.bounded(0x250 - 0x80 + 0x20)))).toUtf8();
            break;
        case 4: // combining marks, the dot above most often
            bytes += QString(QChar(char16_t(random.bounded(2) ? 0x307 : 0x300 + random.bounded(0x70))))
                         .toUtf8();
            break;
        case 5:
            bytes += others.at(int(random.bounded(others.size()))).toUtf8();
            break;
        case 6:
            bytes += broken.at(int(random.bounded(broken.size())));
            break;
        default:
            bytes += "Mu\xc5\x9fteri kodu ";
            break;
        }
    }
    return bytes;
}

} // namespace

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

void TestTurkishText::foldUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QByteArray("Ali Veli 532");
    QTest::newRow("turkish") << QByteArray("\xc4\xb0smail I\xc4\xb1\xc5\x9f\xc4\x9e\xc3\x9c\xc3\x96\xc3\x87");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("nul-inside") << QByteArray("a\0B", 3);
    // A letter followed by a combining mark composes: the whole text's way.
    QTest::newRow("i-combining-dot") << QByteArray("I\xcc\x87zmir");
    QTest::newRow("s-combining-cedilla") << QByteArray("S\xcc\xa7ehir");
    QTest::newRow("sharp-s") << QByteArray("Stra\xc3\x9f" "e");
    QTest::newRow("greek-final-sigma") << QByteArray("\xce\x9f\xce\xa3");
    QTest::newRow("emoji") << QByteArray("\xf0\x9f\x98\x80 A");
    // Bytes that are no UTF-8: as fold() reads them (replacement characters).
    QTest::newRow("lone-continuation") << QByteArray("A\x80" "B");
    QTest::newRow("cut-sequence") << QByteArray("A\xc4");
    QTest::newRow("overlong") << QByteArray("\xc0\xaf" "A");
    QTest::newRow("windows-1254") << QByteArray("\xdd\xfe\xf0");
    QTest::newRow("latin-extended-b") << QByteArray("\xc6\x81\xc7\x84\xc8\xba");
}

void TestTurkishText::foldUtf8()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(TurkishText::foldUtf8(bytes.constData(), bytes.size()),
             TurkishText::fold(QString::fromUtf8(bytes)).toUtf8());
}

void TestTurkishText::foldUtf8Generated()
{
    SeededRun run("TURKISH_FOLD_SEED", "TURKISH_FOLD_CASES", 20000);
    for (int n = 0; n < run.cases; ++n) {
        const QByteArray bytes = drawText(run.random);
        const QByteArray expected = TurkishText::fold(QString::fromUtf8(bytes)).toUtf8();
        const QByteArray got = TurkishText::foldUtf8(bytes.constData(), bytes.size());
        if (got != expected)
            QFAIL(qPrintable(QStringLiteral("case %1: bytes %2 folded to %3, fold() gives %4")
                                 .arg(n)
                                 .arg(QString::fromLatin1(bytes.toHex(' ')), QString::fromLatin1(got.toHex(' ')),
                                      QString::fromLatin1(expected.toHex(' ')))));
    }
}

void TestTurkishText::startsWithFoldedGenerated()
{
    // A text and a prefix: the fold of another drawn text (as a value typed),
    // or a piece of the text's own fold, cut anywhere, even inside a letter.
    SeededRun run("TURKISH_PREFIX_SEED", "TURKISH_PREFIX_CASES", 20000);
    for (int n = 0; n < run.cases; ++n) {
        const QByteArray text = drawText(run.random);
        const QByteArray whole = TurkishText::fold(QString::fromUtf8(text)).toUtf8();
        QByteArray prefix = run.random.bounded(3) == 0 ? TurkishText::fold(QString::fromUtf8(drawText(run.random))).toUtf8()
                                                        : whole.left(int(run.random.bounded(whole.size() + 2)));
        if (run.random.bounded(4) == 0 && !prefix.isEmpty())
            prefix[int(run.random.bounded(prefix.size()))] = char('a' + run.random.bounded(26));
        const bool expected = whole.startsWith(prefix);
        const bool got = TurkishText::startsWithFolded(text.constData(), text.size(), prefix.constData(), prefix.size());
        if (got != expected)
            QFAIL(qPrintable(QStringLiteral("case %1: text %2, prefix %3: %4, the whole fold says %5")
                                 .arg(n)
                                 .arg(QString::fromLatin1(text.toHex(' ')), QString::fromLatin1(prefix.toHex(' ')))
                                 .arg(got)
                                 .arg(expected)));
    }
}

void TestTurkishText::compareUtf8Generated()
{
    // Pairs of names drawn from one small pool (equal ones most often, as in a
    // sorted phone book), changed by a letter, a case, a mark or bytes that are
    // no UTF-8; three- and four-byte characters among them.
    SeededRun run("TURKISH_COMPARE_SEED", "TURKISH_COMPARE_CASES", 20000);
    const QList<QByteArray> pool{
        QByteArray("Ali"),          QString(QStringLiteral("Ayşe")).toUtf8(), QString(QStringLiteral("İsmail")).toUtf8(),
        QByteArray("Ismail"),       QString(QStringLiteral("ısmail")).toUtf8(), QString(QStringLiteral("Çağrı")).toUtf8(),
        QByteArray("Cagri"),        QString(QStringLiteral("Öznur")).toUtf8(), QByteArray(""),
        QString(QStringLiteral("漢字")).toUtf8(), QString(QStringLiteral("😀 Emre")).toUtf8(), QByteArray("ali"),
        QByteArray("I\xcc\x87lker"), QByteArray("Z\x80eynep"), QByteArray("\xed\xa0\x80x"), QByteArray("\xe0\x80\x80")};
    const auto draw = [&] {
        QByteArray text = pool.at(int(run.random.bounded(pool.size())));
        switch (run.random.bounded(6)) {
        case 0:
            text += char('a' + run.random.bounded(26));
            break;
        case 1:
            text += QString(QStringLiteral("şğüİı")).toUtf8().mid(int(run.random.bounded(5)) * 2, 2);
            break;
        case 2:
            text = text.toUpper();
            break;
        default:
            break;
        }
        return text;
    };
    for (int n = 0; n < run.cases; ++n) {
        const QByteArray a = draw(), b = draw();
        const int expected = TurkishText::compare(QString::fromUtf8(a), QString::fromUtf8(b));
        const int got = TurkishText::compareUtf8(a.constData(), a.size(), b.constData(), b.size());
        if (got != expected)
            QFAIL(qPrintable(QStringLiteral("case %1: %2 against %3 gives %4, compare() %5")
                                 .arg(n)
                                 .arg(QString::fromLatin1(a.toHex(' ')), QString::fromLatin1(b.toHex(' ')))
                                 .arg(got)
                                 .arg(expected)));
    }
}

QTEST_GUILESS_MAIN(TestTurkishText)
#include "tst_turkishtext.moc"

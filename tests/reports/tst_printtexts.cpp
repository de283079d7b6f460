// The printout's texts shaped once: what PrintTexts draws for a text is what
// Qt's shaping of that text gives, glyph for glyph and position for position,
// whether the text was shaped, kept from before or put together from digits.
#include "reports/printtexts.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRandomGenerator>
#include <QTextLayout>
#include <QtTest>

namespace {

// Qt's own shaping of `text` as one line (drawText's), glyph positions from
// the left end of the baseline.
QList<std::pair<quint32, QPointF>> qtGlyphs(const QString &text, const QFont &font, QPaintDevice *device)
{
    QTextLayout layout(text, font, device);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    QList<std::pair<quint32, QPointF>> out;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        for (qsizetype i = 0; i < run.glyphIndexes().size(); ++i)
            out.append({run.glyphIndexes().at(i), run.positions().at(i) - QPointF(0, line.ascent())});
    }
    return out;
}

QList<std::pair<quint32, QPointF>> glyphsOf(const QList<QGlyphRun> &runs)
{
    QList<std::pair<quint32, QPointF>> out;
    for (const QGlyphRun &run : runs) {
        for (qsizetype i = 0; i < run.glyphIndexes().size(); ++i)
            out.append({run.glyphIndexes().at(i), run.positions().at(i)});
    }
    return out;
}

// What the report prints: digits (ids, numbers; "1" often, as Arial-like
// fonts kern "11"), Turkish names, status words, spaces, punctuation and a
// combining mark.
const QString alphabets[] = {
    QStringLiteral("0123456789"),
    QStringLiteral("1111111110"),
    QStringLiteral("abcçdefgğhıijklmnoöprsştuüvyzABCÇDEFGĞHIİJKLMNOÖPRSŞTUÜVYZ"),
    QStringLiteral("AVWYTLavwyto.,"),
    QStringLiteral("0123456789 -+()/.:İiIı"),
    QStringLiteral("i\u0307I\u0307ae\u0301 "),
};

// An id as a provider gives it: letters, digits and a dash, then digits; or
// something else before digits (Turkish, a combining mark, Arabic, a direction
// mark, a space).
const QString heads[] = {
    QStringLiteral("demo-DEMO01-"), QStringLiteral("A"), QStringLiteral("T"), QStringLiteral("Şükrü "),
    QStringLiteral("i\u0307"),     QStringLiteral("\u0645\u0631\u062D\u0628\u0627-"), QStringLiteral("\u200F"),
    QStringLiteral("L"),            QStringLiteral("(+90) "), QStringLiteral("f"),
};

QString randomText(QRandomGenerator &random)
{
    if (random.bounded(3) == 0) {
        // Digits after a head, as the report's ids and numbers stand.
        QString text = heads[random.bounded(int(std::size(heads)))];
        const int digits = 1 + random.bounded(12);
        for (int i = 0; i < digits; ++i)
            text += QChar(u'0' + (random.bounded(3) == 0 ? 1 : random.bounded(10)));
        return text;
    }
    const QString &letters = alphabets[random.bounded(int(std::size(alphabets)))];
    const int length = random.bounded(41);
    QString text;
    for (int i = 0; i < length; ++i)
        text += letters.at(random.bounded(int(letters.size())));
    return text;
}

} // namespace

class TestPrintTexts : public QObject
{
    Q_OBJECT

private slots:
    void reportFontComposesDigits();
    void sameGlyphsAsQtShaping();
    void drawsWhatDrawTextDraws_data();
    void drawsWhatDrawTextDraws();
};

// Line and paragraph separators and controls in a name or a message (a
// paste from a word processor): drawn as QPainter::drawText draws the same
// text on one line, pixel for pixel, never cut at the separator.
void TestPrintTexts::drawsWhatDrawTextDraws_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("line separator") << QStringLiteral("Ali\u2028Veli");
    QTest::newRow("line separator then digits") << QStringLiteral("Ali\u20281");
    QTest::newRow("line separator first") << QStringLiteral("\u2028Veli");
    QTest::newRow("two line separators") << QStringLiteral("Ayşe\u2028\u2028Işık 5321234567");
    QTest::newRow("paragraph separator") << QStringLiteral("Ali\u2029Veli");
    QTest::newRow("line feed") << QStringLiteral("Ali\nVeli");
    QTest::newRow("next line") << QStringLiteral("Ali\u0085Veli 12");
}

void TestPrintTexts::drawsWhatDrawTextDraws()
{
    QFETCH(QString, text);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(24);
    const auto render = [&](bool ours) {
        QImage image(900, 60, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        if (ours) {
            PrintTexts texts(font, &image);
            texts.draw(painter, QPointF(10, 40), text);
        } else {
            painter.drawText(QPointF(10, 40), text);
        }
        return image;
    };
    const QImage expected = render(false);
    const QImage got = render(true);
    QImage blank(900, 60, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    QVERIFY(expected != blank); // drawText drew something
    QCOMPARE(got, expected);
}

// The report's font on a printer: digits are put together (so the generated
// cases below try that path), and "11" is kerned (so they try it on a font
// whose advances depend on the next digit).
void TestPrintTexts::reportFontComposesDigits()
{
    QPrinter printer(QPrinter::HighResolution);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8);
    PrintTexts texts(font, &printer);
    QVERIFY(texts.composesDigits());
    const auto ones = glyphsOf(texts.shaped(QStringLiteral("11")));
    const auto oneZero = glyphsOf(texts.shaped(QStringLiteral("10")));
    QCOMPARE(ones.size(), 2);
    QVERIFY2(ones.at(1).second.x() < oneZero.at(1).second.x(), "the font kerns 11");
    QCOMPARE(ones, qtGlyphs(QStringLiteral("11"), font, &printer));
}

// Seeded random texts over every kind the report prints (digits after every
// kind of head among them), shaped first and again from what is kept or put
// together: the glyphs and their positions are Qt's. A failing
// seed is replayed with TEXTORIA_SEED=<seed>.
void TestPrintTexts::sameGlyphsAsQtShaping()
{
    const quint32 seed = qEnvironmentVariableIsSet("TEXTORIA_SEED")
                             ? quint32(qEnvironmentVariableIntValue("TEXTORIA_SEED"))
                             : QRandomGenerator::global()->generate();
    qInfo("seed %u (TEXTORIA_SEED replays it)", seed);
    QRandomGenerator random(seed);
    QPrinter printer(QPrinter::HighResolution);
    for (const double points : {8.0, 10.0}) {
        QFont font(QStringLiteral("Arial"));
        font.setPointSizeF(points);
        PrintTexts texts(font, &printer);
        QStringList seen;
        for (int i = 0; i < 1500; ++i) {
            // Now and then a text met before, to be drawn from what was kept.
            const QString text = !seen.isEmpty() && random.bounded(4) == 0 ? seen.at(random.bounded(int(seen.size())))
                                                                           : randomText(random);
            seen.append(text);
            const auto expected = qtGlyphs(text, font, &printer);
            const auto got = glyphsOf(texts.shaped(text));
            QVERIFY2(got.size() == expected.size(),
                     qPrintable(QStringLiteral("seed %1, \"%2\": %3 glyphs, Qt %4").arg(seed).arg(text).arg(got.size()).arg(expected.size())));
            for (qsizetype g = 0; g < got.size(); ++g) {
                QVERIFY2(got.at(g).first == expected.at(g).first
                             && qAbs(got.at(g).second.x() - expected.at(g).second.x()) < 1.0 / 64
                             && qAbs(got.at(g).second.y() - expected.at(g).second.y()) < 1.0 / 64,
                         qPrintable(QStringLiteral("seed %1, \"%2\", glyph %3").arg(seed).arg(text).arg(g)));
            }
        }
    }
}

QTEST_MAIN(TestPrintTexts)
#include "tst_printtexts.moc"

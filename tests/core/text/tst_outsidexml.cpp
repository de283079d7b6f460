// The guarded reader every outside XML goes through: a document type and deep
// nesting are refused before they cost anything, ordinary documents read whole.
#include "core/text/outsidexml.h"

#include <QtTest>

class TestOutsideXml : public QObject
{
    Q_OBJECT
private slots:
    void refusals_data();
    void refusals();
    void textOfNestedElementsJoined();
    void deepDocumentCostsNoMoreThanItsSize();
};

// Each row gives a document, the refusal expected (as an int) and the text joined from the root's
// children when nothing is refused.
void TestOutsideXml::refusals_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<int>("refusal");
    QTest::addColumn<QString>("text");

    // One reference to this entity would expand to 4000 bytes and three to 12000. The row expects
    // the refusal at the document type itself, before any expansion.
    const QByteArray entity = "<!DOCTYPE r [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]>";
    QTest::newRow("plain") << QByteArray("<r><a>1 &amp; 2</a><b>&#x15F;</b></r>") << int(OutsideXml::Refusal::None)
                           << QStringLiteral("1 & 2ş");
    QTest::newRow("internal entity") << entity + "<r><a>&e;&e;&e;</a></r>" << int(OutsideXml::Refusal::DocumentType)
                                     << QString();
    QTest::newRow("empty doctype") << QByteArray("<!DOCTYPE r><r><a>x</a></r>")
                                   << int(OutsideXml::Refusal::DocumentType) << QString();
    // The root plus 100 nested elements reach depth 101, so the depth limit lies at or below that.
    QTest::newRow("deep") << QByteArray("<r>") + QByteArray("<a>").repeated(100) + QByteArray("</a>").repeated(100)
                                 + QByteArray("</r>")
                          << int(OutsideXml::Refusal::TooDeep) << QString();
    // With 60000 opens and no closes, the refusal has to come from depth alone, not from reaching
    // a malformed end.
    QTest::newRow("deep, unclosed") << QByteArray("<r>") + QByteArray("<a>").repeated(60000)
                                    << int(OutsideXml::Refusal::TooDeep) << QString();
}

void TestOutsideXml::refusals()
{
    QFETCH(QByteArray, document);
    QFETCH(int, refusal);
    QFETCH(QString, text);

    QXmlStreamReader reader(document);
    OutsideXml xml(reader);
    QString read;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        // Stopping at Invalid ends the loop once a refusal has been made.
        if (token == QXmlStreamReader::Invalid)
            break;
        // Depth 2 is a direct child of the root, and its text, nested text included, is added to
        // read.
        if (token == QXmlStreamReader::StartElement && xml.depth() == 2)
            read += xml.readElementText();
    }
    QCOMPARE(int(xml.refusal()), refusal);
    QCOMPARE(xml.hasError(), refusal != int(OutsideXml::Refusal::None));
    if (refusal == int(OutsideXml::Refusal::None))
        QCOMPARE(read, text);
    else
        QVERIFY(read.size() < 100);
}

void TestOutsideXml::textOfNestedElementsJoined()
{
    QXmlStreamReader reader(QByteArray("<r><m>ab<i>cd<j>ef</j></i>gh</m><n>z</n></r>"));
    OutsideXml xml(reader);
    QVERIFY(xml.readNextStartElement());
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.reader().name(), u"m");
    QCOMPARE(xml.readElementText(), QStringLiteral("abcdefgh"));
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.reader().name(), u"n");
    // A limit of 3 is enough for the single character of "z".
    QCOMPARE(xml.readElementText(3), QStringLiteral("z"));

    QXmlStreamReader longer(QByteArray("<r><m>abcd<i>efgh</i></m></r>"));
    OutsideXml bounded(longer);
    QVERIFY(bounded.readNextStartElement());
    QVERIFY(bounded.readNextStartElement());
    // The 8 characters "abcdefgh" exceed the limit of 6 only if nested text counts toward it, so
    // the refusal shows that it does.
    bounded.readElementText(6);
    QCOMPARE(bounded.refusal(), OutsideXml::Refusal::TextTooLong);
}

void TestOutsideXml::deepDocumentCostsNoMoreThanItsSize()
{
    // Nested text elements each holding the rest: a reader that joins text
    // per level would hold the square of the input.
    QByteArray doc = "<r>";
    for (int i = 0; i < 50; ++i)
        doc += "<m>" + QByteArray(1000, 'x');
    for (int i = 0; i < 50; ++i)
        doc += "</m>";
    doc += "</r>";
    QXmlStreamReader reader(doc);
    OutsideXml xml(reader);
    QVERIFY(xml.readNextStartElement());
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.readElementText().size(), 50 * 1000);
    QVERIFY(!xml.hasError());
}

QTEST_GUILESS_MAIN(TestOutsideXml)
#include "tst_outsidexml.moc"

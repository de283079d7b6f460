/*
 * Checks that RecordText keeps the start of a text that has already been through CleanMessageText
 * or XmlCarriableText, up to the given number of whole code points. Each data row gives the typed
 * text, which cleaner to apply, the limit and the expected record. The test method also checks
 * that the record is a prefix of what went out, is valid UTF-16, survives a UTF-8 round trip and
 * holds no more than the limit in code points.
 */
#include "core/text/cleantext.h"
#include "core/text/recordtext.h"

#include <QTest>

// The one cut every record of a sent text goes through: whole characters of the
// text that went out.
class TestRecordText : public QObject
{
    Q_OBJECT

private slots:
    void keepsWholeCharactersOfWhatWentOut_data();
    void keepsWholeCharactersOfWhatWentOut();
};

namespace {
const QString Emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600, two UTF-16 units
// Makes a run of n 'a' letters, one UTF-16 unit each, so the cut positions in the rows are easy to
// count.
QString as(qsizetype n)
{
    return QString(n, QLatin1Char('a'));
}
} // namespace

void TestRecordText::keepsWholeCharactersOfWhatWentOut_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("cleaned"); // CleanMessageText (SMS), else XmlCarriableText (replies, MMS)
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("record");

    QTest::newRow("short-text-whole") << QStringLiteral("Merhaba") << true << 160 << QStringLiteral("Merhaba");
    // With 159 letters, the emoji is the 160th code point even though it ends at UTF-16 unit 161,
    // so it is kept whole and only the trailing b is dropped.
    QTest::newRow("emoji-straddles-the-cut") << as(159) + Emoji + QStringLiteral("b") << true << 160 << as(159) + Emoji;
    QTest::newRow("emoji-just-past-the-cut") << as(160) + Emoji << true << 160 << as(160);
    // The limit counts code points: three emojis are six UTF-16 units, and a limit of 2 keeps two
    // of them.
    QTest::newRow("emojis-count-one-each") << Emoji + Emoji + Emoji << false << 2 << Emoji + Emoji;
    QTest::newRow("control-characters-left-out")
        << QStringLiteral("a\x01" "b\x1F" "c\r\nd") << true << 160 << QStringLiteral("abcd");
    // The bell character is removed before the cut, so all 160 letters still fit.
    QTest::newRow("control-characters-before-the-cut")
        << QString(QChar(0x07)) + as(160) << true << 160 << as(160);
    QTest::newRow("turkish-letters-as-sent") << QStringLiteral("Şule & Ömer <3") << true << 160
                                             << QStringLiteral("Sule - Omer [3");
    QTest::newRow("reply-keeps-its-breaks") << QStringLiteral("bir\r\niki\x02") << false << 160
                                            << QStringLiteral("bir\r\niki");
    QTest::newRow("stray-half-pair-left-out")
        << QStringLiteral("x") + QChar(0xD83D) + QStringLiteral("y") << false << 160 << QStringLiteral("xy");
    QTest::newRow("nothing-kept") << QStringLiteral("abc") << true << 0 << QString();
}

void TestRecordText::keepsWholeCharactersOfWhatWentOut()
{
    QFETCH(QString, typed);
    QFETCH(bool, cleaned);
    QFETCH(int, length);
    QFETCH(QString, record);

    // The cut works on what went out, not on what was typed, which is why the Turkish row expects
    // the cleaner's substitutions.
    const QString sent = cleaned ? CleanMessageText(typed) : XmlCarriableText(typed);
    const QString got = RecordText(sent, length);
    QCOMPARE(got, record);
    // What is kept is the beginning of what went out, and reads back whole from UTF-8.
    QVERIFY(sent.startsWith(got));
    QVERIFY(QStringView(got).isValidUtf16());
    QCOMPARE(QString::fromUtf8(got.toUtf8()), got);
    // toStdU32String gives one element per code point, so this bounds the record by the limit in
    // characters.
    QVERIFY(got.toStdU32String().size() <= size_t(length));
}

QTEST_GUILESS_MAIN(TestRecordText)
#include "tst_recordtext.moc"

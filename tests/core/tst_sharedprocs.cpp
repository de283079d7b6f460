/*
 * Table-driven checks of free helpers: SQL quote escaping and null-to-text, and checking and
 * normalising Turkish mobile numbers. They also cover display of stored date text, URL decoding
 * into Windows-1254 characters, cleanup of message text, file and folder existence, the
 * Windows-1254 codec and the fixed date-time text formats. Each _data function lists inputs with
 * their expected output, and the matching slot runs one helper per row and compares.
 */
#include "core/text/cleantext.h"
#include "core/text/sharedprocs.h"
#include "core/text/textcodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSharedProcs : public QObject
{
    Q_OBJECT
private slots:
    void escapeAndNull();
    void checkGsmNo_data();
    void checkGsmNo();
    void normalizeGsmNo_data();
    void normalizeGsmNo();
    void tarihAyraci_data();
    void tarihAyraci();
    void urlDecode_data();
    void urlDecode();
    void cleanMessageText_data();
    void cleanMessageText();
    void fileAndFolderExist_data();
    void fileAndFolderExist();
    void windows1254RoundTrip();
    void dateTimeText();
};

void TestSharedProcs::escapeAndNull()
{
    // Each single quote is doubled, as SQL string literals need. CR, LF and % pass through, and a
    // value that is not text is turned into its text.
    QCOMPARE(EscapeQuotes(QStringLiteral("O'Brien")), QStringLiteral("O''Brien"));
    QCOMPARE(EscapeQuotes(QStringLiteral("''")), QStringLiteral("''''"));
    QCOMPARE(EscapeQuotes(QString()), QString());
    QCOMPARE(EscapeQuotes(1), QStringLiteral("1"));
    QCOMPARE(EscapeQuotes(QStringLiteral("a\r\n%b")), QStringLiteral("a\r\n%b"));
    // Both an invalid QVariant and a null QString variant give an empty string, while 0 stays "0"
    // rather than becoming empty.
    QCOMPARE(NullToEmpty(QVariant()), QString());
    QCOMPARE(NullToEmpty(QVariant(QMetaType::fromType<QString>())), QString());
    QCOMPARE(NullToEmpty(0), QStringLiteral("0"));
}

void TestSharedProcs::checkGsmNo_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // CheckGsmNo only accepts or refuses. Exactly ten digits starting with 5 come back unchanged;
    // anything else, including a leading 0, gives an empty string.
    QTest::newRow("ten-from-5") << "5321234567" << "5321234567";
    QTest::newRow("leading-zero") << "05321234567" << "";
    QTest::newRow("starts-4") << "4321234567" << "";
    QTest::newRow("nine") << "532123456" << "";
    QTest::newRow("letter-inside") << "53212a4567" << "";  // digits only, unlike the old checker
    QTest::newRow("blank-inside") << "532 123456" << "";
    QTest::newRow("empty") << "" << "";
}

void TestSharedProcs::checkGsmNo()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(CheckGsmNo(input), expected);
}

void TestSharedProcs::normalizeGsmNo_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // The country code (+90 or 0090) or a leading 0 is removed, along with blanks, parentheses,
    // hyphens and points, and ten digits must remain.
    QTest::newRow("international") << "+90 (532) 123-45-67" << "5321234567";
    QTest::newRow("leading-zero") << "0532 123 45 67" << "5321234567";
    QTest::newRow("points") << "532.123.45.67" << "5321234567";
    QTest::newRow("0090-blanks") << "0090 555 123 45 67" << "5551234567";
    // Not every second digit is accepted. In these rows 50, 53, 54 and 55 pass, while 51 and 52
    // give an empty string.
    QTest::newRow("prefix-50") << "5051234567" << "5051234567";
    QTest::newRow("prefix-54") << "5441234567" << "5441234567";
    QTest::newRow("prefix-51") << "5121234567" << "";
    QTest::newRow("prefix-52") << "5221234567" << "";
    QTest::newRow("nine-digits") << "532123456" << "";
    QTest::newRow("trailing-letter") << "5321234567a" << "";
    // A comma, an exponent letter or a tab is not among the removed separators, so it makes the
    // number invalid instead of being dropped.
    QTest::newRow("decimal-comma") << "532,1234567" << "";
    QTest::newRow("exponent") << "5321234e67" << "";
    QTest::newRow("tab-inside") << "532\t1234567" << "";
    QTest::newRow("empty") << "" << "";
}

void TestSharedProcs::normalizeGsmNo()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(NormalizeGsmNo(input), expected);
}

void TestSharedProcs::tarihAyraci_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // Eight digits are read as day, month and year and joined with dots.
    QTest::newRow("full") << "01012000" << "01.01.2000";
    QTest::newRow("empty") << "" << "";
    // What is no date is shown as stored, never cut into pieces.
    QTest::newRow("four") << "1203" << "1203";
    QTest::newRow("three") << "120" << "120";
    QTest::newRow("dotted-text") << "17.12.2026" << "17.12.2026";
    // A dotted date with one-digit parts and an ISO date are rewritten with a two-digit day and
    // month first.
    QTest::newRow("short-text") << "7.3.2026" << "07.03.2026";
    QTest::newRow("iso") << "2026-12-17" << "17.12.2026";
    // 31 February fails the date check, so the eight digits are returned as given.
    QTest::newRow("no-such-day") << "31022026" << "31022026";
    QTest::newRow("words") << "yarin" << "yarin";
}

void TestSharedProcs::tarihAyraci()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(TarihAyraci(input), expected);
}

void TestSharedProcs::urlDecode_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // A plus becomes a space, and each %XX becomes one byte read as Windows-1254. Every escape
    // therefore maps to one character, and UTF-8 pairs are not joined.
    QTest::newRow("plus-and-bang") << "a+b%21" << "a b!";
    QTest::newRow("percent") << "100%25" << "100%";
    // A % with nothing after it, or followed by a non-hex digit, makes the whole result empty
    // rather than keeping the rest.
    QTest::newRow("trailing-percent") << "abc%" << "";
    QTest::newRow("bad-hex") << "a%zz" << "";
    QTest::newRow("half-hex") << "a%4g" << "";
    // A single hex digit at the very end is still taken as a byte, so %4 gives the character with
    // code 4 after the a.
    QTest::newRow("single-digit-at-end") << "a%4" << QString(QChar(4)).prepend(QLatin1Char('a'));
    QTest::newRow("encoded-plus") << "1%2B1" << "1+1";
    QTest::newRow("brand") << "ABC+Ltd%2E" << "ABC Ltd.";
    QTest::newRow("cp1254-s-cedilla") << "%DEirket" << QStringLiteral("Şirket");
    QTest::newRow("cp1254-dotless-i") << "Kap%FDs%FD" << QStringLiteral("Kapısı");
    QTest::newRow("cp1254-euro") << "%80" << QStringLiteral("€");
    QTest::newRow("utf8-bytes-not-joined") << "%C3%BC" << QStringLiteral("Ã¼");
    QTest::newRow("empty") << "" << "";
    // An input of 32768 characters gives an empty result, so the accepted length stops below that.
    QTest::newRow("too-long") << QString(32768, QLatin1Char('a')) << "";
}

void TestSharedProcs::urlDecode()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(UrlDecode(input), expected);
}

void TestSharedProcs::cleanMessageText_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // Turkish letters drop to their plain Latin base, é becomes e, & becomes a hyphen and angle
    // brackets become square brackets.
    QTest::newRow("turkish-letters") << QStringLiteral("ÜüĞğİıŞşÇçÖö") << "UuGgIiSsCcOo";
    QTest::newRow("e-acute") << QStringLiteral("café") << "cafe";
    QTest::newRow("markup") << "a&b<c>d" << "a-b[c]d";
    // Every CR and LF is removed, whatever their order, with no space put in their place.
    QTest::newRow("crlf") << "bir\r\niki" << "biriki";
    QTest::newRow("lone-cr") << "bir\riki" << "biriki";
    QTest::newRow("lone-lf") << "bir\niki" << "biriki";
    QTest::newRow("lf-cr") << "bir\n\riki" << "biriki";
    // Letters with a circumflex, É, both quote marks, tab and the euro sign pass through. Since é
    // is changed but É is kept, the mapping works character by character; it does not strip every
    // accent.
    QTest::newRow("kept") << QStringLiteral("âîûÉ'\"\t€") << QStringLiteral("âîûÉ'\"\t€");
    QTest::newRow("empty") << "" << "";
}

void TestSharedProcs::cleanMessageText()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(CleanMessageText(input), expected);
}

void TestSharedProcs::fileAndFolderExist_data()
{
    QTest::addColumn<QString>("name"); // inside a folder holding the file "nopicture.jpg" and the folder "pictures"
    QTest::addColumn<bool>("file");
    QTest::addColumn<bool>("folder");
    QTest::newRow("file") << "nopicture.jpg" << true << false;
    QTest::newRow("folder") << "pictures" << false << true;
    QTest::newRow("missing") << "yok.jpg" << false << false;
    // A path that goes through a file as if it were a folder counts as neither a file nor a
    // folder.
    QTest::newRow("below a file") << "nopicture.jpg/x" << false << false;
    // An empty name is passed as a null QString rather than the folder's own path, and both checks
    // give false.
    QTest::newRow("empty path") << "" << false << false;
}

void TestSharedProcs::fileAndFolderExist()
{
    QFETCH(QString, name);
    QFETCH(bool, file);
    QFETCH(bool, folder);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("pictures")));
    QFile f(dir.filePath(QStringLiteral("nopicture.jpg")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QString path = name.isEmpty() ? QString() : dir.filePath(name);
    QCOMPARE(FileExists(path), file);
    QCOMPARE(FolderExists(path), folder);
}

void TestSharedProcs::windows1254RoundTrip()
{
    const QString turkish = QStringLiteral("ĞğİıŞşÇçÖöÜü€");
    // Each letter is encoded as a single Windows-1254 byte, and decoding those bytes must give
    // back the same string.
    const QByteArray bytes = Windows1254::encode(turkish);
    QCOMPARE(bytes, QByteArray("\xD0\xF0\xDD\xFD\xDE\xFE\xC7\xE7\xD6\xF6\xDC\xFC\x80"));
    QCOMPARE(Windows1254::decode(bytes), turkish);
    // A character outside the code page is encoded as a question mark byte.
    QCOMPARE(Windows1254::encode(QStringLiteral("ж")), QByteArray("?"));
}

void TestSharedProcs::dateTimeText()
{
    const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7));
    // Stored text is year-month-day with a 24-hour time and parses back to the same QDateTime.
    // Display text puts the day and month first, separated by dots.
    QCOMPARE(DateTimeText(t), QStringLiteral("2026-03-04 05:06:07"));
    QCOMPARE(parseDateTimeText(QStringLiteral("2026-03-04 05:06:07")), t);
    QCOMPARE(displayDateTime(t), QStringLiteral("04.03.2026 05:06:07"));
}

QTEST_GUILESS_MAIN(TestSharedProcs)
#include "tst_sharedprocs.moc"

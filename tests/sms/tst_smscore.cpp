// The sending core without widgets: the message list's kind and credit, the
// package documents, the reply table, the schedule rule and the log row.
#include "core/db/sentmessagelog.h"
#include "core/db/sqlutil.h"
#include "core/text/sharedprocs.h"
#include "sms/messagelist.h"
#include "sms/schedulerule.h"
#include "sms/sendreply.h"
#include "sms/smspackage.h"
#include "support/testdatabase.h"

#include <QtTest>

namespace {
// Builds a string of `length` copies of `c`; a length of 0 gives an empty string, which the tables
// use for an empty message.
QString text(int length, QChar c = QLatin1Char('a'))
{
    return QString(length, c);
}

// Head and Tail match the fields that `request()` fills: user "u-C1", password "p", originator
// "DEMO". Tail's empty SDate is what a request gives when no schedule text is set, so a whole
// document can be compared as Head + body + Tail.
const QString Head = QStringLiteral("<MainmsgBody><UserName>u-C1</UserName><PassWord>p</PassWord>");
const QString Tail = QStringLiteral("<Originator>DEMO</Originator><SDate></SDate></MainmsgBody>");

// Makes a request whose credentials agree with Head and Tail. Most tests pass the list's own
// `MessageKind()` as `kind`, so the package sees the same kind the list worked out.
SmsPackage::Request request(qint16 kind)
{
    SmsPackage::Request r;
    r.userName = QStringLiteral("u-C1");
    r.password = QStringLiteral("p");
    r.originator = QStringLiteral("DEMO");
    r.kind = kind;
    return r;
}
} // namespace

// Each slot with a `_data` partner runs once for every row its table adds, reading that row's
// columns by name through QFETCH.
class TestSmsCore : public QObject
{
    Q_OBJECT

private slots:
    void kindAndCredit_data();
    void kindAndCredit();
    void kindFollowsOrder();
    void removingRecomputes();
    void tooLongIsLeftOutAndCounted();
    void rowsKeptAsGiven();
    void utf8RowsAsTheirText();
    void roomForAFileOfBlankLines();
    void packages_data();
    void packages();
    void cutThenClean();
    void rowsTakingPart();
    void stopFlagSendsNothingPartial();
    void hostileValuesStayInsideTheirElements();
    void scheduleText_data();
    void scheduleText();
    void replies_data();
    void replies();
    void dateRule_data();
    void dateRule();
    void timeRule_data();
    void timeRule();
    void logRow();
};

// The rows fix the boundaries. Credit is the text length divided by 153, rounded up, with a
// minimum of 1: 307 gives 3, 612 gives 4 and 613 gives 5. Kind turns from 0 to 1 only past 160, so
// lengths 154 to 160 are kind 0 yet cost 2 credits.
void TestSmsCore::kindAndCredit_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("credit");
    QTest::newRow("153") << 153 << 0 << 1;
    QTest::newRow("154") << 154 << 0 << 2;
    QTest::newRow("160") << 160 << 0 << 2;
    QTest::newRow("161") << 161 << 1 << 2;
    QTest::newRow("306") << 306 << 1 << 2;
    QTest::newRow("307") << 307 << 1 << 3;
    QTest::newRow("459") << 459 << 1 << 3;
    QTest::newRow("460") << 460 << 1 << 4;
    QTest::newRow("612") << 612 << 1 << 4;
    QTest::newRow("613") << 613 << 1 << 5; // an expanded text past 612 counts its real parts
    // An empty text is still one row: kind 0, one credit.
    QTest::newRow("empty") << 0 << 0 << 1;
}

void TestSmsCore::kindAndCredit()
{
    QFETCH(int, length);
    QFETCH(int, kind);
    QFETCH(int, credit);
    MessageList one;
    one.addToSMS(QStringLiteral("5321234567"), text(length));
    QCOMPARE(one.MessageKind(), kind);
    QCOMPARE(one.CreditTotal(), credit);
    // With one row, the required credit equals the row's credit only under kind 1. Kind 0 asks for
    // 1 even at 154 to 160 characters, where the row's own credit is 2.
    QCOMPARE(one.requiredCredit(), kind == 1 ? credit : 1);

    // In both orders beside a short text of 10 characters.
    MessageList shortFirst;
    // The 10-character text is kind 0 and costs 1 credit, which is the +1 in the total below.
    shortFirst.addToSMS(QStringLiteral("5321234567"), text(10));
    shortFirst.addToSMS(QStringLiteral("5321234568"), text(length));
    QCOMPARE(shortFirst.MessageKind(), kind); // a long text after a short one: kind 1
    QCOMPARE(shortFirst.CreditTotal(), credit + 1);
    MessageList longFirst;
    longFirst.addToSMS(QStringLiteral("5321234568"), text(length));
    longFirst.addToSMS(QStringLiteral("5321234567"), text(10));
    // Order decides the kind: a long text first followed by a short one gives kind 2, whereas a
    // short one first keeps kind 1.
    QCOMPARE(longFirst.MessageKind(), kind == 1 ? 2 : 0);
    QCOMPARE(longFirst.requiredCredit(), 2); // kinds 0 and 2: one a row
}

void TestSmsCore::kindFollowsOrder()
{
    MessageList l;
    // 200 and 300 characters are both past 160, so kind 1, and the required credit is the sum of
    // their parts, 2 + 2.
    l.addToSMS("1", text(200));
    l.addToSMS("2", text(300));
    QCOMPARE(l.MessageKind(), 1);
    QCOMPARE(l.requiredCredit(), 4);
    l.addToSMS("3", text(20));
    // A short text after long ones turns the list into kind 2. A later long row leaves it at 2,
    // and the required credit becomes one per row, 4 for the 4 rows.
    QCOMPARE(l.MessageKind(), 2);
    l.addToSMS("4", text(500));
    QCOMPARE(l.MessageKind(), 2);
    QCOMPARE(l.requiredCredit(), 4);
    // The total still counts every row's real parts: 500 characters is 500/153 rounded up, which
    // is 4.
    QCOMPARE(l.CreditTotal(), 2 + 2 + 1 + 4);
}

void TestSmsCore::removingRecomputes()
{
    MessageList l;
    l.addToSMS("1", text(400));
    l.addToSMS("2", text(20));
    QCOMPARE(l.MessageKind(), 2);
    // Removing the short row makes the list recompute its kind from the rows left: a lone
    // 400-character row is kind 1 with 3 credits (400/153 rounded up).
    l.removeAt(1);
    QCOMPARE(l.MessageKind(), 1);
    QCOMPARE(l.CreditTotal(), 3);
    QCOMPARE(l.requiredCredit(), 3);
    l.removeAt(0);
    QCOMPARE(l.MessageKind(), 0);
    // An empty list totals 0 credits, unlike a list with one empty-text row, which totals 1.
    QCOMPARE(l.CreditTotal(), 0);
    l.removeAt(5); // nothing there: nothing happens
    QCOMPARE(l.size(), 0);
}

void TestSmsCore::tooLongIsLeftOutAndCounted()
{
    MessageList l;
    // 1000 characters is accepted and 1001 is refused, and so is a 51-character number. Refused
    // pairs are not stored but are counted in `leftOut()`.
    QVERIFY(l.addToSMS("1", text(1000)));
    QVERIFY(!l.addToSMS("2", text(1001)));
    QVERIFY(!l.addToSMS(text(51, QLatin1Char('5')), "x"));
    QCOMPARE(l.size(), 1);
    QCOMPARE(l.leftOut(), 2);
    // Only the accepted row counts toward the total: 1000/153 rounded up is 7.
    QCOMPARE(l.CreditTotal(), 7);
}

// Rows of every length the list takes (empty to the longest, surrogate pairs
// included), enough to fill several of its blocks, with rows removed and a copy
// taken on the way: every row read back as it was given, in order, the copy
// untouched by what came after. MESSAGELIST_SEED replays a run.
void TestSmsCore::rowsKeptAsGiven()
{
    // Read as unsigned: a seed past 2^31 is replayed too.
    const quint32 seed = qEnvironmentVariableIsSet("MESSAGELIST_SEED")
                             ? qgetenv("MESSAGELIST_SEED").toUInt()
                             : QRandomGenerator::system()->generate();
    // Printing the seed lets a failed run be replayed by setting MESSAGELIST_SEED to it. The
    // seeded generator makes every later draw follow from that one number.
    qInfo("MESSAGELIST_SEED=%u", seed);
    QRandomGenerator random(seed);
    // Every kind of UTF-16 unit a row may hold: ASCII (NUL included), Latin-1,
    // Turkish letters, the rest of the BMP, surrogate pairs, and now and then
    // half a pair alone, which the list keeps as given too.
    const auto anyUnit = [&random]() -> char16_t {
        // Six cases with equal odds. Case 0 includes NUL. Case 3 spans U+0800 to U+D7FF and case 4
        // spans U+E000 to U+FFFF, so no surrogate half comes from here; lone halves come only from
        // `anyText`.
        switch (random.bounded(6)) {
        case 0: return char16_t(random.bounded(0x80));
        case 1: return char16_t(0x80 + random.bounded(0x80));
        case 2: return u"şŞğĞıİçÇöÖüÜ"[random.bounded(12)];
        case 3: return char16_t(0x800 + random.bounded(0xD800 - 0x800));
        case 4: return char16_t(0xE000 + random.bounded(0x2000));
        default: return char16_t(u'a' + random.bounded(26));
        }
    };
    // Decided once per run, so about half of all runs contain no lone surrogate at all.
    const bool lonesAllowed = random.bounded(2) == 0;
    const auto anyText = [&](int length) {
        QString s;
        while (s.size() < length) {
            // A pair is added only when two units of room remain and every other branch adds one
            // unit, so the text always ends at exactly `length` UTF-16 units, never one more.
            if (length - s.size() >= 2 && random.bounded(8) == 0)
                s += QString::fromUcs4(U"\U0001F600");
            else if (lonesAllowed && random.bounded(400) == 0)
                s += QChar(char16_t(0xD800 + random.bounded(0x800))); // half a pair, either half
            else
                s += QChar(anyUnit());
        }
        return s;
    };
    MessageList list;
    QList<QPair<QString, QString>> given;
    MessageList copy;
    QList<QPair<QString, QString>> copied;
    const int rows = 3000; // about 1.5 million characters: two blocks and more
    for (int i = 0; i < rows; ++i) {
        // One number in three takes a random length from 0 to MaxNumberLength inclusive; the rest
        // are 10 long. Texts run from 0 to MaxTextLength inclusive, so every pair lies within the
        // bounds and must be accepted.
        const int numberLength = random.bounded(3) == 0 ? random.bounded(MessageList::MaxNumberLength + 1) : 10;
        const int textLength = random.bounded(MessageList::MaxTextLength + 1);
        const QString number = anyText(numberLength);
        const QString body = anyText(textLength);
        QVERIFY(list.addToSMS(number, body));
        given.append({number, body});
        if (random.bounded(50) == 0) {
            // `given` has just had a row appended, so it is never empty here, and the bounded draw
            // stays a valid index for both `list` and `given`.
            const qsizetype gone = random.bounded(qsizetype(given.size()));
            list.removeAt(gone);
            given.removeAt(gone);
        }
        if (i == rows / 2) {
            // The copy is taken halfway through. The second `check` proves that the adds and
            // removes which follow leave it as it was.
            copy = list;
            copied = given;
        }
    }
    // Compares the size and each row in order, then sums `creditOf` over the expected texts to
    // check the list's running total. The final index check confirms that `rows()` yields exactly
    // `size()` items.
    const auto check = [](const MessageList &l, const QList<QPair<QString, QString>> &expected) {
        QCOMPARE(l.size(), expected.size());
        qint64 credit = 0;
        qsizetype i = 0;
        for (const MessageList::Row &row : l.rows()) {
            QCOMPARE(row.GsmNo, expected.at(i).first);
            QCOMPARE(row.Mesaj, expected.at(i).second);
            credit += MessageList::creditOf(expected.at(i).second.size());
            ++i;
        }
        QCOMPARE(i, expected.size());
        QCOMPARE(l.CreditTotal(), credit);
    };
    check(list, given);
    // A failing QCOMPARE inside the lambda returns only from the lambda, so this check stops the
    // second comparison from piling reports onto the first failure.
    if (QTest::currentTestFailed())
        return;
    check(copy, copied);
}

// Pairs given as their UTF-8 bytes (as a clean UTF-8 file gives them) make
// the list their decoded text makes: the same rows read back, kind, credit
// and pairs left out, whatever the characters (ASCII with NUL, Turkish
// letters, the rest of the BMP, U+FEFF first, characters past U+FFFF) and
// lengths about the bounds; and a number's bytes give the number its text
// gives. MESSAGELIST_UTF8_SEED replays a run.
void TestSmsCore::utf8RowsAsTheirText()
{
    const quint32 seed = qEnvironmentVariableIsSet("MESSAGELIST_UTF8_SEED")
                             ? qgetenv("MESSAGELIST_UTF8_SEED").toUInt()
                             : QRandomGenerator::system()->generate();
    qInfo("MESSAGELIST_UTF8_SEED=%u", seed);
    QRandomGenerator random(seed);
    const auto anyCharacter = [&random]() -> QString {
        // Seven cases in which the default covers two of them, so plain letters come up twice as
        // often. Case 3 adds two units, so `anyText` can overshoot its length by one.
        switch (random.bounded(7)) {
        case 0: return QString(QChar(char16_t(random.bounded(0x80))));
        case 1: return QString(QChar(u"şŞğĞıİçÇöÖüÜ"[random.bounded(12)]));
        case 2: return QString(QChar(char16_t(0x800 + random.bounded(0xD800 - 0x800))));
        case 3: return QString::fromUcs4(U"\U0001F600");
        // U+FEFF can land first in a text, where its UTF-8 bytes look like a byte-order mark. The
        // byte path must keep it just as the text path does.
        case 4: return QString(QChar(0xFEFF));
        default: return QString(QChar(char16_t(u'a' + random.bounded(26))));
        }
    };
    const auto anyText = [&](int length) {
        QString s;
        while (s.size() < length)
            s += anyCharacter();
        return s;
    };
    // Numbers as a file may write them: digits, the signs a number may carry,
    // and now and then a letter or a digit of another script.
    const auto anyNumber = [&random]() {
        // Three draws in four take one of the first ten characters, the digits. Otherwise any
        // character of the string may be drawn: space, +, (, ), -, ., x or one of the non-ASCII
        // characters at its end. Lengths run from 0 to 15.
        static const QString signs = QStringLiteral("0123456789012345678955 +()-.xٳ٣ş");
        QString s;
        const int length = int(random.bounded(16));
        for (int i = 0; i < length; ++i)
            s += signs.at(random.bounded(random.bounded(4) == 0 ? signs.size() : 10));
        return s;
    };
    MessageList fromText;
    MessageList fromBytes;
    const int rows = 3000;
    for (int i = 0; i < rows; ++i) {
        const QString rawNumber = anyNumber();
        char ten[10];
        // The byte overload writes ten characters into `ten`, with no terminator read, and returns
        // whether it found a number. The text overload returns the number or an empty string. Both
        // must agree on success and on the ten characters.
        const bool numbered = NormalizeGsmNo(rawNumber.toUtf8(), ten);
        const QString number = NormalizeGsmNo(rawNumber);
        QVERIFY2(numbered == !number.isEmpty() && (!numbered || QString::fromLatin1(ten, 10) == number),
                 qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(rawNumber)));
        // One row in four uses random text up to MaxNumberLength + 2 characters long as its
        // number, so it can break the limit. The others use the normalized number, which may be
        // empty.
        const QString given = random.bounded(4) == 0 ? anyText(int(random.bounded(MessageList::MaxNumberLength + 3)))
                                                     : number;
        const int bound = random.bounded(2) == 0 ? MessageList::MaxTextLength : 170;
        // Lengths run from bound − 10 to bound + 9, with one more possible from a pair. That
        // places them around MaxTextLength, or at 160 to 179 around the 160/161 kind boundary.
        const QString body = anyText(bound - 10 + int(random.bounded(20)));
        // Equal return values mean the same pairs are accepted or refused, whichever form they
        // arrive in.
        QCOMPARE(fromBytes.addUtf8ToSMS(given.toUtf8(), body.toUtf8()), fromText.addToSMS(given, body));
    }
    QCOMPARE(fromBytes.size(), fromText.size());
    for (qsizetype i = 0; i < fromText.size(); ++i) {
        const MessageList::Row a = fromBytes.at(i);
        const MessageList::Row b = fromText.at(i);
        QVERIFY2(a.GsmNo == b.GsmNo && a.Mesaj == b.Mesaj,
                 qPrintable(QStringLiteral("seed %1, row %2").arg(seed).arg(i)));
    }
    QCOMPARE(fromBytes.MessageKind(), fromText.MessageKind());
    QCOMPARE(fromBytes.CreditTotal(), fromText.CreditTotal());
    QCOMPARE(fromBytes.leftOut(), fromText.leftOut());
    // Guards against a run that never met a refusal or refused most rows, which would make the
    // comparisons above prove little.
    QVERIFY(fromText.leftOut() > 0 && fromText.size() > rows / 2); // both sides of the bounds were met
}

// A file's line count asks for room ahead, and a file of blank lines counts
// many lines and no row: the room asked for is bounded, so the reading is
// never refused for memory it would not use.
void TestSmsCore::roomForAFileOfBlankLines()
{
    MessageList list;
    // The test passes only if asking for room for a trillion rows neither throws nor ends the
    // process. The row added afterwards must still read back unchanged.
    list.reserve(qsizetype(1'000'000'000'000));
    QVERIFY(list.addToSMS(QStringLiteral("905321234567"), QStringLiteral("Merhaba")));
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.at(0).GsmNo, QStringLiteral("905321234567"));
    QCOMPARE(list.at(0).Mesaj, QStringLiteral("Merhaba"));
}

void TestSmsCore::packages_data()
{
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("body");
    const QString t100 = text(100);
    const QString t400 = text(400);
    // One shared text gives a single Mesgbody and a comma-terminated Numbers list, with action 0
    // when short and 40 when past 160 characters.
    QTest::newRow("same-short") << QStringList{"5321", "5322", "5323"} << QStringList{t100, t100, t100} << 0
                                << "<Action>0</Action><Mesgbody>" + t100 + "</Mesgbody><Numbers>5321,5322,5323,</Numbers>";
    QTest::newRow("same-long") << QStringList{"5321", "5322", "5323"} << QStringList{t400, t400, t400} << 40
                               << "<Action>40</Action><Mesgbody>" + t400 + "</Mesgbody><Numbers>5321,5322,5323,</Numbers>";
    // Differing short texts give action 1 with one Message per row, each holding its own body and
    // number.
    QTest::newRow("different-short") << QStringList{"5321", "5322"} << QStringList{"Ali", "Veli"} << 1
                                     << "<Action>1</Action><Messages><Message><Mesgbody>Ali</Mesgbody><Number>5321</Number>"
                                        "</Message><Message><Mesgbody>Veli</Mesgbody><Number>5322</Number></Message></Messages>";
    // Long then short (kind 2) goes as action 1 with the long text cut to 160 characters, and "ı"
    // in "kısa" written as "i".
    QTest::newRow("long-then-short-cut") << QStringList{"5321", "5322"} << QStringList{t400, "kısa"} << 1
                                         << "<Action>1</Action><Messages><Message><Mesgbody>" + text(160)
                                                + "</Mesgbody><Number>5321</Number></Message><Message><Mesgbody>kisa"
                                                  "</Mesgbody><Number>5322</Number></Message></Messages>";
    // Short then long (kind 1) goes as action 41 with the long text whole.
    QTest::newRow("short-then-long-whole") << QStringList{"5321", "5322"} << QStringList{"kısa", t400} << 41
                                           << "<Action>41</Action><Messages><Message><Mesgbody>kisa</Mesgbody><Number>5321"
                                              "</Number></Message><Message><Mesgbody>" + t400
                                                  + "</Mesgbody><Number>5322</Number></Message></Messages>";
    // Cleaning maps Turkish letters to ASCII, "&" to "-" and angle brackets to square ones.
    QTest::newRow("cleaned") << QStringList{"5321"} << QStringList{"Şükrü & Çiğdem <é> İĞÜÖ"} << 0
                             << "<Action>0</Action><Mesgbody>Sukru - Cigdem [e] IGUO</Mesgbody><Numbers>5321,</Numbers>";
    // An empty number, a number with a comma and an empty text are each left out, so only "5321"
    // remains, as action 0.
    QTest::newRow("empty-and-comma-left-out") << QStringList{"5321", "", "5322,5323", "5324"}
                                              << QStringList{"a", "a", "a", ""} << 0
                                              << "<Action>0</Action><Mesgbody>a</Mesgbody><Numbers>5321,</Numbers>";
}

void TestSmsCore::packages()
{
    QFETCH(QStringList, numbers);
    QFETCH(QStringList, texts);
    QFETCH(int, action);
    QFETCH(QString, body);
    MessageList l;
    for (int i = 0; i < numbers.size(); ++i)
        l.addToSMS(numbers.at(i), texts.at(i));
    const auto p = SmsPackage::build(l, request(l.MessageKind()));
    QVERIFY(p);
    QCOMPARE(p->action, action);
    // The whole document is compared, so any added, missing or reordered element fails the row.
    QCOMPARE(p->document, Head + body + Tail);
}

void TestSmsCore::cutThenClean()
{
    // Kind 2: a 200-character text with CR LF among its first 160 goes as 158.
    MessageList l;
    l.addToSMS("5321", text(50) + "\r\n" + text(148, QLatin1Char('b')));
    l.addToSMS("5322", "kısa");
    QCOMPARE(l.MessageKind(), 2);
    const auto p = SmsPackage::build(l, request(2));
    QVERIFY(p);
    QCOMPARE(p->action, 1);
    // The first 160 units are 50 × a, CR, LF and 108 × b. Removing the break after the cut leaves
    // 50 + 108 = 158 characters.
    QVERIFY(p->document.contains("<Mesgbody>" + text(50) + text(108, QLatin1Char('b')) + "</Mesgbody>"));
    // Action 0 cleans first, then cuts: 160 characters of the cleaned text.
    const QString withBreak = text(50) + "\r\n" + text(148, QLatin1Char('b'));
    MessageList same;
    same.addToSMS("5321", withBreak);
    same.addToSMS("5322", withBreak);
    const auto bulk = SmsPackage::build(same, request(2));
    QVERIFY(bulk);
    QCOMPARE(bulk->action, 0);
    // Cleaning first leaves 50 + 148 = 198 characters, and the cut keeps 160 of them: 50 × a and
    // 110 × b. The action is 0 even under request kind 2, because every row carries the same text.
    QVERIFY(bulk->document.contains("<Mesgbody>" + text(50) + text(110, QLatin1Char('b')) + "</Mesgbody>"));
}

void TestSmsCore::rowsTakingPart()
{
    MessageList l;
    l.addToSMS("5321", "a");
    l.addToSMS("", "a");
    l.addToSMS("53,21", "a");
    l.addToSMS("5322", "");
    // The empty number, the number with a comma and the empty text count as left out, which leaves
    // 1 of the 4 rows taking part.
    QCOMPARE(SmsPackage::rowsLeftOut(l), 3);
    const auto p = SmsPackage::build(l, request(0));
    QCOMPARE(p->rowsTakingPart, 1);
    // The reference row is the current one: a differing row makes it one text per number.
    MessageList m;
    m.addToSMS("5321", "a");
    m.addToSMS("5322", "b");
    auto r = request(0);
    r.referenceRow = 1;
    QCOMPARE(SmsPackage::build(m, r)->action, 1);
}

void TestSmsCore::stopFlagSendsNothingPartial()
{
    MessageList l;
    for (int i = 0; i < 10; ++i)
        l.addToSMS(QString::number(5320000000LL + i), "a");
    // Stopped while the rows are looked over, or while the document is written
    // (every row was looked at: 10 asks), nothing comes out.
    for (const int stopAt : {3, 12}) {
        int asked = 0;
        QByteArray body = "old";
        // The stop callback returns true once asked exceeds `stopAt`. With 3 it fires while the 10
        // rows are looked over; with 12 it fires on the 13th ask, while writing. The body is
        // preset to "old" so the test can show a stopped build empties it rather than leaving old
        // or partial bytes.
        QVERIFY(!SmsPackage::buildForPosting(l, request(0), [&] { return ++asked > stopAt; }, &body));
        // Exactly `stopAt` + 1 asks: once the callback says stop, it is never asked again.
        QCOMPARE(asked, stopAt + 1);
        QVERIFY(body.isEmpty());
    }
    MessageList mixed = l;
    mixed.addToSMS("5329999999", "b");
    int asked = 0;
    // 11 rows take 11 asks to look over, so the 14th ask falls while the one-text-per-number
    // document is being written.
    QVERIFY(!SmsPackage::build(mixed, request(0), [&asked] { return ++asked > 13; }));
    QCOMPARE(asked, 14);
}

void TestSmsCore::hostileValuesStayInsideTheirElements()
{
    MessageList l;
    l.addToSMS("53<1>", "x");
    l.addToSMS("5322", "y");
    auto r = request(0);
    // A password that tries to close its element and open another. It must come out escaped inside
    // PassWord.
    r.password = "a&b</PassWord><Action>9";
    const auto p = SmsPackage::build(l, r);
    QVERIFY(p->document.contains("<PassWord>a&amp;b&lt;/PassWord&gt;&lt;Action&gt;9</PassWord>"));
    QVERIFY(p->document.contains("<Number>53&lt;1&gt;</Number>"));
    // Reading the document to its end confirms that the escaped values left it well-formed XML.
    QXmlStreamReader reader(p->document);
    while (!reader.atEnd())
        reader.readNext();
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
}

void TestSmsCore::scheduleText_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("expected");
    // Day, month, four-digit year, hour and minute, each zero-padded: 5 March 2026 07:04:59 gives
    // "050320260704". The seconds are dropped, not rounded.
    QTest::newRow("year-end") << QDate(2026, 12, 31) << QTime(23, 59) << "311220262359";
    QTest::newRow("padding") << QDate(2026, 3, 5) << QTime(7, 4, 59) << "050320260704";
}

void TestSmsCore::scheduleText()
{
    QFETCH(QDate, day);
    QFETCH(QTime, time);
    QFETCH(QString, expected);
    QCOMPARE(SmsPackage::scheduleText(day, time), expected);
    MessageList l;
    l.addToSMS("5321", "a");
    auto r = request(0);
    r.sDate = SmsPackage::scheduleText(day, time);
    // The schedule text goes verbatim into SDate, the last element before the closing tag.
    QVERIFY(SmsPackage::build(l, r)->document.endsWith("<SDate>" + expected + "</SDate></MainmsgBody>"));
}

void TestSmsCore::replies_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("replied"); // false: the request never left ("-1" is the client's own)
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("reportPage");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<int>("icon");
    // Icons are stored as ints so the table can hold them as a plain column.
    const int info = int(Prompt::Icon::Information), critical = int(Prompt::Icon::Critical),
              warning = int(Prompt::Icon::Warning);
    const QString notSent = QStringLiteral("Mesaj gönderimi gerçekleştirilemedi.");
    const QString unknown = QStringLiteral("Mesaj gönderiminin sonucu alınamadı.");
    // Both "ID 77" and a bare "ID" count as accepted and lead to the report page.
    QTest::newRow("id") << "ID 77" << true << int(SendReply::Kind::Accepted) << true << "Mesaj Başarı İle Gönderildi." << info;
    QTest::newRow("id-bare") << "ID" << true << int(SendReply::Kind::Accepted) << true << "Mesaj Başarı İle Gönderildi." << info;
    QTest::newRow("never-left") << "-1" << false << int(SendReply::Kind::NoConnection) << true << notSent << critical;
    QTest::newRow("01") << "01" << true << int(SendReply::Kind::LoginRefused) << true << notSent << critical;
    QTest::newRow("02") << "02" << true << int(SendReply::Kind::NoCredit) << true << notSent << critical;
    QTest::newRow("03") << "03" << true << int(SendReply::Kind::Other) << true << notSent << critical;
    // Replies 04 and 05 show a message of their own and are the only rows that skip the report
    // page.
    QTest::newRow("04") << "04" << true << int(SendReply::Kind::Proxy) << false << "SMS Merkezine İlgili Bilgiler Gönderilemiyor" << critical;
    QTest::newRow("05") << "05" << true << int(SendReply::Kind::Proxy) << false << "SMS Merkezine İlgili Bilgiler Gönderilemiyor" << critical;
    // Anything else once the request may have arrived: never "not sent".
    QTest::newRow("id-lower") << "id 5" << true << int(SendReply::Kind::Unknown) << true << unknown << warning;
    QTest::newRow("04-blank") << "04 " << true << int(SendReply::Kind::Unknown) << true << unknown << warning;
    // The same "-1" is NoConnection when no reply came, but Unknown when it is the text of an
    // actual reply.
    QTest::newRow("minus-one-reply") << "-1" << true << int(SendReply::Kind::Unknown) << true << unknown << warning;
    QTest::newRow("empty") << "" << true << int(SendReply::Kind::Unknown) << true << unknown << warning;
}

void TestSmsCore::replies()
{
    QFETCH(QString, reply);
    QFETCH(bool, replied);
    QFETCH(int, kind);
    QFETCH(bool, reportPage);
    QFETCH(QString, firstLine);
    QFETCH(int, icon);
    // The outcome must be Unknown exactly for the rows whose kind is Unknown.
    const SendOutcome outcome = SendOutcomes::ofGateway(replied, replied, reply);
    QCOMPARE(outcome == SendOutcome::Unknown, kind == int(SendReply::Kind::Unknown));
    // When nothing was replied, the screen gets "-1" with Refused in place of the gateway outcome,
    // which is what the never-left row expects.
    const SendReply::Outcome o = SendReply::resultScreenOutcome(replied ? reply : QStringLiteral("-1"),
                                                                replied ? outcome : SendOutcome::Refused);
    QCOMPARE(int(o.kind), kind);
    QCOMPARE(o.toReportPage, reportPage);
    QCOMPARE(o.lines.first(), firstLine);
    QCOMPARE(int(o.icon), icon);
}

// The table shows that a later date always ticks. Today or an earlier year always clears. An
// earlier month or day within the current year keeps whatever tick was there before.
void TestSmsCore::dateRule_data()
{
    QTest::addColumn<QDate>("chosen");
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("after");
    // Today is 15 June 2026.
    QTest::newRow("later-year") << QDate(2027, 1, 1) << false << true;
    QTest::newRow("earlier-year") << QDate(2025, 12, 31) << true << false;
    QTest::newRow("later-month") << QDate(2026, 7, 1) << false << true;
    QTest::newRow("later-day") << QDate(2026, 6, 16) << false << true;
    QTest::newRow("today") << QDate(2026, 6, 15) << true << false;
    QTest::newRow("earlier-month-ticked") << QDate(2026, 5, 20) << true << true;
    QTest::newRow("earlier-month-unticked") << QDate(2026, 5, 20) << false << false;
    QTest::newRow("earlier-day") << QDate(2026, 6, 14) << true << true;
}

void TestSmsCore::dateRule()
{
    QFETCH(QDate, chosen);
    QFETCH(bool, before);
    QFETCH(bool, after);
    QCOMPARE(ScheduleRule::afterDateChange(chosen, QDate(2026, 6, 15), before), after);
}

// The table shows that a later time always ticks and an equal time clears. An earlier hour or
// minute clears even when ticked, and an earlier second alone keeps the previous tick.
void TestSmsCore::timeRule_data()
{
    QTest::addColumn<QTime>("chosen");
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("after");
    // Now is 14:30:30.
    QTest::newRow("equal") << QTime(14, 30, 30) << true << false;
    QTest::newRow("later-hour") << QTime(15, 0, 0) << false << true;
    QTest::newRow("earlier-hour") << QTime(13, 59, 59) << true << false;
    QTest::newRow("later-minute") << QTime(14, 31, 0) << false << true;
    QTest::newRow("earlier-minute") << QTime(14, 29, 59) << true << false;
    QTest::newRow("later-second") << QTime(14, 30, 31) << false << true;
    QTest::newRow("earlier-second-ticked") << QTime(14, 30, 29) << true << true;
    QTest::newRow("earlier-second-unticked") << QTime(14, 30, 29) << false << false;
}

void TestSmsCore::timeRule()
{
    QFETCH(QTime, chosen);
    QFETCH(bool, before);
    QFETCH(bool, after);
    QCOMPARE(ScheduleRule::afterTimeChange(chosen, QTime(14, 30, 30), before), after);
}

void TestSmsCore::logRow()
{
    TestDatabase tdb;
    QVERIFY(tdb.isValid());
    // The values carry quotes, a closing parenthesis, a semicolon and "--". The read-back below
    // expects each one stored verbatim in its own column.
    QVERIFY(SentMessageLog::insert(tdb.db(), "1'); --", "Dosyadan SMS Gönder", "İlk Kayıt :O'Neil",
                                   QDateTime(QDate(2026, 3, 5), QTime(7, 4, 9)), "mark'1"));
    const auto rows = Sql::rows(tdb.db(), "SELECT msgid, msgtype, msgbody, msgdate, sendid FROM GidenMesaj");
    QVERIFY(rows);
    QCOMPARE(rows->size(), 1);
    // The date is stored as text in "yyyy-MM-dd HH:mm:ss" form, with zero padding: 7:04:09 reads
    // "07:04:09".
    QCOMPARE(rows->at(0),
             (Sql::Row{"1'); --", "Dosyadan SMS Gönder", "İlk Kayıt :O'Neil", "2026-03-05 07:04:09", "mark'1"}));
    // For the only inserted row's mark the lookup gives 1. A mark with no row gives 0 rather than
    // an empty optional.
    QCOMPARE(SentMessageLog::rowOf(tdb.db(), "mark'1"), std::optional<qint64>(1));
    QCOMPARE(SentMessageLog::rowOf(tdb.db(), "other"), std::optional<qint64>(0));
}

// No widgets are created, so the tests run under a QCoreApplication.
QTEST_GUILESS_MAIN(TestSmsCore)
#include "tst_smscore.moc"

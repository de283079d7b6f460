// One grammar for a delimited text file, through both of its readers: the
// spreadsheet import and "Dosyadan SMS". Files are generated from seeded
// random records over every way a file can be written (line endings, the
// separator, quoting, Alt+Enter in a cell, doubled quotes, a message line that
// begins with a number and the separator, encodings, a heading or none); each
// reader must give back every record, number and whole text, as it was made,
// and both the same records. A failing case prints its seed:
// TEXTORIA_GRAMMAR_SEED=<seed> replays that case alone.
#include "core/db/sqlutil.h"
#include "core/sheets/sendfile.h"
#include "core/sheets/spreadsheetreader.h"
#include "core/text/textcodec.h"
#include "import/spreadsheetimport.h"
#include "sms/frmdosyasms.h"
#include "importfixtures.h"
#include "support/testdatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

namespace {

enum class Ending { CrLf, Lf, Cr, Mixed };
enum class Quoting { None, Needed, All };
enum class Encoding { Utf8, Utf8Bom, Windows1254, Utf16Le };

const char *name(Ending e)
{
    static const char *names[] = {"CRLF", "LF", "CR", "mixed"};
    return names[int(e)];
}
const char *name(Quoting q)
{
    static const char *names[] = {"unquoted", "quoted-where-needed", "all-quoted"};
    return names[int(q)];
}
const char *name(Encoding e)
{
    static const char *names[] = {"UTF-8", "UTF-8-BOM", "Windows-1254", "UTF-16LE"};
    return names[int(e)];
}

struct Record {
    QString number;
    QString text;
};

// One generated file: how it is written, and what it holds.
struct Case {
    quint64 seed = 0;
    Ending ending = Ending::CrLf;
    QString separator;
    Quoting quoting = Quoting::None;
    Encoding encoding = Encoding::Utf8;
    bool heading = false;
    QList<Record> records;
    QByteArray bytes;

    QString describe() const
    {
        return QStringLiteral("seed %1: %2, separator '%3', %4, %5, %6, %7 records")
            .arg(seed)
            .arg(QLatin1String(name(ending)), separator == u"\t" ? QStringLiteral("TAB") : separator,
                 QLatin1String(name(quoting)), QLatin1String(name(encoding)),
                 heading ? QStringLiteral("heading") : QStringLiteral("no heading"))
            .arg(records.size());
    }
};

// Words of Turkish messages: every letter is in the Turkish code page, so any
// of them may be written in any encoding.
const QStringList words{
    QStringLiteral("Sayın"),  QStringLiteral("müşterimiz"), QStringLiteral("Kampanya"), QStringLiteral("bilgisi"),
    QStringLiteral("için"),   QStringLiteral("İyi"),        QStringLiteral("günler"),   QStringLiteral("dileriz"),
    QStringLiteral("ŞÜKRÜ"),  QStringLiteral("ÇAĞRI"),      QStringLiteral("Işık"),     QStringLiteral("randevunuz"),
    QStringLiteral("yarın"),  QStringLiteral("14:30"),      QStringLiteral("%20"),      QStringLiteral("indirim"),
    QStringLiteral("Öztürk"), QStringLiteral("Gül"),        QStringLiteral("arayınız"), QStringLiteral("Bey'i"),
};

QString number(QRandomGenerator &random)
{
    return QStringLiteral("53%1").arg(random.bounded(100000000), 8, 10, QLatin1Char('0'));
}

QString phrase(QRandomGenerator &random, int from, int to)
{
    QStringList out;
    for (int i = random.bounded(from, to + 1); i > 0; --i)
        out << words[random.bounded(int(words.size()))];
    return out.join(u' ');
}

// A message a user may write in the cell. Where the file quotes as a
// spreadsheet does, the cell may hold anything; where it does not (a list
// typed in a text editor), no separator and no line break.
QString message(QRandomGenerator &random, const Case &c)
{
    const bool quoted = c.quoting != Quoting::None;
    const QString cellBreaks[] = {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r")};
    const auto cellBreak = [&] { return cellBreaks[random.bounded(3)]; };
    switch (random.bounded(quoted ? 8 : 4)) {
    case 0: return phrase(random, 1, 6);
    // Quotes a user typed: around a word inside, at the start with more after.
    case 1: return phrase(random, 1, 2) + QStringLiteral(" \"") + phrase(random, 1, 1) + QStringLiteral("\" ") +
                   phrase(random, 1, 2);
    case 2: return QStringLiteral("\"") + phrase(random, 1, 2) + QStringLiteral("\" ") + phrase(random, 1, 3);
    case 3: return phrase(random, 1, 3) + QStringLiteral(" 5329998870 ") + phrase(random, 1, 2);
    // Alt+Enter: a break inside the cell, one or more.
    case 4: return phrase(random, 1, 3) + cellBreak() + phrase(random, 1, 3);
    // The separator inside; doubled quotes at either end.
    case 5: return phrase(random, 1, 2) + c.separator + QLatin1Char(' ') + phrase(random, 1, 2);
    case 6: return QStringLiteral("\"") + phrase(random, 1, 2) + QStringLiteral("\"") + cellBreak() +
                   phrase(random, 1, 2) + QStringLiteral(" \"son\"");
    // A message's second line that begins with a number and the separator:
    // as a line of its own it would be a record.
    default:
        return phrase(random, 1, 3) + QLatin1Char(',') + cellBreak() + number(random) + c.separator +
               QStringLiteral(" Ahmet ") + phrase(random, 1, 2) + QLatin1Char('"');
    }
}

QString cell(const QString &text, const Case &c, bool quote)
{
    const bool needed = text.contains(c.separator) || text.contains(u'"') || text.contains(u'\n') ||
                        text.contains(u'\r');
    if (c.quoting == Quoting::None || (c.quoting == Quoting::Needed && !needed && !quote))
        return text;
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QByteArray encode(const QString &text, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8: return text.toUtf8();
    case Encoding::Utf8Bom: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case Encoding::Windows1254: return Windows1254::encode(text);
    case Encoding::Utf16Le: {
        QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        return encoder(text);
    }
    }
    return {};
}

Case generate(quint64 seed)
{
    QRandomGenerator random(seed);
    Case c;
    c.seed = seed;
    c.ending = Ending(random.bounded(4));
    const QString separators[] = {QStringLiteral(";"), QStringLiteral(","), QStringLiteral("\t")};
    c.separator = separators[random.bounded(3)];
    c.quoting = Quoting(random.bounded(3));
    c.encoding = Encoding(random.bounded(4));
    c.heading = random.bounded(2) == 1;
    const int count = random.bounded(2, 25);
    QSet<QString> numbers;
    while (c.records.size() < count) {
        Record r{number(random), {}};
        if (numbers.contains(r.number))
            continue;
        numbers.insert(r.number);
        r.text = message(random, c);
        c.records.append(r);
    }
    const QString endings[] = {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r")};
    const auto lineEnd = [&] {
        return c.ending == Ending::Mixed ? endings[random.bounded(3)] : endings[int(c.ending)];
    };
    QString text;
    if (c.heading)
        text += QStringLiteral("GsmNo") + c.separator + QStringLiteral("Ad") + lineEnd();
    for (qsizetype i = 0; i < c.records.size(); ++i) {
        const Record &r = c.records[i];
        text += cell(r.number, c, c.quoting == Quoting::All) + c.separator + cell(r.text, c, false);
        // The last line has no break now and then, as a typed list ends.
        if (i + 1 < c.records.size() || random.bounded(3) != 0)
            text += lineEnd();
    }
    c.bytes = encode(text, c.encoding);
    return c;
}

QString shown(const QString &text)
{
    return QString(text).replace(u'\r', QStringLiteral("<CR>")).replace(u'\n', QStringLiteral("<LF>"));
}


// Lines of a Turkish PC's file, the code page's (ş, ı: no UTF-8) or UTF-8's.
QByteArray codePageLine(int i)
{
    return Windows1254::encode(QStringLiteral("53200000%1;Şükrü Işık %1\r\n").arg(i, 2, 10, QLatin1Char('0')));
}
QByteArray utf8Line(int i)
{
    return QStringLiteral("53200000%1;Ayşe Çağrı %1\r\n").arg(i, 2, 10, QLatin1Char('0')).toUtf8();
}

} // namespace

class TestTextGrammar : public QObject
{
    Q_OBJECT

private slots:
    // A list saved by LibreOffice on Linux with its defaults (LF lines, an LF
    // inside quotes for Alt+Enter): every row one message, whole, to its own
    // number, through "Dosyadan SMS" and the import alike.
    void libreOfficeList()
    {
        const QString folder = QStringLiteral(TEXTORIA_TEXT_DATA);
        QFile truthFile(folder + QStringLiteral("/libreoffice-linux-alt-enter.json"));
        QVERIFY(truthFile.open(QIODevice::ReadOnly));
        const QJsonArray truth = QJsonDocument::fromJson(truthFile.readAll()).array();
        QCOMPARE(truth.size(), 20);
        const QString path = folder + QStringLiteral("/libreoffice-linux-alt-enter.csv");
        const frmDosyaSMS::Reading reading = frmDosyaSMS::readFile(path, false, QStringLiteral(","));
        QCOMPARE(reading.outcome, frmDosyaSMS::Reading::Outcome::Read);
        QCOMPARE(reading.skipped, 0);
        QCOMPARE(reading.entries.size(), truth.size());
        for (qsizetype i = 0; i < truth.size(); ++i) {
            QCOMPARE(reading.entries[i].number, truth[i].toArray()[0].toString());
            QCOMPARE(reading.entries[i].text, truth[i].toArray()[1].toString());
        }

        TestDatabase tdb;
        const QSqlDatabase db = tdb.db();
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("kisiler.csv"));
        QFile list(path);
        QVERIFY(list.open(QIODevice::ReadOnly));
        QVERIFY(writeBytes(csv, QByteArray("GsmNo,Ad\n") + list.readAll()));
        SpreadsheetImport source;
        QVERIFY2(source.open(csv), qPrintable(source.errorText()));
        QString message;
        QVERIFY2(source.checkSheets(source.sheetNames(), &message), qPrintable(message));
        QVERIFY2(source.run(db, 0, nullptr, {}, &message), qPrintable(message));
        const auto rows = Sql::rows(db, QStringLiteral("SELECT GsmNo, Ad FROM TelDef ORDER BY id"));
        QVERIFY(rows);
        QCOMPARE(rows->size(), truth.size());
        for (qsizetype i = 0; i < truth.size(); ++i) {
            QCOMPARE(rows->at(i).value(0).toString(), truth[i].toArray()[0].toString());
            QCOMPARE(rows->at(i).value(1).toString(), truth[i].toArray()[1].toString());
        }
    }

    // A line that is text in either encoding, where one pasted file meets
    // another, and bytes that are no text in the reading chosen: read as
    // written, or refused by line with the reason.
    void narrowText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("texts");   // what each taken line's message is
        QTest::addColumn<QList<int>>("refused");  // the 1-based lines refused
        const auto lines = [](bool utf8, int from, int count) {
            QByteArray out;
            for (int i = from; i < from + count; ++i)
                out += utf8 ? utf8Line(i) : codePageLine(i);
            return out;
        };
        const auto texts = [](bool utf8, int from, int count) {
            QStringList out;
            for (int i = from; i < from + count; ++i)
                out << (utf8 ? QStringLiteral("Ayşe Çağrı %1") : QStringLiteral("Şükrü Işık %1"))
                              .arg(i, 2, 10, QLatin1Char('0'));
            return out;
        };
        // « and a no-break space, in UTF-8 (C2 AB C2 A0): in the code page "Â«Â".
        const QByteArray guillemets = QByteArray("5320000050;") + QStringLiteral("«\u00A0OK").toUtf8() + "\r\n";
        // "KÂ" and a no-break space in the code page (4B C2 A0): in UTF-8 "K" and a no-break space.
        const QByteArray kA = QByteArray("5320000050;") + Windows1254::encode(QStringLiteral("KÂ\u00A0")) + "\r\n";
        const QString guillemetsText = QStringLiteral("«\u00A0OK");
        const QString kAText = QStringLiteral("KÂ\u00A0");
        QTest::newRow("code-page-then-UTF-8-guillemets-first")
            << lines(false, 0, 5) + guillemets + lines(true, 10, 5)
            << texts(false, 0, 5) + QStringList{guillemetsText} + texts(true, 10, 5) << QList<int>{};
        QTest::newRow("UTF-8-guillemets-last-then-code-page")
            << lines(true, 0, 5) + guillemets + lines(false, 10, 5)
            << texts(true, 0, 5) + QStringList{guillemetsText} + texts(false, 10, 5) << QList<int>{};
        QTest::newRow("UTF-8-then-code-page-K-A-first")
            << lines(true, 0, 5) + kA + lines(false, 10, 5)
            << texts(true, 0, 5) + QStringList{kAText} + texts(false, 10, 5) << QList<int>{};
        QTest::newRow("code-page-K-A-last-then-UTF-8")
            << lines(false, 0, 5) + kA + lines(true, 10, 5)
            << texts(false, 0, 5) + QStringList{kAText} + texts(true, 10, 5) << QList<int>{};
        // Inside a file of one encoding, the file decides.
        QTest::newRow("code-page-K-A-inside") << lines(false, 0, 3) + kA + lines(false, 10, 3)
                                              << texts(false, 0, 3) + QStringList{kAText} + texts(false, 10, 3)
                                              << QList<int>{};
        QTest::newRow("UTF-8-guillemets-inside") << lines(true, 0, 3) + guillemets + lines(true, 10, 3)
                                                 << texts(true, 0, 3) + QStringList{guillemetsText} + texts(true, 10, 3)
                                                 << QList<int>{};
        // Before the first line that decides, and after the last.
        QTest::newRow("K-A-before-code-page") << kA + lines(false, 10, 3) << QStringList{kAText} + texts(false, 10, 3)
                                              << QList<int>{};
        QTest::newRow("guillemets-after-UTF-8") << lines(true, 0, 3) + guillemets
                                                << texts(true, 0, 3) + QStringList{guillemetsText} << QList<int>{};
        // Where a UTF-8 part meets a code page one, ®, ´ and a no-break space
        // after a small letter are UTF-8's (the code page's â is another byte).
        const QByteArray smallLetters = QStringLiteral("5320000051;Samsung® indirimi\r\n5320000052;Merhaba\u00A0Ahmet\r\n"
                                                       "5320000053;Ali´nin paketi\r\n").toUtf8();
        const QStringList smallLettersTexts{QStringLiteral("Samsung® indirimi"), QStringLiteral("Merhaba\u00A0Ahmet"),
                                            QStringLiteral("Ali´nin paketi")};
        QTest::newRow("UTF-8-small-letter-marks-then-code-page")
            << lines(true, 0, 3) + smallLetters + lines(false, 10, 3)
            << texts(true, 0, 3) + smallLettersTexts + texts(false, 10, 3) << QList<int>{};
        // With the UTF-8 mark, its lines before the code page's are the mark's.
        QTest::newRow("UTF-8-mark-capital-marks-then-code-page")
            << QByteArray("\xEF\xBB\xBF") + QStringLiteral("5320000054;OK®\r\n").toUtf8() + smallLetters
                   + lines(false, 10, 3)
            << QStringList{QStringLiteral("OK®")} + smallLettersTexts + texts(false, 10, 3) << QList<int>{};
        // A DOS file's ü (81) and ı (8D): unassigned in the code page, never sent.
        QTest::newRow("DOS-857-bytes-in-code-page")
            << lines(false, 0, 2) + QByteArray("5320000050;Ert\x81rk\r\n") + lines(false, 10, 1)
                   + QByteArray("5320000051;Kad\x8Dk\xEBy\r\n")
            << texts(false, 0, 2) + texts(false, 10, 1) << QList<int>{3, 5};
        // A C1 control in UTF-8 (C2 81) is no text either.
        QTest::newRow("C1-control-in-UTF-8") << lines(true, 0, 2) + QByteArray("5320000050;a\xC2\x81" "b\r\n")
                                             << texts(true, 0, 2) << QList<int>{3};
    }

    // A quote a user typed and never closed, before lines longer than a
    // thousand characters: the quote opens no cell (it would have to run on
    // past a million characters), and every line is its own record.
    void strayQuoteBeforeLongLines()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("uzun.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("5321111111,\"Merhaba\n") > 0);
        const QByteArray text = QByteArray("Uzun kampanya metni ").repeated(85);
        const int count = 40000; // 68 million characters after the quote
        for (int i = 0; i < count; ++i)
            QVERIFY(file.write(QByteArray::number(5330000000LL + i) + ',' + text + '\n') > 0);
        file.close();
        const frmDosyaSMS::Reading reading = frmDosyaSMS::readFile(path, false, QStringLiteral(","));
        QCOMPARE(reading.outcome, frmDosyaSMS::Reading::Outcome::Read);
        QCOMPARE(reading.entries.size(), count + 1);
        QCOMPARE(reading.entries.first().text, QStringLiteral("\"Merhaba"));
        QCOMPARE(reading.entries.last().number, QString::number(5330000000LL + count - 1));
        QCOMPARE(reading.entries.last().text, QString::fromLatin1(text));
    }

    void narrowText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, refused);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("liste.txt"));
        QVERIFY(writeBytes(path, bytes));
        const frmDosyaSMS::Reading reading = frmDosyaSMS::readFile(path, false, QStringLiteral(";"));
        QCOMPARE(reading.outcome, frmDosyaSMS::Reading::Outcome::Read);
        QStringList got;
        for (const frmDosyaSMS::Entry &e : reading.entries)
            got << e.text;
        QCOMPARE(got, texts);
        QList<int> named;
        for (int line : reading.undecodedLines)
            named << line + 1;
        QCOMPARE(named, refused);
        if (!refused.isEmpty()) {
            // The user reads which lines and why.
            const QString said = SpreadsheetErrors::undecodedLines(reading.undecodedLines);
            QVERIFY2(said.contains(QStringLiteral("karakter kodlamasına uymayan")), qPrintable(said));
            for (int line : refused)
                QVERIFY2(said.contains(QString::number(line)), qPrintable(said));
        }

        // The import of the same lines under a heading: the same texts, and the
        // refused lines never written.
        TestDatabase tdb;
        const QSqlDatabase db = tdb.db();
        const QString csv = dir.filePath(QStringLiteral("kisiler.csv"));
        QVERIFY(writeBytes(csv, QByteArray("GsmNo;Ad\r\n") + bytes));
        SpreadsheetImport source;
        QVERIFY2(source.open(csv), qPrintable(source.errorText()));
        QString message;
        QVERIFY2(source.checkSheets(source.sheetNames(), &message), qPrintable(message));
        QVERIFY2(source.run(db, 0, nullptr, {}, &message), qPrintable(message));
        QCOMPARE(message.contains(QStringLiteral("karakter kodlaması")), !refused.isEmpty());
        const auto rows = Sql::rows(db, QStringLiteral("SELECT Ad FROM TelDef ORDER BY id"));
        QVERIFY(rows);
        QStringList imported;
        for (const QVariantList &row : *rows)
            imported << row.value(0).toString();
        QCOMPARE(imported, texts);
    }

    void generatedFilesThroughBothReaders()
    {
        const QByteArray replay = qgetenv("TEXTORIA_GRAMMAR_SEED");
        QList<quint64> seeds;
        if (!replay.isEmpty()) {
            seeds.append(replay.toULongLong());
        } else {
            // A new base each run finds new neighbours; its seeds are printed on failure.
            const quint64 base = qEnvironmentVariableIsSet("TEXTORIA_GRAMMAR_BASE")
                                     ? qgetenv("TEXTORIA_GRAMMAR_BASE").toULongLong()
                                     : QRandomGenerator::global()->generate();
            for (quint64 i = 0; i < 240; ++i)
                seeds.append(base + i);
            qInfo("seeds %llu..%llu", base, base + 239);
        }
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const quint64 seed : seeds) {
            const Case c = generate(seed);
            const QString path = dir.filePath(QStringLiteral("liste-%1.csv").arg(seed));
            QVERIFY(writeBytes(path, c.bytes));
            const auto fail = [&](const QString &what) {
                return qPrintable(c.describe() + QStringLiteral(": ") + what);
            };

            // "Dosyadan SMS" with the file's separator offered there (Tab is not).
            QList<Record> sent;
            if (c.separator != u"\t") {
                const frmDosyaSMS::Reading reading = frmDosyaSMS::readFile(path, false, c.separator);
                QVERIFY2(reading.outcome == frmDosyaSMS::Reading::Outcome::Read, fail(QStringLiteral("not read")));
                QVERIFY2(reading.undecodedLines.empty(), fail(QStringLiteral("lines said undecodable")));
                QVERIFY2(reading.skipped == (c.heading ? 1 : 0),
                         fail(QStringLiteral("%1 lines left out").arg(reading.skipped)));
                for (const frmDosyaSMS::Entry &e : reading.entries)
                    sent.append({e.number, e.text});
                QVERIFY2(sent.size() == c.records.size(),
                         fail(QStringLiteral("%1 messages for %2 records").arg(sent.size()).arg(c.records.size())));
                for (qsizetype i = 0; i < sent.size(); ++i) {
                    QVERIFY2(sent[i].number == c.records[i].number && sent[i].text == c.records[i].text,
                             fail(QStringLiteral("record %1: [%2] [%3], made [%4] [%5]")
                                      .arg(i + 1)
                                      .arg(sent[i].number, shown(sent[i].text), c.records[i].number,
                                           shown(c.records[i].text))));
                }
            }

            // The import takes the first line as its heading, whatever it holds.
            TestDatabase tdb;
            const QSqlDatabase db = tdb.db();
            SpreadsheetImport source;
            QVERIFY2(source.open(path), fail(source.errorText()));
            QString message;
            QVERIFY2(source.checkSheets(source.sheetNames(), &message), fail(message));
            QVERIFY2(source.run(db, 0, nullptr, {}, &message), fail(message));
            QVERIFY2(!message.contains(QStringLiteral("karakter kodlaması")), fail(message));
            const auto rows = Sql::rows(db, QStringLiteral("SELECT GsmNo, Ad FROM TelDef ORDER BY id"));
            QVERIFY(rows);
            const QList<Record> expected = c.heading ? c.records : c.records.mid(1);
            QVERIFY2(rows->size() == expected.size(),
                     fail(QStringLiteral("%1 contacts for %2 records").arg(rows->size()).arg(expected.size())));
            for (qsizetype i = 0; i < expected.size(); ++i) {
                const QString gotNumber = rows->at(i).value(0).toString();
                const QString gotText = rows->at(i).value(1).toString();
                QVERIFY2(gotNumber == expected[i].number && gotText == expected[i].text,
                         fail(QStringLiteral("contact %1: [%2] [%3], made [%4] [%5]")
                                  .arg(i + 1)
                                  .arg(gotNumber, shown(gotText), expected[i].number, shown(expected[i].text))));
                // Both readers, one file, the same records.
                if (!sent.isEmpty()) {
                    const Record &other = sent[c.heading ? i : i + 1];
                    QVERIFY2(other.number == gotNumber && other.text == gotText,
                             fail(QStringLiteral("the readers differ at record %1").arg(i + 1)));
                }
            }
        }
    }
};


QTEST_MAIN(TestTextGrammar)
#include "tst_textgrammar.moc"

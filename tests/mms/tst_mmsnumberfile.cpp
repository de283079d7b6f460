// The numbers of an MMS send-from-file read as they stream (off the GUI
// thread, a row at a time) are those of the file read whole: the same numbers
// in the same order, the same left-out count, the same undecodable lines, the
// same outcome. And every number the file holds is found, whatever the PC that
// wrote it: UTF-8 with or without its mark, Windows-1254 from a Turkish PC,
// UTF-16; lines ended by CR LF, LF, a lone CR (old Mac editors), or a mix.
//
// Seeded files over the encoding, the line ends, whether the last line is
// ended, and the lines' kinds (numbers in their written forms, blanks, names
// with Turkish letters, quotes, separators, a short or foreign number).
// TEXTORIA_MMSNUMBERFILE_SEED replays a run (the seed is printed when a case
// fails), TEXTORIA_MMSNUMBERFILE_CASES sets how many files it draws.
#include "core/sheets/sendfile.h"
#include "core/text/sharedprocs.h"
#include "mms/mmsnumberfile.h"
#include "support/seededcases.h"

#include <QFile>
#include <QStringConverter>
#include <QTemporaryDir>
#include <QtTest>

namespace {
enum class Encoding { Utf8, Utf8Mark, Windows1254, Utf16Mark };
enum class Ends { CrLf, Lf, Cr, Mixed };

const char *encodingName(Encoding e)
{
    switch (e) {
    case Encoding::Utf8: return "UTF-8";
    case Encoding::Utf8Mark: return "UTF-8 with its mark";
    case Encoding::Windows1254: return "Windows-1254";
    case Encoding::Utf16Mark: return "UTF-16 with its mark";
    }
    return "?";
}

const char *endsName(Ends e)
{
    switch (e) {
    case Ends::CrLf: return "CR LF";
    case Ends::Lf: return "LF";
    case Ends::Cr: return "CR";
    case Ends::Mixed: return "mixed";
    }
    return "?";
}

// Windows-1254 as a Turkish PC writes it: ASCII as it is, the Turkish letters
// in their own bytes.
QByteArray windows1254(const QString &text)
{
    static const QHash<QChar, char> turkish{
        {u'Ç', '\xc7'}, {u'ç', '\xe7'}, {u'Ğ', '\xd0'}, {u'ğ', '\xf0'}, {u'İ', '\xdd'}, {u'ı', '\xfd'},
        {u'Ö', '\xd6'}, {u'ö', '\xf6'}, {u'Ş', '\xde'}, {u'ş', '\xfe'}, {u'Ü', '\xdc'}, {u'ü', '\xfc'}};
    QByteArray out;
    for (QChar c : text)
        out.append(c.unicode() < 0x80 ? char(c.unicode()) : turkish.value(c, '?'));
    return out;
}

QByteArray encode(const QString &text, Encoding e)
{
    switch (e) {
    case Encoding::Utf8: return text.toUtf8();
    case Encoding::Utf8Mark: return QByteArray("\xef\xbb\xbf") + text.toUtf8();
    case Encoding::Windows1254: return windows1254(text);
    case Encoding::Utf16Mark: {
        QStringEncoder to(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        return QByteArray(to(text));
    }
    }
    return {};
}

// One line of the file, and the number it holds (empty: none).
struct Line
{
    QString text;
    QString number;
};

Line drawLine(QRandomGenerator &random)
{
    static const QStringList prefixes{QStringLiteral("50"), QStringLiteral("53"), QStringLiteral("54"),
                                      QStringLiteral("55")};
    static const QStringList names{QStringLiteral("Ahmet İşçi"), QStringLiteral("Gülşen Öztürk"),
                                   QStringLiteral("Çağrı Ilgaz"), QStringLiteral("ŞÜKRÜ ĞÖÇ")};
    QString digits = prefixes.at(random.bounded(prefixes.size()));
    for (int i = 0; i < 8; ++i)
        digits.append(QChar(u'0' + random.bounded(10)));
    switch (random.bounded(10)) {
    case 0: return {QString(), QString()};
    case 1: return {QStringLiteral("   "), QString()};
    case 2: return {names.at(random.bounded(names.size())), QString()};
    case 3: return {QStringLiteral("\"") + digits + QStringLiteral("\""), QString()};
    case 4: return {digits + QStringLiteral(";") + names.at(random.bounded(names.size())), QString()};
    case 5: return {digits.left(9), QString()};
    case 6: return {QStringLiteral("+90 (") + digits.left(3) + QStringLiteral(") ") + digits.mid(3, 3)
                        + QStringLiteral("-") + digits.mid(6, 2) + QStringLiteral("-") + digits.mid(8),
                    digits};
    case 7: return {QStringLiteral("0") + digits.left(3) + QStringLiteral(".") + digits.mid(3), digits};
    default: return {digits, digits};
    }
}

// What the send-from-file made of a file before it streamed: the file read
// whole, then its first cells one by one.
MmsNumberFile readWhole(const QString &path)
{
    MmsNumberFile r;
    const SendFileTable file = SendFileTable::read(path, false, {QString(), 1});
    r.outcome = file.outcome;
    r.undecodedLines = file.undecodedLines;
    if (r.outcome != SendFileTable::Outcome::Read)
        return r;
    for (const QStringList &row : file.table.rows) {
        const QString cell = NullToEmpty(row.value(0));
        if (cell.isEmpty())
            continue;
        const QString number = NormalizeGsmNo(cell);
        if (number.isEmpty())
            ++r.leftOut;
        else
            r.numbers.append(number);
    }
    return r;
}
} // namespace

class TestMmsNumberFile : public QObject
{
    Q_OBJECT
private slots:
    void streamedAsReadWhole();
};

void TestMmsNumberFile::streamedAsReadWhole()
{
    SeededCases run("TEXTORIA_MMSNUMBERFILE_SEED", "TEXTORIA_MMSNUMBERFILE_CASES", 200);
    qInfo("TEXTORIA_MMSNUMBERFILE_SEED=%u", run.seed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("numaralar.txt"));
    static const char *const breaks[] = {"\r\n", "\n", "\r"};

    for (int c = 0; c < run.cases; ++c) {
        const auto encoding = Encoding(run.random.bounded(4));
        const auto ends = Ends(run.random.bounded(4));
        const bool lastEnded = run.random.bounded(2);
        const int count = 1 + int(run.random.bounded(12));
        QString text;
        QStringList expected;
        for (int i = 0; i < count; ++i) {
            const Line line = drawLine(run.random);
            text += line.text;
            if (!line.number.isEmpty())
                expected.append(line.number);
            if (i + 1 < count || lastEnded)
                text += QString::fromLatin1(ends == Ends::Mixed ? breaks[run.random.bounded(3)]
                                                                 : breaks[int(ends)]);
        }
        const QByteArray bytes = encode(text, encoding);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(f.write(bytes), bytes.size());
        }
        const QByteArray what = QStringLiteral("case %1: %2, %3 line ends, last line %4, lines %5 (seed %6)")
                                    .arg(c)
                                    .arg(QString::fromLatin1(encodingName(encoding)))
                                    .arg(QString::fromLatin1(endsName(ends)))
                                    .arg(lastEnded ? QStringLiteral("ended") : QStringLiteral("open"))
                                    .arg(QString::fromLatin1(bytes.toPercentEncoding(" +().;\"")))
                                    .arg(run.seed)
                                    .toUtf8();

        const MmsNumberFile streamed = MmsNumberFile::read(path, false);
        const MmsNumberFile whole = readWhole(path);
        QVERIFY2(streamed.outcome == whole.outcome, what.constData());
        QVERIFY2(streamed.numbers == whole.numbers, what.constData());
        QVERIFY2(streamed.leftOut == whole.leftOut, what.constData());
        QVERIFY2(streamed.undecodedLines == whole.undecodedLines, what.constData());
        // Every number written is found, in its order, whatever wrote the file.
        if (!expected.isEmpty())
            QVERIFY2(streamed.outcome == SendFileTable::Outcome::Read, what.constData());
        QVERIFY2(streamed.numbers == expected, (what + " found: " + streamed.numbers.join(u',').toUtf8()).constData());
    }
}

QTEST_MAIN(TestMmsNumberFile)
#include "tst_mmsnumberfile.moc"

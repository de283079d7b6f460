/*
 * Tests base64().EncodeBytes against the RFC 4648 vectors, its breaking of output into
 * CRLF-separated lines of 76 characters, Encode's use of the Windows-1254 code page, and
 * FileToBase64 on files of several sizes and on paths that are not readable files. Line lengths
 * follow from 57 input bytes filling exactly one 76-character line. Round trips are checked with
 * QByteArray::fromBase64, which skips the line breaks.
 */
#include "core/text/base64.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestBase64 : public QObject
{
    Q_OBJECT
private slots:
    void rfc4648_data();
    void rfc4648();
    void lineBreaking_data();
    void lineBreaking();
    void encodeUsesTurkishCodePage();
    void fileToBase64_data();
    void fileToBase64();
    void missingFile();
};

void TestBase64::rfc4648_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("f") << QByteArray("f") << "Zg==";
    QTest::newRow("fo") << QByteArray("fo") << "Zm8=";
    QTest::newRow("foo") << QByteArray("foo") << "Zm9v";
    QTest::newRow("foob") << QByteArray("foob") << "Zm9vYg==";
    QTest::newRow("fooba") << QByteArray("fooba") << "Zm9vYmE=";
    QTest::newRow("foobar") << QByteArray("foobar") << "Zm9vYmFy";
    QTest::newRow("high-bytes") << QByteArray("\xFF\xFE\x00", 3) << "//4A";
}

void TestBase64::rfc4648()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    QCOMPARE(base64().EncodeBytes(input), expected);
}

void TestBase64::lineBreaking_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QList<int>>("lineLengths");
    QTest::newRow("57") << 57 << QList<int>{76};
    // 58 bytes are 57 for one full line plus one byte left over, which encodes to four characters
    // ending in two padding signs, as checked below.
    QTest::newRow("58") << 58 << QList<int>{76, 4};
    QTest::newRow("114") << 114 << QList<int>{76, 76};
    // 300 bytes give 4 * 100 = 400 characters: five full lines of 76 (380) and 20 left over.
    QTest::newRow("300") << 300 << QList<int>{76, 76, 76, 76, 76, 20};
}

void TestBase64::lineBreaking()
{
    QFETCH(int, bytes);
    QFETCH(QList<int>, lineLengths);
    QByteArray input(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        input[i] = char(i * 7 + 3);
    const QString out = base64().EncodeBytes(input);
    const QStringList lines = out.split(QStringLiteral("\r\n"));
    QList<int> lengths;
    for (const QString &l : lines)
        lengths << int(l.size());
    QCOMPARE(lengths, lineLengths);
    QVERIFY(!out.endsWith(QLatin1Char('\n')));
    // Every newline must be part of a CRLF pair; a bare LF fails this check.
    QVERIFY(!out.contains(QLatin1Char('\n')) || out.count(QLatin1Char('\n')) == out.count(QStringLiteral("\r\n")));
    QCOMPARE(QByteArray::fromBase64(out.toLatin1()), input); // fromBase64 skips the breaks
    if (bytes == 58)
        QVERIFY(out.endsWith(QStringLiteral("==")));
}

void TestBase64::encodeUsesTurkishCodePage()
{
    // "ş" is one byte (0xFE) in Windows-1254.
    QCOMPARE(base64().Encode(QStringLiteral("ş")), QStringLiteral("/g=="));
}

void TestBase64::fileToBase64_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("256") << 256;
    QTest::newRow("300") << 300;
    QTest::newRow("512") << 512;
    QTest::newRow("100k") << 100000;
}

void TestBase64::fileToBase64()
{
    QFETCH(int, size);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.bin"));
    QByteArray content(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        content[i] = char((i * 31) ^ (i >> 3));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();

    const QString out = FileToBase64(path);
    if (size == 0) {
        QCOMPARE(out, QString());
        return;
    }
    QCOMPARE(QByteArray::fromBase64(out.toLatin1()), content);
    // Every 3 bytes, padded up, become 4 characters, split into lines of 76 with a two-character
    // CRLF between lines. For 300 bytes: 400 characters, 6 lines, so 400 + 2 * 5 = 410.
    const qsizetype encoded = 4 * ((size + 2) / 3);
    const qsizetype lines = (encoded + 75) / 76;
    QCOMPARE(out.size(), encoded + 2 * (lines - 1));
}

void TestBase64::missingFile()
{
    QCOMPARE(FileToBase64(QStringLiteral("/nonexistent/picture.jpg")), QString());
    QTemporaryDir dir;
    // A folder path must also give an empty result.
    QCOMPARE(FileToBase64(dir.path()), QString()); // a folder is not a file
}

QTEST_GUILESS_MAIN(TestBase64)
#include "tst_base64.moc"

// The eight-bytes-at-a-time scans against the plain byte loops they stand
// for: random buffers of every length up to a few words, at every alignment,
// of ASCII, line ends, bytes past 0x7F and NULs, every start and end in them.
//
// Seeded: TEXTORIA_BYTESCAN_SEED replays a run (the seed is printed).

#include "core/text/bytescan.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QtTest>

class TestByteScan : public QObject
{
    Q_OBJECT
private slots:
    void scansFindWhatTheByteLoopFinds();
};

void TestByteScan::scansFindWhatTheByteLoopFinds()
{
    const QByteArray given = qgetenv("TEXTORIA_BYTESCAN_SEED");
    const quint32 seed = given.isEmpty() ? QRandomGenerator::global()->generate() : given.toUInt();
    qInfo("TEXTORIA_BYTESCAN_SEED=%u", seed);
    QRandomGenerator random(seed);
    // Bytes a line may hold, the ones the scans look for among them.
    const QByteArray alphabet("a0;\"\n\r\x7f\x80\xc3\xbc\xff\x0a\x0d\x00\x0b\x0c\x8a\x8d", 18);
    for (int round = 0; round < 4000; ++round) {
        const int length = int(random.bounded(0, 70));
        const int shift = int(random.bounded(0, 8)); // where the buffer starts in its word
        // Rare bytes: most buffers are long runs of one kind with few of the others.
        const int rare = int(random.bounded(1, 40));
        const char common = alphabet.at(int(random.bounded(alphabet.size())));
        QByteArray storage(shift + length, '\0');
        char *data = storage.data() + shift;
        for (int i = 0; i < length; ++i)
            data[i] = random.bounded(rare) == 0 ? alphabet.at(int(random.bounded(alphabet.size()))) : common;
        const int from = length ? int(random.bounded(length + 1)) : 0;
        const int to = from + int(random.bounded(length - from + 1));
        const char *begin = data + from, *end = data + to;

        const char *breakAt = begin;
        while (breakAt < end && *breakAt != '\n' && *breakAt != '\r')
            ++breakAt;
        const char *highAt = begin;
        while (highAt < end && uchar(*highAt) < 0x80)
            ++highAt;
        const QByteArray where = QStringLiteral("seed %1 round %2: %3 bytes [%4, %5) shift %6 \"%7\"")
                                     .arg(seed)
                                     .arg(round)
                                     .arg(length)
                                     .arg(from)
                                     .arg(to)
                                     .arg(shift)
                                     .arg(QString::fromLatin1(QByteArray(data, length).toHex(' ')))
                                     .toUtf8();
        QVERIFY2(ByteScan::firstBreak(begin, end) == breakAt, where.constData());
        QVERIFY2(ByteScan::firstNonAscii(begin, end) == highAt, where.constData());
    }
}

QTEST_GUILESS_MAIN(TestByteScan)
#include "tst_bytescan.moc"

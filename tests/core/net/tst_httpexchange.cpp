// The reply reader of the HTTP exchange, on bytes: every wire form whole and one
// byte at a time, broken replies by their error, and the bounds of head and body.
#include "core/net/httpexchange.h"

#include <QtTest>

using State = HttpReplyParser::State;

namespace {

// Feeds raw reply bytes to HttpReplyParser and checks its state, status, body, error, Date header
// and decoded text. A parser starts in Reading, and feed() moves it to Done or Failed once the
// framing settles the outcome. close() ends a reply whose body runs to the connection's end, and
// bytes fed after a failure change nothing. Table rows cover Content-Length, chunked and
// read-to-close bodies, interim 100 replies, broken framing, and head and body bounds set through
// limits(), which changes only maxHead and maxBody. Several cases are replayed in slices of one,
// two or three bytes, so the outcome cannot depend on where reads split.
HttpReplyParser::Limits limits(qsizetype head, qint64 body)
{
    HttpReplyParser::Limits l;
    l.maxHead = head;
    l.maxBody = body;
    return l;
}

} // namespace

class TestHttpExchange : public QObject
{
    Q_OBJECT

private slots:
    void forms_data();
    void forms();
    void broken_data();
    void broken();
    void bounds_data();
    void bounds();
    void millionNumberReportFits();
    void endlessHeadLineStopsAtTheBound();
    void manySmallChunks();
    void serverClock_data();
    void serverClock();
    void textAsItArrives_data();
    void textAsItArrives();
};

void TestHttpExchange::forms_data()
{
    QTest::addColumn<QByteArray>("wire");
    // Marks replies with neither length nor chunking, whose body ends only at close().
    QTest::addColumn<bool>("closeAtEnd");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("contentLength") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nID 100101") << false
                                   << 200 << QByteArray("ID 100101");
    // The body stops at the declared length; the trailing bytes are dropped rather than treated as
    // an error.
    QTest::newRow("bytesAfterLength") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n01garbage") << false
                                      << 200 << QByteArray("01");
    QTest::newRow("zeroLength") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n") << false << 200
                                << QByteArray();
    // Chunks of 5 and 0xb = 11 bytes ("DEMO\nFIRMA\n"); the ";ext=1" extension after the size is
    // skipped, and the body is the two chunks joined.
    QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                           "5\r\n1500\n\r\nb;ext=1\r\nDEMO\nFIRMA\n\r\n0\r\n\r\n")
                             << false << 200 << QByteArray("1500\nDEMO\nFIRMA\n");
    QTest::newRow("chunkedWithTrailer")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n02\r\n0\r\nX-Trailer: 1\r\n\r\n")
        << false << 200 << QByteArray("02");
    // With both framings named, chunking wins and the Content-Length of 99 is ignored.
    QTest::newRow("chunkedOverLength")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n02\r\n0\r\n\r\n")
        << false << 200 << QByteArray("02");
    // HTTP/1.0 with no length: the body runs until close().
    QTest::newRow("readToClose") << QByteArray("HTTP/1.0 200 OK\r\n\r\n100001-1 905321234560 3\n") << true << 200
                                 << QByteArray("100001-1 905321234560 3\n");
    // The 100 Continue head is skipped, and the status reported is the final 200.
    QTest::newRow("interimContinue")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n05") << false << 200
        << QByteArray("05");
    // A 204 carries no body even without a length, so it is Done without close().
    QTest::newRow("noContent") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << 204 << QByteArray();
    // A 500 is still a well-formed reply: Done, with status 500 and the page as the body.
    QTest::newRow("errorPage")
        << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 13\r\n\r\n<HTML></HTML>") << false << 500
        << QByteArray("<HTML></HTML>");
}

void TestHttpExchange::forms()
{
    QFETCH(QByteArray, wire);
    QFETCH(bool, closeAtEnd);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    // Whole, and one byte at a time: the outcome must not depend on how reads fall.
    for (const bool byteByByte : {false, true}) {
        HttpReplyParser p;
        if (byteByByte) {
            // Feeding stops once the state leaves Reading, so bytes after a settled outcome are
            // never fed.
            for (qsizetype i = 0; i < wire.size() && p.state() == State::Reading; ++i)
                p.feed(QByteArrayView(wire).sliced(i, 1));
        } else {
            p.feed(wire);
        }
        if (closeAtEnd) {
            QCOMPARE(p.state(), State::Reading); // its end is the connection's end
            p.close();
        }
        QCOMPARE(p.state(), State::Done);
        QCOMPARE(p.status(), status);
        QCOMPARE(p.body(), body);
    }
}

void TestHttpExchange::broken_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<bool>("closeAtEnd");
    QTest::addColumn<QString>("error");

    const QString invalid = QStringLiteral("Geçersiz HTTP yanıtı");
    const QString incomplete = QStringLiteral("Yanıt eksik geldi");
    // An empty read followed by close gets its own message, separate from incomplete.
    QTest::newRow("closedBeforeAnything") << QByteArray() << true << QStringLiteral("Bağlantı yanıt gelmeden kapandı");
    QTest::newRow("closedInHead") << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << true << incomplete;
    QTest::newRow("shortOfLength") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nID 1") << true
                                   << incomplete;
    QTest::newRow("chunkedWithoutLastChunk")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nID\r\n") << true << incomplete;
    // Chunk sizes must be bare hex digits; the next two rows show that a sign is refused as well.
    QTest::newRow("chunkSizeNotHex")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nID\r\n0\r\n\r\n") << false << invalid;
    QTest::newRow("chunkSizeNegative")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-2\r\nID\r\n0\r\n\r\n") << false << invalid;
    QTest::newRow("chunkSizePlus")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n+2\r\nID\r\n0\r\n\r\n") << false << invalid;
    // Declared 2 bytes but more data arrives before the CRLF: invalid, rather than read on.
    QTest::newRow("chunkDataTooLong")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nID 100101\r\n0\r\n\r\n") << false
        << invalid;
    QTest::newRow("lengthNotANumber") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n01") << false
                                      << invalid;
    QTest::newRow("lengthNegative") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n01") << false
                                    << invalid;
    // Two Content-Length headers with different values are refused.
    QTest::newRow("lengthsDisagree")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n01") << false << invalid;
    // Something other than an HTTP status line, or a four-digit status, is invalid.
    QTest::newRow("notHttp") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << false << invalid;
    QTest::newRow("statusOutOfRange") << QByteArray("HTTP/1.1 1200 OK\r\n\r\n") << false << invalid;
}

void TestHttpExchange::broken()
{
    QFETCH(QByteArray, wire);
    QFETCH(bool, closeAtEnd);
    QFETCH(QString, error);
    HttpReplyParser p;
    p.feed(wire);
    if (closeAtEnd) {
        QCOMPARE(p.state(), State::Reading);
        p.close();
    }
    QCOMPARE(p.state(), State::Failed);
    QCOMPARE(p.error(), error);
    // A failed reply exposes no body.
    QVERIFY(p.body().isEmpty());
    // Bytes after the outcome change nothing.
    p.feed("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n01");
    QCOMPARE(p.state(), State::Failed);
}

void TestHttpExchange::bounds_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<bool>("closeAtEnd");
    QTest::addColumn<QString>("error"); // empty: the reply fits

    const QString headTooLong = QStringLiteral("Yanıtın başlığı çok uzun");
    const QString tooLarge = QStringLiteral("Yanıt çok büyük");
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    // Bounds for these rows: a head of 100 bytes, a body of 50.
    QTest::newRow("headAtBound") << ok + "X: " + QByteArray(100 - ok.size() - 3, 'a') + "\r\n\r\n" << true << QString();
    // ok is 17 bytes and "X: " is 3, so 80 'a's make 100 bytes before the closing CRLF CRLF, and
    // that fits. One more 'a' is refused, so those four line-end bytes do not count toward the
    // bound.
    QTest::newRow("headOverBound") << ok + "X: " + QByteArray(101 - ok.size() - 3, 'a') + "\r\n\r\n" << true
                                   << headTooLong;
    // A head that never ends is refused once past the bound, without waiting for close.
    QTest::newRow("headWithoutEnd") << ok + "X: " + QByteArray(200, 'a') << false << headTooLong;
    // The final head after a 100 Continue is bounded too.
    QTest::newRow("interimHeadOverBound")
        << "HTTP/1.1 100 Continue\r\n\r\n" + ok + "X: " + QByteArray(200, 'a') << false << headTooLong;
    QTest::newRow("lengthAtBound") << ok + "Content-Length: 50\r\n\r\n" + QByteArray(50, 'b') << false << QString();
    // The declared length alone is enough to refuse; no body bytes are waited for.
    QTest::newRow("lengthOverBound") << ok + "Content-Length: 51\r\n\r\n" << false << tooLarge;
    // 2^40, far past any bound, reports tooLarge rather than invalid.
    QTest::newRow("lengthHuge") << ok + "Content-Length: 1099511627776\r\n\r\n" << false << tooLarge;
    QTest::newRow("toCloseAtBound") << ok + "\r\n" + QByteArray(50, 'b') << true << QString();
    // A read-to-close body is refused at its 51st byte, without close().
    QTest::newRow("toCloseOverBound") << ok + "\r\n" + QByteArray(51, 'b') << false << tooLarge;
    // 0x19 = 25, so two chunks make exactly the 50-byte bound.
    QTest::newRow("chunksAtBound") << ok + "Transfer-Encoding: chunked\r\n\r\n19\r\n" + QByteArray(25, 'c') + "\r\n19\r\n"
                                          + QByteArray(25, 'c') + "\r\n0\r\n\r\n"
                                   << false << QString();
    // The size line alone says it will not fit: nothing of it is waited for.
    QTest::newRow("chunksOverBound") << ok + "Transfer-Encoding: chunked\r\n\r\n19\r\n" + QByteArray(25, 'c')
                                            + "\r\n1a\r\n"
                                     << false << tooLarge;
    // A chunk-size line with a long extension and no CRLF is held to the head bound, not the body
    // bound.
    QTest::newRow("chunkSizeLineWithoutEnd")
        << ok + "Transfer-Encoding: chunked\r\n\r\n1;" + QByteArray(200, 'e') << false << headTooLong;
}

void TestHttpExchange::bounds()
{
    QFETCH(QByteArray, wire);
    QFETCH(bool, closeAtEnd);
    QFETCH(QString, error);
    // Small bounds (100-byte head, 50-byte body) so each row reaches them with a few bytes.
    HttpReplyParser p(limits(100, 50));
    p.feed(wire);
    // close() only while still Reading; rows already settled are checked as they are.
    if (closeAtEnd && p.state() == State::Reading)
        p.close();
    if (error.isEmpty()) {
        QCOMPARE(p.error(), QString());
        QCOMPARE(p.state(), State::Done);
    } else {
        QCOMPARE(p.state(), State::Failed);
        QCOMPARE(p.error(), error);
    }
}

void TestHttpExchange::millionNumberReportFits()
{
    // The date-range report of a package sent to a million numbers, at the default bounds.
    QByteArray report;
    // Lines run from 25 bytes ("1234567-1 905321210001 3\n" for i = 1) to 31 for i = 1000000, so
    // 32 per line leaves room.
    report.reserve(32 * 1000000);
    for (int i = 1; i <= 1000000; ++i)
        report += "1234567-" + QByteArray::number(i) + " 9053212" + QByteArray::number(10000 + i % 90000) + " 3\n";
    HttpReplyParser p;
    p.feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    // Sent as 1 MiB chunks with hex size lines; the last chunk is shorter.
    for (qsizetype at = 0; at < report.size(); at += 1 << 20) {
        const QByteArrayView chunk = QByteArrayView(report).sliced(at, std::min<qsizetype>(1 << 20, report.size() - at));
        p.feed(QByteArray::number(chunk.size(), 16) + "\r\n");
        p.feed(chunk);
        p.feed("\r\n");
    }
    p.feed("0\r\n\r\n");
    // The whole multi-megabyte body fits the default bounds and arrives intact.
    QCOMPARE(p.error(), QString());
    QCOMPARE(p.state(), State::Done);
    QCOMPARE(p.body().size(), report.size());
    QVERIFY(p.body() == report);
}

void TestHttpExchange::endlessHeadLineStopsAtTheBound()
{
    // A header line that never ends, at the default bounds: refused once the bound
    // is passed, long before a gigabyte.
    HttpReplyParser p;
    p.feed("HTTP/1.1 200 OK\r\nX-Endless: ");
    const QByteArray block(4096, 'x');
    qint64 fed = 0;
    // The 1 GiB ceiling keeps the loop finite should the parser never fail.
    while (p.state() == State::Reading && fed < (1LL << 30)) {
        p.feed(block);
        fed += block.size();
    }
    QCOMPARE(p.state(), State::Failed);
    QCOMPARE(p.error(), QStringLiteral("Yanıtın başlığı çok uzun"));
    // Failure came within 64 KiB plus the last 4096-byte block.
    QVERIFY(fed <= 64 * 1024 + block.size());
}

void TestHttpExchange::manySmallChunks()
{
    // Many small chunks fed one by one: the decoded bytes are dropped from the raw
    // buffer as the reading goes, and no chunk is lost or repeated by that.
    HttpReplyParser p;
    p.feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    QByteArray expected;
    for (int i = 0; i < 100000; ++i) {
        // Each chunk is 16 bytes, so its size line is hex "10"; zero-padded numbers keep every
        // chunk distinct and ordered.
        const QByteArray data = QByteArray::number(i).rightJustified(16, '0');
        expected += data;
        const QByteArray piece = "10\r\n" + data + "\r\n";
        // Split inside the piece, so size lines and data cross the feeds.
        p.feed(QByteArrayView(piece).first(i % piece.size()));
        // The split point walks across the 22-byte piece; for i = 5 the feeds are "10\r\n0" and
        // the other 17 bytes, and for i = 0 the first feed is empty.
        p.feed(QByteArrayView(piece).sliced(i % piece.size()));
    }
    p.feed("0\r\n\r\n");
    QCOMPARE(p.state(), State::Done);
    QVERIFY(p.body() == expected);
}

void TestHttpExchange::serverClock_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QDateTime>("date");
    const QDateTime at(QDate(2026, 3, 6), QTime(13, 59, 10), Qt::UTC);
    QTest::addRow("gmt") << QByteArray("Date: Fri, 06 Mar 2026 13:59:10 GMT\r\n") << at;
    // Header names match without regard to case, and spaces around the value are trimmed.
    QTest::addRow("lowerCaseName") << QByteArray("date:   Fri, 06 Mar 2026 13:59:10 GMT \r\n") << at;
    QTest::addRow("none") << QByteArray() << QDateTime();
    // Only GMT dates are read; a numeric offset gives an invalid date.
    QTest::addRow("notGmt") << QByteArray("Date: Fri, 06 Mar 2026 13:59:10 +0300\r\n") << QDateTime();
    QTest::addRow("garbage") << QByteArray("Date: yarın\r\n") << QDateTime();
}

// The server's own time, for a client that measures how far its clock is off.
void TestHttpExchange::serverClock()
{
    QFETCH(QByteArray, header);
    QFETCH(QDateTime, date);
    HttpReplyParser p;
    p.feed("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n" + header + "\r\nok");
    QCOMPARE(p.state(), HttpReplyParser::State::Done);
    // A missing or unreadable Date yields a null QDateTime, not a failure; the reply is still
    // Done.
    QCOMPARE(p.date(), date);
    if (date.isValid())
        QCOMPARE(p.date().timeSpec(), Qt::UTC);
}

void TestHttpExchange::textAsItArrives_data()
{
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("ascii") << QByteArray("1234567-1 905321234560 3\n1234567-2 905321234561 5\n");
    QTest::newRow("turkish") << QByteArray("Gönderildi İletildi ışık ĞÜŞÖÇ\n");
    // Expectations come from decoding the whole body at once, so these BOM rows test only
    // agreement with that decoding.
    QTest::newRow("bomFirst") << QByteArray("\xEF\xBB\xBF" "01");
    QTest::newRow("bomInside") << QByteArray("ab\xEF\xBB\xBF" "cd");
    // Invalid and truncated sequences must give the same replacement characters whether read in
    // pieces or whole.
    QTest::newRow("brokenSequences") << QByteArray("a\xC4 b\xE2\x82 c\xFF\xFE d\x80\x80 e");
    // Ends inside a two-byte letter, whose lead byte can only be settled at the body's end.
    QTest::newRow("cutLastLetter") << QByteArray("sonuç\xC3");
    QTest::newRow("noAsciiAtAll") << QByteArray("çğıöşü\xC4\xB0\xC4");
    QTest::newRow("emoji") << QByteArray("x\xF0\x9F\x98\x80y\xF0\x9F");
}

void TestHttpExchange::textAsItArrives()
{
    // The text read piece by piece as the bytes come is what the whole body
    // decodes to, however the reads fall and whatever the framing; a broken
    // sequence or a letter cut at the end is read as one decoding of the whole.
    QFETCH(QByteArray, body);
    const QString expected = QString::fromUtf8(body);
    // The body as a single chunk with its hex size, followed by the terminating zero chunk.
    const QByteArray chunk = QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n";
    const struct
    {
        QByteArray wire;
        bool closeAtEnd;
    } forms[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body + "junk", false},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk, false},
        {"HTTP/1.0 200 OK\r\n\r\n" + body, true},
    };
    for (const auto &form : forms) {
        // Steps of 1, 2 and 3 bytes split multi-byte letters at different offsets; the last step
        // feeds the whole wire at once.
        for (const qsizetype step : {qsizetype(1), qsizetype(2), qsizetype(3), form.wire.size()}) {
            HttpReplyParser p;
            // Switched on before any byte, so text() builds up as the feeds arrive.
            p.setDecodesText(true);
            for (qsizetype i = 0; i < form.wire.size() && p.state() == State::Reading; i += step)
                p.feed(QByteArrayView(form.wire).sliced(i, std::min(step, form.wire.size() - i)));
            if (form.closeAtEnd)
                p.close();
            QCOMPARE(p.state(), State::Done);
            QCOMPARE(p.text(), expected);
        }
    }

    // Read before the end: most of the text is there while the body still comes.
    const QByteArray many = body.repeated(2000);
    HttpReplyParser p;
    p.setDecodesText(true);
    p.feed("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(many.size() + 1) + "\r\n\r\n" + many);
    QCOMPARE(p.state(), State::Reading);
    const QString whole = QString::fromUtf8(many + "\n");
    // Text read early is a prefix of the final text, so nothing already decoded is revised.
    QVERIFY(whole.startsWith(p.text()));
    // Rows with any ASCII byte must show more than half the final text before the end; the row
    // with none is exempt.
    if (std::any_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        QVERIFY2(p.text().size() > whole.size() / 2, qPrintable(QString::number(p.text().size())));
    p.feed("\n");
    QCOMPARE(p.state(), State::Done);
    QCOMPARE(p.text(), whole);
}

QTEST_GUILESS_MAIN(TestHttpExchange)
#include "tst_httpexchange.moc"

// Replies a provider could send to hurt the program, each read by the reader the
// program uses for it in a process of its own under 512 MiB: nesting tens of
// thousands deep (closed or left open), nested message texts of a megabyte, a
// document type with entities. None may crash the reader or take its memory;
// each ends as the unreadable reply it is. A sound reply of each kind is read,
// so a reader that refused everything would fail here too.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int LimitMiB = 512;

QByteArray repeated(const QByteArray &piece, int times)
{
    QByteArray out;
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

QByteArray deepOpen(int levels)
{
    return repeated("<a>", levels);
}

QByteArray deepClosed(int levels)
{
    return repeated("<a>", levels) + "x" + repeated("</a>", levels);
}

// An internal entity referred to a thousand times, each expanding to 4,000 letters.
QByteArray doctype(const QByteArray &root, const QByteArray &element)
{
    return "<?xml version=\"1.0\"?><!DOCTYPE " + root + " [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]><" + root
           + "><" + element + ">" + repeated("&e;", 1000) + "</" + element + "></" + root + ">";
}

const QByteArray brandingOk = "<ClientConfig><ClientName>Demo%20Firma</ClientName><Version>3.6</Version>"
                              "<MainImage>jpg</MainImage><About>Hakk%C4%B1nda</About><AboutImage>gif</AboutImage>"
                              "</ClientConfig>";

const QByteArray soapHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                            "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                            "<getUserInfoResponse xmlns=\"https://h/mms/\"><getUserInfoResult>";
const QByteArray soapTail = "</getUserInfoResult></getUserInfoResponse></soap:Body></soap:Envelope>";

// The inner document, escaped once inside the result element as the service sends it.
QByteArray mmsReply(QByteArray inner)
{
    inner.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
    return soapHead + inner + soapTail;
}

} // namespace

class TestHostileReplies : public QObject
{
    Q_OBJECT

private slots:
    void readUnderLimit_data();
    void readUnderLimit();

private:
    QTemporaryDir m_dir;
};

void TestHostileReplies::readUnderLimit_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("outcome"); // the start of what the reader makes of it

    // The configuration service's branding answer, read after every login and
    // when the account settings are saved (its transport takes up to 256 KB).
    QTest::newRow("branding-ok") << "branding" << brandingOk << "stored";
    QTest::newRow("branding-deep-open-60000") << "branding" << deepOpen(60000) << "unreadable";
    QTest::newRow("branding-deep-closed-40000") << "branding" << deepClosed(40000) << "unreadable";
    QTest::newRow("branding-deep-inside-name")
        << "branding" << "<ClientConfig><ClientName>" + deepOpen(60000) << "unreadable";
    QTest::newRow("branding-doctype") << "branding" << doctype("ClientConfig", "ClientName") << "unreadable";

    // The texts of a package's message to one number, shown in a box.
    const QString failure = QStringLiteral("failure");
    QTest::newRow("texts-ok") << "texts" << QByteArray("<msgbody>merhaba</msgbody><msgbody>dünya</msgbody>")
                              << "12345 mesaj paketindeki 5321234567 numaralı GSM hattına giden mesajlar :\r\n\r\n"
                                 "Mesaj 1 : merhaba\r\nMesaj 2 : dünya\r\n";
    QTest::newRow("texts-nested-once") << "texts" << QByteArray("<msgbody>a<msgbody>b</msgbody></msgbody>")
                                       << "12345 mesaj paketindeki 5321234567 numaralı GSM hattına giden mesajlar "
                                          ":\r\n\r\nMesaj 1 : ab\r\nMesaj 2 : b\r\n";
    QTest::newRow("texts-nested-1mb") << "texts" << repeated("<msgbody>x", 1024 * 1024 / 10) << failure;
    QTest::newRow("texts-nested-1mb-closed")
        << "texts" << repeated("<msgbody>x", 50000) + repeated("</msgbody>", 50000) << failure;
    // Within the nesting bound, a long text under forty levels would be copied
    // into every level: refused rather than multiplied.
    QTest::newRow("texts-nested-40-long") << "texts"
                                          << repeated("<msgbody>", 40) + QByteArray(4 * 1024 * 1024, 'x')
                                                 + repeated("</msgbody>", 40)
                                          << failure;
    QTest::newRow("texts-doctype") << "texts" << doctype("r", "msgbody").mid(21) << failure;

    // The inbound service's answer to an account check.
    QTest::newRow("inbound-ok") << "inbound"
                                << QByteArray("<messages><message><id>1</id><gsmno>905321234567</gsmno>"
                                              "<msgbody>selam</msgbody></message></messages>")
                                << "accepted";
    QTest::newRow("inbound-deep-open-60000") << "inbound" << "<messages>" + deepOpen(60000) << "failed";
    QTest::newRow("inbound-doctype") << "inbound" << doctype("messages", "message") << "failed";

    // The MMS service's account call: the envelope and the document inside it.
    QTest::newRow("mms-ok") << "mms" << mmsReply("<UserInfo><Status>00</Status><Credit>150</Credit></UserInfo>")
                            << "status 00";
    QTest::newRow("mms-envelope-deep") << "mms" << soapHead + deepOpen(60000) << "unreadable";
    QTest::newRow("mms-inner-deep") << "mms" << mmsReply("<UserInfo>" + deepClosed(40000) + "</UserInfo>")
                                    << "unreadable";
    QTest::newRow("mms-inner-status-deep")
        << "mms" << mmsReply("<UserInfo><Status>" + deepClosed(40000) + "</Status></UserInfo>") << "unreadable";
    QTest::newRow("mms-doctype") << "mms" << doctype("soap:Envelope", "soap:Body") << "unreadable";
}

void TestHostileReplies::readUnderLimit()
{
    QFETCH(QString, reader);
    QFETCH(QByteArray, reply);
    QFETCH(QString, outcome);
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(reply), reply.size());
    }
    QProcess child;
    child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/replyunderlimit"),
                {QString::number(LimitMiB), reader, path});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    // Generous: a busy machine never fails this; a reader that hangs does.
    QVERIFY2(child.waitForFinished(60000), "the reader did not finish within a minute");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit); // no crash, no abort on a failed allocation
    QCOMPARE(child.exitCode(), 0);
    const QString line = QString::fromUtf8(child.readAllStandardOutput()).chopped(1);
    const QString shown = line.section(u'\t', 0, -2);
    QCOMPARE(shown, outcome);
    const qint64 peakKiB = line.section(u'\t', -1).toLongLong();
    QVERIFY2(peakKiB > 0 && peakKiB < LimitMiB * 1024, qPrintable(line));
}

QTEST_GUILESS_MAIN(TestHostileReplies)
#include "tst_hostilereplies.moc"

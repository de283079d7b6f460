// The reading helpers' runner against small shell programs standing in for them.
#include "core/platform/helperprocess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

class TestHelperProcess : public QObject
{
    Q_OBJECT

private slots:
    void timeLimit_data();
    void timeLimit();
    void lineBound_data();
    void lineBound();

private:
    QString script(const QByteArray &body)
    {
        const QString path = m_dir.filePath(QStringLiteral("yardimci"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write("#!/bin/sh\n" + body + "\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        return path;
    }
    QTemporaryDir m_dir;
};

void TestHelperProcess::timeLimit_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("callerMsPerLine");
    QTest::addColumn<int>("end");
    // Twenty lines at once, each taking the caller 30 ms (600 ms in all, twice
    // the limit): the helper was quick, so the answer counts.
    QTest::newRow("slow_caller") << QByteArray("i=0; while [ $i -lt 20 ]; do echo satir; i=$((i+1)); done") << 30
                                 << int(HelperProcess::End::Exited);
    // A helper that itself takes longer than the limit is stopped.
    QTest::newRow("slow_helper") << QByteArray("echo satir; exec sleep 5") << 0 << int(HelperProcess::End::TimedOut);
}

void TestHelperProcess::timeLimit()
{
    QFETCH(QByteArray, body);
    QFETCH(int, callerMsPerLine);
    QFETCH(int, end);
    HelperProcess::Options options;
    options.timeoutMs = 300;
    int lines = 0;
    const HelperProcess::Result result = HelperProcess::run(script(body), {}, options, [&](QByteArrayView) {
        QThread::msleep(callerMsPerLine);
        ++lines;
        return true;
    });
    QCOMPARE(int(result.end), end);
    QVERIFY(lines >= 1);
    if (result.end == HelperProcess::End::Exited)
        QCOMPARE(lines, 20);
}

void TestHelperProcess::lineBound_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("end");
    QTest::newRow("lines_within") << QByteArray("head -c 1000 /dev/zero | tr '\\0' a; echo; echo b")
                                  << int(HelperProcess::End::Exited);
    QTest::newRow("long_line") << QByteArray("head -c 5000 /dev/zero | tr '\\0' a; echo") << int(HelperProcess::End::BadLine);
    // A line without end is refused as it grows, not once the answer's bound is met.
    QTest::newRow("endless_line") << QByteArray("exec tr '\\0' a < /dev/zero") << int(HelperProcess::End::BadLine);
}

void TestHelperProcess::lineBound()
{
    QFETCH(QByteArray, body);
    QFETCH(int, end);
    HelperProcess::Options options;
    options.timeoutMs = 10000;
    options.maxLineBytes = 4096;
    qsizetype longest = 0;
    const HelperProcess::Result result = HelperProcess::run(script(body), {}, options, [&](QByteArrayView line) {
        longest = std::max(longest, line.size());
        return true;
    });
    QCOMPARE(int(result.end), end);
    QVERIFY(longest <= 4096);
}

QTEST_GUILESS_MAIN(TestHelperProcess)
#include "tst_helperprocess.moc"

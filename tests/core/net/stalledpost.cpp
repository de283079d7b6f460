// stalledpost URL BODY_MIB TIMEOUT_MS [CA_PEM]: posts a body of BODY_MIB MiB to
// URL through HttpTransport, as a send does, trusting CA_PEM besides the system's
// authorities. Prints one line: the error (or the status), whether the request
// left, the milliseconds the post took and how far the resident memory rose
// above what the body itself holds, in KiB.
#include "core/net/httptransport.h"
#include "core/net/providersettings.h"

#include "bench/peakmemory.h"
#include "support/addresslimit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 4)
        return 64;
    // A hang guard a busy machine does not trip: processor time, not the clock.
    if (!limitCpuTime(120))
        return 65;
    QCoreApplication app(argc, argv);
    ProviderSettings settings = ProviderSettings::defaults();
    settings.timeoutMs = QByteArray(argv[3]).toInt();
    if (argc > 4)
        settings.extraCaCertificates = QSslCertificate::fromPath(QString::fromLocal8Bit(argv[4]));
    const QByteArray body(qsizetype(QByteArray(argv[2]).toInt()) << 20, 'x'); // every page touched
    PeakMemory::resetPeak();
    const double before = PeakMemory::peakMiB();
    QElapsedTimer clock;
    clock.start();
    const HttpResult r = HttpTransport(settings).post(QUrl(QString::fromLocal8Bit(argv[1])), body,
                                                      QByteArrayLiteral("text/xml; charset=utf-8"));
    const qint64 ms = clock.elapsed();
    const double rise = PeakMemory::peakMiB() - before;
    std::printf("%s|%d|%lld|%lld\n", (r.delivered ? QByteArray::number(r.status) : r.error.toUtf8()).constData(),
                r.requestSent ? 1 : 0, static_cast<long long>(ms), static_cast<long long>(rise * 1024));
    return 0;
}

// "Dosyadan SMS Gönder" and "Dosyadan MMS Gönder" as the user waits for them
// at "İleri": a text file of N lines ("number;text", and a numbers-only one for
// MMS) read into what the result screen is filled from, the way the page
// reads it on "İleri": seconds, the peak memory and the longest the GUI
// thread's event loop went without a turn, beside a peer: Python reading and
// splitting the same file. The SMS page is measured twice: its reading alone,
// and the whole of "İleri" through the page's own code, from the click to the
// result screen's list shown and painted (the process's peak memory counted
// from before the click, the program's own share apart).
//
//   QT_QPA_PLATFORM=offscreen bench_sendfile [--rows N] [--page-only]
//
// --page-only measures the SMS page alone (for a profiler's run).

#include "controls/tavxpbutton.h"
#include "loopstretch.h"
#include "mms/frmdosyamms.h"
#include "sms/frmdosyasms.h"
#include "sms/frmsmsfinal.h"
#include "sms/smspages.h"
#include "support/pagerig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include <sys/resource.h>

namespace {
bool writeFile(const QString &path, int rows, bool withText)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    for (int i = 0; i < rows; ++i) {
        chunk += QByteArray::number(5320000000LL + i);
        if (withText)
            chunk += ";Sayın müşterimiz, " + QByteArray::number(i) + " numaralı siparişiniz yola çıktı. İyi günler dileriz.";
        chunk += "\r\n";
        if (chunk.size() > (1 << 20)) {
            f.write(chunk);
            chunk.clear();
        }
    }
    return f.write(chunk) == chunk.size();
}

// The CPU (user and system) that the finished child processes have taken, in seconds.
double childrenCpuSeconds()
{
    rusage use{};
    getrusage(RUSAGE_CHILDREN, &use);
    return use.ru_utime.tv_sec + use.ru_stime.tv_sec + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

struct PeerFigures {
    double seconds = 0;
    double cpuSeconds = 0;
};

PeerFigures peer(const QString &path)
{
    const double cpu = childrenCpuSeconds();
    QElapsedTimer t;
    t.start();
    QProcess::execute(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-c"),
                       QStringLiteral("import sys\nn=0\nfor line in open(sys.argv[1], encoding='utf-8'):\n"
                                      "    p=line.rstrip('\\r\\n').split(';', 1)\n    n+=len(p)\n"),
                       path});
    return {t.nsecsElapsed() / 1e9, childrenCpuSeconds() - cpu};
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int rows = 100000;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--rows")); i > 0 && i + 1 < args.size())
        rows = args.at(i + 1).toInt();
    QTemporaryDir dir;
    const QString sms = dir.filePath(QStringLiteral("gonderim.txt"));
    const QString mms = dir.filePath(QStringLiteral("numaralar.txt"));
    if (!writeFile(sms, rows, true) || !writeFile(mms, rows, false))
        return 1;

    {
        // The page as the user drives it: the file chosen, then "İleri".
        PageRig rig(QStringLiteral("demo"), QStringLiteral("demo123"));
        registerSmsPages(rig.registry);
        rig.addStandIns({QStringLiteral("frmBrowser"), QStringLiteral("frmSMSReport")});
        rig.showHost();
        rig.nav.AttachForm(frmDosyaSMS::Name);
        auto *page = rig.page<frmDosyaSMS>();
        auto &ui = const_cast<Ui::frmDosyaSMS &>(page->form());
        ui.Text1->setText(sms);
        ui.Option2->setChecked(true);
        ui.Combo3->setCurrentIndex(0); // ";"
        const double before = PeakMemory::residentMiB();
        // Ticks 5 ms apart: the process's CPU is then the reading's, not a
        // spinning event loop's.
        const double cpu = processCpuMs();
        const LoopFigures p = measureLoop(
            [&] {
                emit ui.TavXpButton3->Click();
                rig.host.repaint();
            },
            5);
        const double cpuSeconds = (processCpuMs() - cpu) / 1e3;
        auto *screen = rig.page<frmSMSfinal>();
        const qsizetype listed = screen ? screen->messageList().size() : -1;
        const double held = PeakMemory::residentMiB();
        const PeerFigures script = peer(sms);
        std::printf("SMS page, İleri to the list painted, %d lines: %.2f s (CPU %.2f s)  peak %.0f MiB (%.0f MiB "
                    "before the click, %.0f MiB held after)  longest stretch without an event-loop turn %.0f ms (%lld "
                    "listed) | peer (Python) %.2f s (CPU %.2f s) | time %.1fx the peer's\n",
                    rows, p.seconds, cpuSeconds, p.peakMiB, before, held, p.stretchMs, qlonglong(listed),
                    script.seconds, script.cpuSeconds, p.seconds / script.seconds);
        if (listed != rows)
            return 1;
    }
    if (args.contains(QStringLiteral("--page-only")))
        return 0;

    frmDosyaSMS::Reading read;
    const LoopFigures s = measureLoop([&] { read = frmDosyaSMS::readFile(sms, false, QStringLiteral(";")); });
    std::printf("SMS file of %d lines: %.2f s  peak %.0f MiB  longest stretch without an event-loop turn %.0f ms "
                "(%lld entries) | peer (Python) %.2f s\n",
                rows, s.seconds, s.peakMiB, s.stretchMs, qlonglong(read.entries.size()), peer(sms).seconds);
    MmsNumberFile numbers;
    const LoopFigures m = measureLoop([&] { numbers = frmDosyaMMS::readFile(mms, false); });
    std::printf("MMS file of %d lines: %.2f s  peak %.0f MiB  longest stretch without an event-loop turn %.0f ms "
                "(%lld numbers) | peer (Python) %.2f s\n",
                rows, m.seconds, m.peakMiB, m.stretchMs, qlonglong(numbers.numbers.size()), peer(mms).seconds);
    return read.entries.size() == rows && numbers.numbers.size() == rows ? 0 : 1;
}

// Contact pictures as the editor, the MMS chooser and the phone book's panel
// show them, on camera photos of 12, 24, 48 and 100 megapixels (JPEG):
//   peer     QImageReader decoding the whole photo (Qt's size bound lifted)
//   shown    ShownPicture::read at the editor's box (160 × 150)
//   cached   PictureCache::picture again for the same unchanged file (a change
//            of row in the phone book back to a contact already seen)
// Each line: megapixels, milliseconds and the rise of peak memory (MiB) of each.
//
//   QT_QPA_PLATFORM=offscreen bench_pictures
#include "peakmemory.h"
#include "ui/picturecache.h"
#include "ui/shownpicture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

bool writePhoto(const QString &path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(40, 90, 160));
    QPainter p(&image);
    for (int i = 0; i < 40; ++i)
        p.fillRect(QRect((i * 7919) % width, (i * 104729) % height, width / 5, height / 7),
                   QColor((i * 53) % 256, (i * 97) % 256, (i * 31) % 256));
    p.end();
    return image.save(path, "JPG", 90);
}

struct Run {
    double ms = 0;
    double riseMiB = 0;
};

template <typename F> Run measure(F &&work)
{
    PeakMemory::resetPeak();
    const double before = PeakMemory::peakMiB();
    QElapsedTimer t;
    t.start();
    work();
    return {t.nsecsElapsed() / 1e6, PeakMemory::peakMiB() - before};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QSize box(160, 150);
    struct Size {
        int w, h;
    };
    std::printf("%-6s %12s %12s %12s %12s %12s\n", "MP", "peer ms", "peer MiB", "shown ms", "shown MiB", "cached ms");
    for (const Size s : {Size{4000, 3000}, Size{6000, 4000}, Size{8000, 6000}, Size{11547, 8660}}) {
        const QString path = dir.filePath(QStringLiteral("foto-%1x%2.jpg").arg(s.w).arg(s.h));
        if (!writePhoto(path, s.w, s.h)) {
            std::printf("could not write %s\n", qPrintable(path));
            return 1;
        }
        bool ok = true;
        const Run peer = measure([&] {
            QImageReader reader(path);
            reader.setAllocationLimit(0);
            ok = !reader.read().isNull() && ok;
        });
        const Run shown = measure([&] { ok = !ShownPicture::read(path, box).isNull() && ok; });
        PictureCache cache;
        cache.picture(path, box);
        const Run cached = measure([&] {
            for (int i = 0; i < 100; ++i)
                ok = !cache.picture(path, box).isNull() && ok;
        });
        std::printf("%-6.0f %12.1f %12.1f %12.1f %12.1f %12.3f%s\n", s.w * double(s.h) / 1e6, peer.ms, peer.riseMiB,
                    shown.ms, shown.riseMiB, cached.ms / 100, ok ? "" : "  (a read failed)");
    }
    return 0;
}

#include "reports/reportprint.h"

#include "reports/printqueue.h"
#include "reports/printtexts.h"

#include "core/platform/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <fcntl.h>
#include <malloc.h>
#include <mutex>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace ReportPrint {

namespace {

// A file of the system's temporary folder that no name leads to, reached as
// /proc/self/fd/N by this process only; gone when closed.
class UnnamedFile
{
public:
    UnnamedFile()
    {
        m_fd = ::open(QFile::encodeName(QDir::tempPath()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd >= 0 && !QFileInfo::exists(path())) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~UnnamedFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    UnnamedFile(const UnnamedFile &) = delete;
    UnnamedFile &operator=(const UnnamedFile &) = delete;
    bool isOpen() const { return m_fd >= 0; }
    QString path() const { return QStringLiteral("/proc/self/fd/%1").arg(m_fd); }

private:
    int m_fd = -1;
};

// Rows read (their names looked up) at a time: twenty pages.
constexpr int BlockRows = 20 * RowsPerPage;
constexpr int TitleY = 50;
constexpr int HeaderBottom = 300;
constexpr int RowPitch = 320;
constexpr int FrameLeft = 80;
// The columns: x of the title and the values, and the separator on the left.
constexpr int ValueX[6] = {150, 1300, 2600, 5100, 7600, 9600};
constexpr int SeparatorX[5] = {1200, 2500, 5000, 7500, 9500};

// Qt's PDF writer (every printer's too) takes two buffers of 10 MB for each
// page it writes and frees them again; with the allocator's first limits it
// would give them back to the system at every page and have them faulted in
// anew for the next, half of a printout's time. Its own adjustment raises the
// limits only as far as the blocks it has seen freed, and stops adjusting
// once they are set: they are set once, for the program's life, where that
// adjustment would end for blocks of a page's size (the largest block kept
// in the heap, and twice it left untrimmed), never lowered again.
void keepPageBuffers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr int pageBuffers = 16 * 1024 * 1024;
        mallopt(M_MMAP_THRESHOLD, pageBuffers);
        mallopt(M_TRIM_THRESHOLD, 2 * pageBuffers);
    });
}

// Draws in twips on a device of any resolution. A page's lines are drawn at
// once when the page is done, each as the band a tenth of a device pixel wide
// that the printout's hairlines always were (Qt's path stroker made that band
// of every line, one outline at a time; here it is a rectangle, all of a
// page's in one fill); texts are shaped once (PrintTexts).
class TwipPainter
{
public:
    explicit TwipPainter(QPagedPaintDevice &device) : m_device(device) {}

    bool begin()
    {
        if (!m_painter.begin(&m_device))
            return false;
        m_scale = m_device.logicalDpiY() / 1440.0;
        QFont font(QStringLiteral("Arial"));
        font.setPointSizeF(8);
        m_painter.setFont(font);
        const QFontMetricsF metrics(m_painter.font(), &m_device);
        m_ascent = metrics.ascent();
        m_lineHeight = metrics.height() / m_scale;
        m_texts = std::make_unique<PrintTexts>(m_painter.font(), &m_device);
        return true;
    }
    // Height of one text line of the report font, in twips.
    double lineHeight() const { return m_lineHeight; }
    // Prints a text with its top-left corner at (x, y); the print position then
    // stands one line lower.
    double text(int x, int y, const QString &s)
    {
        m_texts->draw(m_painter, QPointF(x * m_scale, y * m_scale + m_ascent), s);
        return y + m_lineHeight;
    }
    void line(double x1, double y1, double x2, double y2)
    {
        m_lines.append(QLineF(x1 * m_scale, y1 * m_scale, x2 * m_scale, y2 * m_scale));
    }
    // The page's frame, which ends the page: its lines are drawn.
    void frame(int left, int top, int right, int bottom)
    {
        line(left, top, right, top);
        line(right, top, right, bottom);
        line(right, bottom, left, bottom);
        line(left, bottom, left, top);
        drawLines();
    }
    bool newPage()
    {
        drawLines();
        return m_device.newPage();
    }
    bool end()
    {
        drawLines();
        return m_painter.end();
    }
    bool isActive() const { return m_painter.isActive(); }

private:
    void drawLines()
    {
        if (m_lines.isEmpty() || !m_painter.isActive())
            return;
        QList<QRectF> bands;
        bands.reserve(m_lines.size());
        for (const QLineF &l : std::as_const(m_lines))
            bands.append(QRectF(QPointF(std::min(l.x1(), l.x2()) - Half, std::min(l.y1(), l.y2()) - Half),
                                QPointF(std::max(l.x1(), l.x2()) + Half, std::max(l.y1(), l.y2()) + Half)));
        // Filled without a pen (texts need it back: they are drawn with it).
        const QPen pen = m_painter.pen();
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(Qt::black);
        m_painter.drawRects(bands);
        m_painter.setBrush(Qt::NoBrush);
        m_painter.setPen(pen);
        m_lines.clear();
    }
    // Half the width of a hairline's band, in device pixels, beyond its ends too.
    static constexpr double Half = 0.05;

    QPagedPaintDevice &m_device;
    QPainter m_painter;
    std::unique_ptr<PrintTexts> m_texts;
    QList<QLineF> m_lines;
    double m_scale = 1.0;
    double m_ascent = 0.0;
    double m_lineHeight = 0.0;
};

// YazdirBaslik: the header row; the edges stay at their page positions.
void header(TwipPainter &p, int x, int y)
{
    static const QString titles[6] = {QStringLiteral("TimerID"), QStringLiteral("GSM Numarası"), QStringLiteral("Ad"),
                                      QStringLiteral("Soyad"), QStringLiteral("Mesaj Gönderim Tarihi"),
                                      QStringLiteral("Mesaj Durumu")};
    static const int offsets[6] = {50, 1200, 2500, 5000, 7500, 9500};
    for (int k = 0; k < 3; ++k)
        p.line(FrameLeft, k, RightEdge, k);
    for (int k = 0; k < 3; ++k)
        p.line(FrameLeft - k, 0, FrameLeft - k, HeaderBottom);
    for (int c = 0; c < 6; ++c) {
        const double below = p.text(x + offsets[c], y + TitleY, titles[c]);
        if (c < 5)
            p.line(SeparatorX[c], below - 250, SeparatorX[c], HeaderBottom);
    }
    for (int k = 0; k < 3; ++k)
        p.line(FrameLeft, HeaderBottom + k, RightEdge, HeaderBottom + k);
    for (int k = 0; k < 3; ++k)
        p.line(RightEdge + k, 0, RightEdge + k, HeaderBottom);
}

void row(TwipPainter &p, int r, const Row &values)
{
    const int y = RowPitch * r;
    const QString cells[6] = {values.msgid, values.gsmNo, values.ad, values.soyad, values.msgdate,
                              statusColumn(values.durum)};
    double below = y;
    for (int c = 0; c < 6; ++c)
        below = p.text(ValueX[c], y, cells[c]);
    for (int x : SeparatorX)
        p.line(x, below + 50, x, HeaderBottom);
    for (int k = 0; k < 3; ++k)
        p.line(FrameLeft, y + 280 + k, RightEdge, y + 280 + k);
}

} // namespace

QString statusColumn(const QString &durum)
{
    if (durum == u"1")
        return QStringLiteral("Beklemede");
    if (durum == u"3")
        return QStringLiteral("İletildi");
    if (durum == u"5")
        return QStringLiteral("Zaman Aşımı");
    if (durum == u"6")
        return QStringLiteral("Reddedildi");
    return durum;
}

Outcome print(QPagedPaintDevice &device, int rowCount, const RowBlock &rows, const Control &control, QString *why)
{
    const auto stopped = [&control] { return control.stopped && control.stopped(); };
    const auto progress = [&control](int done) {
        if (control.progress)
            control.progress(done);
    };
    auto *printer = dynamic_cast<QPrinter *>(&device);
    const QString fileName = printer ? printer->outputFileName() : QString();
    // A printer with a system queue would hand the queue whatever it holds when
    // the painter ends, a stopped half included: it writes into a file of ours
    // instead (the same document: its engine stays the printer's own, as the
    // name has no ".pdf"), handed over once whole.
    const bool queued = printer && printer->outputFormat() == QPrinter::NativeFormat && fileName.isEmpty();
    // The file has no name in the temporary folder (only this process reaches
    // it, through its descriptor): a printout of customers' numbers leaves
    // nothing behind, even when the program is killed. Where the system cannot
    // make such a file, a folder of the user's own holds it meanwhile.
    std::optional<UnnamedFile> unnamed;
    std::optional<QTemporaryDir> spool;
    QString document;
    if (queued) {
        unnamed.emplace();
        if (unnamed->isOpen()) {
            document = unnamed->path();
        } else {
            spool.emplace();
            if (!spool->isValid()) {
                if (why)
                    *why = spool->errorString();
                return Outcome::Refused;
            }
            document = spool->filePath(QStringLiteral("rapor"));
        }
        printer->setOutputFileName(document);
    }
    const auto ownFile = qScopeGuard([&] {
        if (queued)
            printer->setOutputFileName(QString());
    });

    keepPageBuffers();
    TwipPainter p(device);
    if (!p.begin())
        return Outcome::Refused;
    const auto drop = [&](Outcome outcome) {
        // A document that failed or was stopped part-way is not handed to the
        // printer, nor left half written in its file.
        if (printer)
            printer->abort();
        p.end();
        if (!fileName.isEmpty())
            AtomicFile::remove(fileName); // through a link: the half-written file it leads to
        return outcome;
    };
    header(p, 100, 0);
    int onPage = 0;
    QList<Row> block;
    for (int first = 0; first < rowCount; first += BlockRows) {
        block.clear();
        QString unread;
        if (!rows(first, std::min(rowCount, first + BlockRows), block, &unread)) {
            if (why)
                *why = unread;
            return drop(Outcome::Unread);
        }
        for (qsizetype i = 0; i < block.size(); ++i) {
            if (onPage == RowsPerPage) {
                p.frame(FrameLeft, 0, RightEdge, RowPitch * onPage + 280);
                progress(first + int(i));
                if (stopped())
                    return drop(Outcome::Stopped);
                if (!p.newPage())
                    return drop(Outcome::Refused);
                header(p, 100, 0);
                onPage = 0;
            }
            row(p, ++onPage, block[i]);
            if (!p.isActive())
                return drop(Outcome::Refused);
        }
    }
    p.frame(FrameLeft, 0, RightEdge, RowPitch * onPage + 280);
    if (stopped())
        return drop(Outcome::Stopped);
    if (!p.end())
        return Outcome::Refused;
    progress(rowCount);
    if (!printer)
        return Outcome::Printed;
    if (printer->printerState() == QPrinter::Error || printer->printerState() == QPrinter::Aborted) {
        if (why)
            *why = QStringLiteral("printer error");
        return Outcome::Refused;
    }
    if (!queued)
        return Outcome::Printed;
    // The document is complete; whether the system takes it is another matter.
    switch (PrintQueue::handOver(*printer, document, control.stopped, why)) {
    case PrintQueue::Answer::Taken:
        return Outcome::Printed;
    case PrintQueue::Answer::Held:
        return Outcome::Held;
    case PrintQueue::Answer::Stopped:
        return Outcome::Stopped;
    case PrintQueue::Answer::Refused:
        break;
    }
    return Outcome::Refused;
}

bool Yazdir(QPagedPaintDevice &device, const QList<Row> &rows, QString *why, bool *held)
{
    const Outcome outcome = print(
        device, int(rows.size()),
        [&rows](int first, int last, QList<Row> &block, QString *) {
            block = rows.mid(first, last - first);
            return true;
        },
        {}, why);
    if (held)
        *held = outcome == Outcome::Held;
    return outcome == Outcome::Printed || outcome == Outcome::Held;
}

} // namespace ReportPrint

#include "reports/reportprint.h"

#include "reports/printqueue.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>

namespace ReportPrint {

namespace {

constexpr int TitleY = 50;
constexpr int HeaderBottom = 300;
constexpr int RowPitch = 320;
constexpr int FrameLeft = 80;
// The columns: x of the title and the values, and the separator on the left.
constexpr int ValueX[6] = {150, 1300, 2600, 5100, 7600, 9600};
constexpr int SeparatorX[5] = {1200, 2500, 5000, 7500, 9500};

// Draws in twips on a device of any resolution.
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
        return true;
    }
    // Height of one text line of the report font, in twips.
    double lineHeight() const { return m_lineHeight; }
    // Prints a text with its top-left corner at (x, y); the print position then
    // stands one line lower.
    double text(int x, int y, const QString &s)
    {
        m_painter.drawText(QPointF(x * m_scale, y * m_scale + m_ascent), s);
        return y + m_lineHeight;
    }
    void line(double x1, double y1, double x2, double y2)
    {
        m_painter.drawLine(QPointF(x1 * m_scale, y1 * m_scale), QPointF(x2 * m_scale, y2 * m_scale));
    }
    void frame(int left, int top, int right, int bottom)
    {
        m_painter.drawRect(QRectF(QPointF(left * m_scale, top * m_scale), QPointF(right * m_scale, bottom * m_scale)));
    }
    bool newPage() { return m_device.newPage(); }
    bool end() { return m_painter.end(); }
    bool isActive() const { return m_painter.isActive(); }

private:
    QPagedPaintDevice &m_device;
    QPainter m_painter;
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

bool Yazdir(QPagedPaintDevice &device, const QList<Row> &rows, QString *why, bool *held)
{
    TwipPainter p(device);
    if (!p.begin())
        return false;
    const auto abandon = [&] {
        // A document that failed part-way is not handed to the printer.
        if (auto *printer = dynamic_cast<QPrinter *>(&device))
            printer->abort();
        p.end();
        return false;
    };
    header(p, 100, 0);
    int onPage = 0;
    for (const Row &values : rows) {
        if (onPage == RowsPerPage) {
            p.frame(FrameLeft, 0, RightEdge, RowPitch * onPage + 280);
            if (!p.newPage())
                return abandon();
            header(p, 100, 0);
            onPage = 0;
        }
        row(p, ++onPage, values);
        if (!p.isActive())
            return abandon();
    }
    p.frame(FrameLeft, 0, RightEdge, RowPitch * onPage + 280);
    if (!p.end())
        return false;
    // The document is complete; whether the system took it is another matter.
    if (auto *printer = dynamic_cast<QPrinter *>(&device))
        return PrintQueue::jobTaken(*printer, why, held);
    return true;
}

} // namespace ReportPrint

/*
 * Paints a flat push button face into an RGB32 image pixel by pixel, and gives the button's
 * clipping shape. RenderXpButton first fills the image with the window colour. It then layers a
 * face chosen by look, an optional hover or focus frame and the dark border, in that order, so
 * each later layer overwrites the earlier ones. The caption goes on last through QPainter. Every
 * face routine draws through one Canvas, which drops any point outside the image, so very small
 * sizes lose pixels instead of writing out of range.
 */
#include "controls/xpbuttonpainter.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Drawing on the image pixel by pixel keeps every colour exact; the faces are
// at most a few thousand pixels.
class Canvas
{
public:
    // Holds a reference to the image, so a Canvas must not outlive it; width and height are read
    // once, at construction.
    explicit Canvas(QImage &image) : m_image(image), m_w(image.width()), m_h(image.height()) {}

    void pixel(int x, int y, const QColor &c)
    {
        // This bounds test lets callers pass ranges such as W - 3 on tiny images without checks of
        // their own.
        if (x >= 0 && y >= 0 && x < m_w && y < m_h)
            m_image.setPixel(x, y, c.rgb());
    }
    // A line on row `y` from column `a` to column `b`, both ends included.
    void hline(int y, int a, int b, const QColor &c)
    {
        // When a > b nothing is drawn, e.g. hline(1, 2, W - 3) on a button 4 pixels wide.
        for (int x = a; x <= b; ++x)
            pixel(x, y, c);
    }
    void vline(int x, int a, int b, const QColor &c)
    {
        for (int y = a; y <= b; ++y)
            pixel(x, y, c);
    }
    // The four corners are written twice, with the same colour.
    void frame(const QColor &c)
    {
        hline(0, 0, m_w - 1, c);
        hline(m_h - 1, 0, m_w - 1, c);
        vline(0, 0, m_h - 1, c);
        vline(m_w - 1, 0, m_h - 1, c);
    }

private:
    QImage &m_image;
    int m_w;
    int m_h;
};

// Subtracts (dr, dg, db) from `c` when its blue value is at least `floor`.
void stepDown(QColor &c, int floor, int dr, int dg, int db)
{
    // The test comes before the subtraction, so the last step may take blue below `floor`: from
    // blue 231 with floor 230 and db 1 the colour steps twice, to 229, and then stays.
    if (c.blue() >= floor)
        c.setRgb(c.red() - dr, c.green() - dg, c.blue() - db);
}

void DrawNormalFace(Canvas &cv, int W, int H)
{
    QColor c(255, 255, 253);
    // Blue goes from 253 down to 229 over the first 24 rows and then stops, so from row 27 on
    // every row is (231, 231, 229). Rows 0 to 2 and column W - 1 are left to the border and the
    // background.
    for (int row = 3; row <= H - 3; ++row) {
        cv.hline(row, 0, W - 2, c);
        stepDown(c, 230, 1, 1, 1);
    }
    // Drawn after the gradient, these three rows replace its last row (H - 3) and the one above
    // it.
    cv.hline(H - 2, 0, W - 2, QColor(214, 208, 197));
    cv.hline(H - 3, 0, W - 2, QColor(226, 223, 214));
    cv.hline(H - 4, 0, W - 2, QColor(236, 235, 230));
}

void DrawPressedFace(Canvas &cv, int W, int H)
{
    QColor c(239, 238, 231);
    // Lines four pixels thick centred on rows 3, 7, 11, ...: rows r-2 to r+1.
    for (int row = 3; row <= H - 2; row += 4) {
        for (int y = row - 2; y <= row + 1; ++y)
            cv.hline(y, 0, W - 2, c);
        // Each band is one step darker, from blue 231 down to 217 (floor 218); the last band may
        // reach row H - 1, which the border then covers.
        stepDown(c, 218, 1, 1, 1);
    }
    // Rows 1, 2, H - 3 and H - 2 are overwritten after the bands, so the edge shading does not
    // depend on where the bands fall.
    cv.hline(1, 0, W - 2, QColor(209, 204, 192));
    cv.hline(2, 0, W - 2, QColor(220, 216, 207));
    cv.hline(H - 3, 0, W - 2, QColor(234, 233, 227));
    cv.hline(H - 2, 0, W - 2, QColor(242, 241, 238));
}

void DrawDisabledFace(Canvas &cv, QImage &image, int W, int H)
{
    // Replaces the background fill with its own colour and gets no dark border afterwards; the
    // outer and inner point lists recolour the pixels around each corner.
    image.fill(QColor(245, 244, 234));
    cv.frame(QColor(201, 199, 186));
    const QColor outer(216, 213, 199);
    for (const QPoint &p : {QPoint(0, 1), QPoint(1, 1), QPoint(1, 0), QPoint(W - 2, 0), QPoint(W - 2, 1),
                            QPoint(W - 1, 1), QPoint(0, H - 2), QPoint(1, H - 2), QPoint(1, H - 1),
                            QPoint(W - 1, H - 2), QPoint(W - 2, H - 2), QPoint(W - 2, H - 1)})
        cv.pixel(p.x(), p.y(), outer);
    const QColor inner(234, 233, 222);
    for (const QPoint &p : {QPoint(1, 2), QPoint(2, 1), QPoint(W - 3, 1), QPoint(W - 2, 2), QPoint(1, H - 3),
                            QPoint(2, H - 2), QPoint(W - 2, H - 3), QPoint(W - 3, H - 2)})
        cv.pixel(p.x(), p.y(), inner);
}

void DrawHoverFrame(Canvas &cv, int W, int H)
{
    // The top row starts and ends one column further in than the row below it.
    cv.hline(1, 2, W - 3, QColor(255, 240, 207));
    cv.hline(2, 1, W - 2, QColor(253, 216, 137));
    QColor outer(254, 223, 154);
    // Each side column loses (1, 3, 7) per row while its blue is at least 49, so after the first
    // row it is (253, 220, 147).
    for (int row = 2; row <= H - 3; ++row) {
        cv.pixel(1, row, outer);
        cv.pixel(W - 2, row, outer);
        stepDown(outer, 49, 1, 3, 7);
    }
    QColor inner(252, 210, 121);
    for (int row = 3; row <= H - 3; ++row) {
        cv.pixel(2, row, inner);
        cv.pixel(W - 3, row, inner);
        stepDown(inner, 57, 1, 4, 8);
    }
    // Uses `inner` as the loop left it, so this line matches the shade of the side columns' lowest
    // row.
    cv.hline(H - 3, 3, W - 2, inner);
    cv.hline(H - 2, 2, W - 3, QColor(229, 151, 0));
}

void DrawFocusFrame(Canvas &cv, int W, int H)
{
    cv.hline(1, 2, W - 3, QColor(206, 231, 251));
    cv.hline(2, 1, W - 2, QColor(188, 212, 246));
    QColor c(186, 211, 246);
    // The side bands are columns 2-3 and W - 2 to W - 1; the border later covers W - 1. The colour
    // loses (4, 3, 1) per row while blue is at least 228: on a button 23 pixels high, rows 3 to 19
    // make 17 steps and leave c at (118, 160, 229).
    for (int row = 3; row <= H - 4; ++row) {
        cv.hline(row, 2, 3, c);
        cv.hline(row, W - 2, W - 1, c);
        stepDown(c, 228, 4, 3, 1);
    }
    // Row H - 3 takes the colour the side loop ended with.
    cv.hline(H - 3, 1, W - 3, c);
    cv.pixel(2, H - 2, QColor(77, 125, 193));
    cv.hline(H - 2, 3, W - 4, QColor(97, 125, 229));
    cv.pixel(W - 3, H - 2, QColor(77, 125, 193));
}

void DrawBorder(Canvas &cv, int W, int H)
{
    // Drawn after the face and any frame, so it covers the outermost ring of both; the soft and
    // mid points then recolour the pixels beside and inside each corner.
    cv.frame(QColor(0, 60, 116));
    const QColor soft(122, 149, 168);
    for (const QPoint &p : {QPoint(0, 1), QPoint(1, 0), QPoint(W - 2, 0), QPoint(W - 1, 1), QPoint(0, H - 2),
                            QPoint(1, H - 1), QPoint(W - 1, H - 2), QPoint(W - 2, H - 1)})
        cv.pixel(p.x(), p.y(), soft);
    const QColor mid(37, 87, 131);
    for (const QPoint &p : {QPoint(1, 1), QPoint(W - 2, 1), QPoint(1, H - 2), QPoint(W - 2, H - 2)})
        cv.pixel(p.x(), p.y(), mid);
}

void DrawCaption(QImage &image, const XpButtonPaint &paint)
{
    // With no caption no QPainter is opened at all.
    if (paint.caption.isEmpty())
        return;
    const int W = image.width();
    const int H = image.height();
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic;
    const QFontMetrics metrics(paint.font);
    // Measuring against a rectangle as wide as the button and practically unbounded in height
    // gives the full height of the caption wrapped at W.
    const int h = metrics.boundingRect(QRect(0, 0, W, 1 << 20), flags, paint.caption).height();
    // Bounds to the nearest whole pixel, halves to the even one; a caption taller
    // than the button is cut at top and bottom.
    const int top = int(std::nearbyint((H - h) / 2.0));
    // For H = 23 and h = 14, top = nearbyint(4.5) = 4 and bottom = nearbyint(18.5) = 18, so the
    // clip spans exactly h rows plus the extra room.
    const int bottom = int(std::nearbyint((H + h) / 2.0));
    // The dots and cedillas of Turkish capitals may reach past the font's ascent
    // and descent: the cut leaves them room.
    const int above = std::max(0, -metrics.tightBoundingRect(QStringLiteral("ÇĞİÖŞÜ")).top() - metrics.ascent());
    const int below = std::max(0, metrics.tightBoundingRect(QStringLiteral("ÇĞŞçğşy")).bottom() - metrics.descent());
    QPainter p(&image);
    p.setFont(paint.font);
    p.setPen(paint.captionColour);
    // The clip adds the extra room above and below, while drawText is still laid out in the h rows
    // starting at top.
    p.setClipRect(QRect(0, top - above, W, bottom - top + above + below));
    p.drawText(QRect(0, top, W, h), flags, paint.caption);
}

} // namespace

QImage RenderXpButton(const XpButtonPaint &paint)
{
    const int W = paint.size.width();
    const int H = paint.size.height();
    QImage image(paint.size, QImage::Format_RGB32);
    // An empty or invalid size gives a null image, which is returned before any drawing.
    if (image.isNull())
        return image;
    image.fill(paint.background);
    Canvas cv(image);
    // Pressed gets no hover or focus frame, and Disabled gets no dark border.
    switch (paint.look) {
    case XpLook::Disabled:
        DrawDisabledFace(cv, image, W, H);
        break;
    case XpLook::Pressed:
        DrawPressedFace(cv, W, H);
        DrawBorder(cv, W, H);
        break;
    case XpLook::Normal:
    case XpLook::Hover:
    case XpLook::Focus:
        DrawNormalFace(cv, W, H);
        if (paint.look == XpLook::Hover)
            DrawHoverFrame(cv, W, H);
        else if (paint.look == XpLook::Focus)
            DrawFocusFrame(cv, W, H);
        DrawBorder(cv, W, H);
        break;
    }
    // The caption uses whatever colour the caller passed; nothing here switches to the disabled
    // caption colour.
    DrawCaption(image, paint);
    return image;
}

QRegion XpButtonShape(const QSize &size)
{
    const int W = size.width();
    const int H = size.height();
    QRegion shape(0, 0, W, H);
    // Only the four corner pixels are removed; on a 1 x 1 size all four points are the same pixel.
    for (const QPoint &corner : {QPoint(0, 0), QPoint(W - 1, 0), QPoint(0, H - 1), QPoint(W - 1, H - 1)})
        shape -= QRegion(corner.x(), corner.y(), 1, 1);
    return shape;
}

/*
 * Paints the two stock pictures at whatever size is asked, on white, scaling every shape from the
 * width and height so they keep their look at any size. caption adds the bold, wrapped text below
 * the drawing.
 */
#include "mms/mmsstockpictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace {
QPixmap blank(QSize size)
{
    QPixmap pm(size);
    pm.fill(Qt::white);
    return pm;
}

void caption(QPainter &p, const QRect &area, const QString &text)
{
    QFont f = p.font();
    // The text height follows the area: a fifth of its height, never under 9 pixels, so an area 60
    // high gives 12.
    f.setPixelSize(qMax(9, area.height() / 5));
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x33, 0x33, 0x66));
    p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text);
}
} // namespace

namespace MmsStockPictures {

QPixmap placeholder(QSize size)
{
    QPixmap pm = blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width(), h = size.height();
    p.setPen(QPen(QColor(0x99, 0x99, 0xbb), 2, Qt::DashLine));
    p.drawRoundedRect(QRectF(2, 2, w - 4, h - 4), 8, 8);

    // A hand pointing right: palm, folded fingers, the stretched forefinger and the cuff.
    p.setPen(QPen(QColor(0x80, 0x50, 0x30), 2));
    p.setBrush(QColor(0xf5, 0xd0, 0xa9));
    // The hand is laid out in tenths of the width, so u is 15 for a 150-pixel picture, and it
    // starts 16% of the height down.
    const qreal u = w / 10;
    const qreal top = h * 0.16;
    QPainterPath hand;
    hand.addRoundedRect(QRectF(2.2 * u, top + 0.6 * u, 3.2 * u, 2.8 * u), u * 0.6, u * 0.6);
    hand.addRoundedRect(QRectF(4.6 * u, top + 0.6 * u, 4.4 * u, 0.9 * u), u * 0.45, u * 0.45);
    for (int i = 0; i < 3; ++i)
        hand.addRoundedRect(QRectF(4.4 * u, top + (1.5 + 0.65 * i) * u, 1.6 * u, 0.65 * u), u * 0.3, u * 0.3);
    // simplified() merges the overlapping rectangles into one outline, so the pen draws no seams
    // between the palm and the fingers.
    p.drawPath(hand.simplified());
    p.setBrush(QColor(0x44, 0x66, 0xaa));
    p.drawRect(QRectF(1.2 * u, top + 0.9 * u, 1.0 * u, 2.2 * u));

    caption(p, QRect(int(0.06 * w), int(h * 0.55), int(0.88 * w), int(h * 0.4)),
            QStringLiteral("MMS için bir resim ya da video dosyası seçiniz"));
    return pm;
}

QPixmap video(QSize size)
{
    QPixmap pm = blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width(), h = size.height();
    const QRectF board(w * 0.15, h * 0.28, w * 0.7, h * 0.34);
    const QRectF clapper(w * 0.15, h * 0.14, w * 0.7, h * 0.12);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x22, 0x22, 0x22));
    p.drawRect(board);
    // The clapper's stripes, slanted.
    p.save();
    // Working from the clapper's bottom-left corner makes the -10 degree turn tilt it about that
    // corner; negative y is up here.
    p.translate(clapper.bottomLeft());
    p.rotate(-10);
    p.drawRect(QRectF(0, -clapper.height(), clapper.width(), clapper.height()));
    p.setBrush(Qt::white);
    // The stick has six equal slots, and the stripes fill every other one. Each is a parallelogram
    // leaning half a slot: stripe 0 spans 0.5 to 1.5 at the top and 0 to 1 at the bottom.
    const qreal stripe = clapper.width() / 6;
    for (int i = 0; i < 3; ++i) {
        QPolygonF s;
        s << QPointF(stripe * (2 * i + 0.5), -clapper.height()) << QPointF(stripe * (2 * i + 1.5), -clapper.height())
          << QPointF(stripe * (2 * i + 1.0), 0) << QPointF(stripe * (2 * i + 0.0), 0);
        p.drawPolygon(s);
    }
    p.restore();

    QFont f = p.font();
    f.setPixelSize(int(board.height() * 0.45));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(board, Qt::AlignCenter, QStringLiteral("3GP"));

    caption(p, QRect(int(0.06 * w), int(h * 0.66), int(0.88 * w), int(h * 0.3)),
            QStringLiteral("3GP Video Dosyası"));
    return pm;
}

} // namespace MmsStockPictures

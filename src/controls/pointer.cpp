#include "controls/pointer.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

bool IsMouseOver(const QWidget *control)
{
    return control && IsMouseOver(control, QCursor::pos(control->screen()));
}

bool IsMouseOver(const QWidget *control, const QPoint &globalPos)
{
    if (!control || !control->isVisible())
        return false;
    return QApplication::widgetAt(globalPos) == control;
}

namespace {
// A white hand with a black outline, the index finger pointing up so that its tip
// is the hot spot.
QPixmap handPicture()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    const QPolygon outline{
        {3, 1}, {4, 0}, {5, 0}, {6, 1},     // index finger tip
        {6, 7}, {7, 6}, {8, 6}, {9, 7},     // middle finger
        {10, 7}, {11, 7}, {12, 8},          // ring finger
        {13, 8}, {14, 8}, {15, 9},          // little finger
        {15, 15}, {13, 19}, {13, 21},       // wrist, right
        {5, 21}, {5, 19}, {0, 13}, {0, 11}, // wrist, left, and thumb
        {1, 10}, {2, 10}, {3, 11},
    };
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPolygon(outline);
    // The finger lines.
    p.drawLine(6, 8, 6, 12);
    p.drawLine(9, 8, 9, 12);
    p.drawLine(12, 9, 12, 12);
    return pm;
}
} // namespace

QCursor PointingHandCursor()
{
    return QCursor(handPicture(), PointerHotSpot.x(), PointerHotSpot.y());
}

#pragma once

#include <QCursor>

class QWidget;

// Whether the mouse pointer is over `control` itself: the widget under the pointer
// is the control. Children marked Qt::WA_TransparentForMouseEvents stand for
// windowless parts (labels, pictures) and count as the control; any other child, a
// window lying over it, or a pixel its mask cuts away (the push button's corners)
// counts as not over. Every hover effect ends when this turns false.
bool IsMouseOver(const QWidget *control);
// The same test for the pointer at `globalPos` (the position a mouse event carries).
bool IsMouseOver(const QWidget *control, const QPoint &globalPos);

// The one pointing-hand pointer that the navigation buttons, the title-bar strip
// and the link label show: a 32 x 32 picture whose hot spot is the finger tip.
QCursor PointingHandCursor();
inline constexpr QPoint PointerHotSpot(4, 0);

// Designed sizes are in twips; 15 twips make one pixel.
constexpr int TwipsToPixels(int twips)
{
    return (twips * 2 + (twips >= 0 ? 15 : -15)) / 30;
}

#pragma once

#include "controls/xpbuttonbehaviour.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRegion>
#include <QSize>
#include <QString>

// Everything one face of the flat push button depends on.
struct XpButtonPaint
{
    QSize size;
    XpLook look = XpLook::Normal;
    QColor background; // the window colour: rows 1 and 2 of the plain face show it
    QString caption;   // "&" marks the access key, "&&" draws one ampersand
    QFont font;
    QColor captionColour;
};

// The caption colour of a disabled button.
inline QColor XpDisabledCaptionColour()
{
    return QColor(161, 161, 146);
}

// Paints the complete face into a new image of `paint.size` (pixel for pixel: the
// colours are exact, lines are not anti-aliased). The caption is wrapped at word
// breaks, each line centred, the block centred vertically.
QImage RenderXpButton(const XpButtonPaint &paint);

// The button's shape: its rectangle without the four corner pixels.
QRegion XpButtonShape(const QSize &size);

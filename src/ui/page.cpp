#include "ui/page.h"

#include <QPalette>

Page::Page(const QString &name, QSize designedSize, QWidget *parent) : QWidget(parent), m_designedSize(designedSize)
{
    setObjectName(name);
    resize(designedSize);
    // A page is a window of its own: it paints its own face, and the host it is
    // taken into (black in the main window) neither shows through it nor lends
    // it its colour. A page may still set a face of its own.
    setAutoFillBackground(true);
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Window));
    setPalette(face);
}

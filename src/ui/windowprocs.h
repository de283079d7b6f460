#pragma once

#include <QString>

class QWidget;

// Lets the window system move `w` with the pointer until the button is released,
// as a press on its caption would (borderless windows call it on a left press).
void DragForm(QWidget *w);
// Makes `w` stay on top and puts its right edge on the screen's right edge;
// its top and height stay.
void PinToRightEdge(QWidget *w);

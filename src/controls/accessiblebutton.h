#pragma once

#include <QString>

#include <functional>

class QKeyEvent;
class QPainter;
class QRect;
class QWidget;

// Painted controls that work as buttons (push buttons, links, the navigation
// bar's buttons, the caption buttons of the main window) are no QAbstractButton:
// marked here, assistive tools read them as buttons named by their captions, with
// the access key the caption marks, and can press them.
namespace AccessibleButton {

// Marks `widget` as a button; `press` is what pressing it from an assistive tool does.
void mark(QWidget *widget, std::function<void()> press);
// The caption the button shows, "&" marking its access key ("&&" one ampersand).
void setCaption(QWidget *widget, const QString &caption);

// A caption as read out and shown: its access-key marks taken out.
QString withoutMarks(const QString &caption);

// Space or Enter (the keypad's too) without a modifier: the keys that press a
// focused button.
bool isPressKey(const QKeyEvent *event);
// The dotted frame of a control that has the focus, within `rect`: drawn whenever
// the control has the focus, not only after a Tab in its window.
void drawFocusFrame(QWidget *widget, QPainter &painter, const QRect &rect);

} // namespace AccessibleButton

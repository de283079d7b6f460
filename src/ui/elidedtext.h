#pragma once

#include <QString>

class QLabel;

// A value shown in a fixed-size label (the phone book's detail panel): each
// line that is wider than the label ends in "…", and the whole text is the
// label's tool tip then (no tool tip when it shows whole).
namespace ElidedText {

void set(QLabel *label, const QString &text);

} // namespace ElidedText

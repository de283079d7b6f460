#pragma once

class QDialog;
class QWidget;
class TavXpButton;

// The keys a dialog answers to as a keyboard user expects them: the dialog opens
// with the focus in its first field, Enter in a one-line box (a line edit, an
// editable combo box, a date or number box) presses the default button while it
// is enabled, and Escape cancels as the dialog's own reject() does. Multi-line
// boxes keep Enter for themselves, and Tab leaves them (they are made to).
//
// The painted buttons are no QPushButton, so the dialog's own default-button
// handling never sees them; this stands in for it.
namespace DialogKeys {

void install(QDialog *dialog, TavXpButton *defaultButton, QWidget *firstField);

} // namespace DialogKeys

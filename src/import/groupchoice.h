#pragma once

#include <QString>

class QComboBox;

// The group box of the import windows: the names of `Grup` in table order, each
// item carrying its id. A box that had a choice keeps it (a new group is listed,
// not selected); a box without one gets none. False with the reason when the
// groups cannot be read (the box is left as it was).
bool fillImportGroupBox(QComboBox *box, QString *error = nullptr);

/*
 * Constructs a LabelControl with its own name and the flag false.
 */
#include "controls/zib_label.h"

zib_label::zib_label(QWidget *parent) : LabelControl(QStringLiteral("Lumaro Label"), false, parent)
{
}

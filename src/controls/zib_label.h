#pragma once

#include "controls/labelcontrol.h"

// The page title: a blue line of text at the top left of a page, sized to its text.
// Pages set BtnText (in a form or at run time); it raises no events.
class zib_label : public LabelControl
{
    Q_OBJECT
public:
    explicit zib_label(QWidget *parent = nullptr);
};

#pragma once

class QCoreApplication;

// Names for assistive tools on Qt's own parts that have none: the buttons that
// show only a picture (the month arrows of the calendar, any picture button whose
// tool tip says what it does), the calendar's day grid and the file dialog's
// folder and type boxes. A widget that hands its focus to a part of its own
// (the row of buttons of a box or dialog, a tab widget, a calendar) is never
// told focused: the part that has the keys is. A tab widget leaves the Tab
// chain to its tab bar: the body of a tab is no control a user can use.
namespace QtControlNames {

void install(QCoreApplication *app);

} // namespace QtControlNames

#pragma once

class QCoreApplication;

// Names for assistive tools on Qt's own buttons that show only a picture: the
// month arrows of the calendar, and any picture button whose tool tip says what
// it does.
namespace QtControlNames {

void install(QCoreApplication *app);

} // namespace QtControlNames

#pragma once

class QCoreApplication;

// A click into a date or time field makes the part under the pointer (the hour,
// the minutes, the day, ...) the one that typed digits change, as Tab or an arrow
// key would: Qt leaves no part current when the click lands where the cursor
// already was (a click into the hour of a field that was never used).
namespace SectionClick {

void install(QCoreApplication *app);

} // namespace SectionClick

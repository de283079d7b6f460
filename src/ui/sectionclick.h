#pragma once

class QCoreApplication;

// A click into a date or time field makes the part under the pointer (the hour,
// the minutes, the day, ...) the one that typed digits change, as an arrow key
// would: Qt leaves no part current when the click lands where the cursor
// already was (a click into the hour of a field that was never used). Tab and
// Shift+Tab leave the field whichever part is current; the arrow keys (with
// Ctrl, from part to part) move between its parts.
namespace SectionClick {

void install(QCoreApplication *app);

} // namespace SectionClick

#pragma once

#include <QDate>
#include <QTime>

// The result screen's schedule box follows the date and time pickers: a moment
// later than now ticks it, today or an earlier time unticks it, and a few earlier
// choices leave it as it was (the rule users know from the original screen).
namespace ScheduleRule {

// The box after the day picker changed to `chosen`.
bool afterDateChange(const QDate &chosen, const QDate &today, bool ticked);
// The box after the time picker changed to `chosen`; only called while the day
// picker shows today.
bool afterTimeChange(const QTime &chosen, const QTime &now, bool ticked);

} // namespace ScheduleRule

/*
 * Decides the schedule box after a picker change by comparing the chosen moment with now field by
 * field, from the largest unit down; a larger field settles the answer, equality passes on to the
 * next field, and some earlier choices return the box unchanged.
 */
#include "sms/schedulerule.h"

namespace ScheduleRule {

bool afterDateChange(const QDate &chosen, const QDate &today, bool ticked)
{
    // A different year settles it outright, so an earlier year always unticks.
    if (chosen.year() != today.year())
        return chosen.year() > today.year();
    if (chosen.month() > today.month())
        return true;
    if (chosen.month() == today.month()) {
        if (chosen.day() > today.day())
            return true;
        if (chosen.day() == today.day())
            return false;
    }
    return ticked; // same year, an earlier month or day
}

bool afterTimeChange(const QTime &chosen, const QTime &now, bool ticked)
{
    if (chosen.hour() != now.hour())
        return chosen.hour() > now.hour();
    if (chosen.minute() != now.minute())
        return chosen.minute() > now.minute();
    if (chosen.second() == now.second())
        return false;
    // An earlier second keeps the box: chosen 10:20:05 against now 10:20:30 returns `ticked`.
    return chosen.second() > now.second() ? true : ticked;
}

} // namespace ScheduleRule

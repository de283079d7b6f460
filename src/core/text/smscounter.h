#pragma once

#include <QString>

// The sending pages' message counter: how many SMS parts a text of `length`
// characters takes and how much room is left in that many parts. One SMS holds
// 160 characters; two to four parts hold 153 each (306, 459, 612). Every
// character counts one, a line break as the two characters it is sent as.
struct SmsCount
{
    int parts = 1;
    int capacity = 160;
    int left = 160; // capacity - length

    static SmsCount of(int length);
    // "1 SMS / 160": the counter label's caption.
    QString caption() const;
};

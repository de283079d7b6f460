/*
 * Maps a length to SMS parts by fixed thresholds: 170 characters give 2 parts, capacity 306, and
 * the caption "2 SMS / 136".
 */
#include "core/text/smscounter.h"

SmsCount SmsCount::of(int length)
{
    SmsCount c;
    if (length <= 160)
        c = {1, 160, 0};
    else if (length <= 306)
        c = {2, 306, 0};
    else if (length <= 459)
        c = {3, 459, 0};
    else
        c = {4, 612, 0};
    c.left = c.capacity - length;
    return c;
}

QString SmsCount::caption() const
{
    return QString::number(parts) + QStringLiteral(" SMS / ") + QString::number(left);
}

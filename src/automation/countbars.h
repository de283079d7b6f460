#pragma once

#include "automation/receivedmessages.h"

#include <QFontMetrics>
#include <QList>
#include <QString>

// What the query window's chart draws of the counts per text: no more bars than
// its width has room for, the texts beyond them summed in one "Diğer" bar, and
// labels short enough to stand upright under the plot.
namespace CountBars {

struct Bar {
    QString label; // as drawn: elided, and unique among the bars
    QString whole; // the whole text (the tool tip)
    int value = 0;
    friend bool operator==(const Bar &, const Bar &) = default;
};

// The caption of the bar that sums the texts without a bar of their own.
QString otherLabel();

// How many bars a plot `width` pixels wide holds: each bar gets twice the height
// of one label line (its upright label and as much space beside it), and there
// are at least two (the largest text and "Diğer").
int maxBars(int width, const QFontMetrics &labels);

// The bars for `counts` (in their order) when at most `limit` are drawn: all of
// them when they fit; else the limit − 1 largest counts (ties by order) in their
// order, then "Diğer" with the sum of the others. Labels are elided at the right
// to `labelRoom` pixels at `labels`; an empty text gets a blank label.
QList<Bar> bars(const QList<ReceivedMessages::Count> &counts, int limit, const QFontMetrics &labels, int labelRoom);

// The step of the value axis up to `top`: the least of 1, 2 or 5 times a power
// of ten that reaches `top` in at most five steps.
int valueStep(int top);

} // namespace CountBars

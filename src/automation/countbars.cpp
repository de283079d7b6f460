/*
 * Turns per-text message counts into chart bars. maxBars() sizes the bar count from the plot
 * width, bars() keeps the largest counts in their original order and folds the rest into one
 * "Diğer" bar, and valueStep() picks a 1-2-5 step for the value axis.
 */
#include "automation/countbars.h"

#include <QSet>

#include <algorithm>
#include <numeric>

namespace CountBars {

QString otherLabel()
{
    return QStringLiteral("Diğer");
}

int maxBars(int width, const QFontMetrics &labels)
{
    // Example: a 600-pixel plot with 15-pixel lines gives 600 / 30 = 20 bars; a very narrow one
    // still gets 2.
    return std::max(2, width / std::max(1, 2 * labels.height()));
}

QList<Bar> bars(const QList<ReceivedMessages::Count> &counts, int limit, const QFontMetrics &labels, int labelRoom)
{
    // A limit below 2 is raised, so at least one own bar sits beside "Diğer".
    limit = std::max(2, limit);
    // Which texts get a bar of their own: every one, or the largest limit − 1.
    QList<bool> own(counts.size(), true);
    if (counts.size() > limit) {
        QList<int> order(counts.size());
        std::iota(order.begin(), order.end(), 0);
        // stable_sort keeps equal counts in their original order, so ties go to the earlier text.
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return counts[a].adet > counts[b].adet; });
        own.fill(false);
        for (int i = 0; i < limit - 1; ++i)
            own[order[i]] = true;
    }
    QList<Bar> out;
    QSet<QString> used;
    // Category labels must differ: an elided label that meets an earlier one
    // takes invisible zero-width spaces until it is unique.
    const auto add = [&](const QString &whole, int value) {
        QString label = whole.isEmpty() ? QStringLiteral(" ") : labels.elidedText(whole, Qt::ElideRight, labelRoom);
        while (used.contains(label))
            label += QChar(0x200B);
        used.insert(label);
        out.append({label, whole, value});
    };
    int others = 0;
    int otherTexts = 0;
    for (int i = 0; i < counts.size(); ++i) {
        if (own[i]) {
            add(counts[i].msg, counts[i].adet);
        } else {
            others += counts[i].adet;
            ++otherTexts;
        }
    }
    if (otherTexts > 0) {
        add(otherLabel(), others);
        // Only the tool tip tells how many texts were folded; the drawn label stays otherLabel().
        out.last().whole = QStringLiteral("Diğer %1 farklı mesaj").arg(otherTexts);
    }
    return out;
}

int valueStep(int top)
{
    // Example: top 37 gives least (37 + 4) / 5 = 8; 1, 2 and 5 fall short, 10 reaches it, and four
    // steps of 10 cover 37. Top 0 gives 1.
    const int least = std::max(1, (top + 4) / 5);
    for (int power = 1;; power *= 10) {
        for (int factor : {1, 2, 5}) {
            if (factor * power >= least)
                return factor * power;
        }
    }
}

} // namespace CountBars

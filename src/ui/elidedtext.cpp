/*
 * Cuts each line of a text to the label's usable width with a trailing ellipsis, and sets the
 * whole text as tool tip only when some line was cut.
 */
#include "ui/elidedtext.h"

#include <QLabel>
#include <QRegularExpression>

namespace ElidedText {

void set(QLabel *label, const QString &text)
{
    // The label's style sheet (a bold value) counts only once it is polished.
    label->ensurePolished();
    const QFontMetrics fm = label->fontMetrics();
    // Example: contents 200 wide, margin 2 and indent -1 give 200 - 4 - 0 = 196.
    const int room = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    // CRLF, LF and CR all split lines, and the lines are joined again with LF.
    QStringList lines = text.split(breaks);
    bool elided = false;
    for (QString &line : lines) {
        const QString shown = fm.elidedText(line, Qt::ElideRight, room);
        elided = elided || shown != line;
        line = shown;
    }
    label->setText(lines.join(QLatin1Char('\n')));
    label->setToolTip(elided ? text : QString());
}

} // namespace ElidedText

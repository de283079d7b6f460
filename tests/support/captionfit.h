#pragma once

// How much room a control's caption needs against what its control gives it, at
// the font the control has: for fixed-geometry forms, whose controls do not grow
// with their text. Header only; the program that uses it links Qt Widgets.
//
// A caption "fits" when it shows whole: a label's text on its lines (a wrapping
// label: all its lines within its height), a check or radio button's indicator
// and text, a push button's or group box's text, and a painted button's caption
// (it wraps at word breaks) within the button's height. Whatever the caption
// says, its lines must also have the height of Turkish capitals with their dots
// and cedillas ("ÇĞİÖŞÜ", which reach past the ascent of some fonts): a control
// that cuts them would cut the next caption written into it.
#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <optional>

struct CaptionFit {
    QString text;
    QString what; // "width" or "height": the measure that counts for this control
    int need = 0;
    int have = 0;
    bool fits() const { return need <= have; }
};

namespace captionfit {

inline QString withoutMnemonics(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

inline int widestLine(const QFontMetrics &fm, const QString &text)
{
    int w = 0;
    for (const QString &line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

// The height a control needs so that `lines` lines of Turkish capitals with
// dots and cedillas show whole when the control of height `height` places its
// text box as `align` says (centred as a painted button and QLabel do, rounded
// down): `height` itself when they fit, more by the pixels cut.
inline int turkishLinesNeed(const QFontMetrics &fm, int lines, int height, Qt::Alignment align, bool roundHalfEven = false)
{
    lines = std::max(1, lines);
    // The tight box counts the faint outer row of anti-aliasing: one row may go.
    const QRect capitals = fm.tightBoundingRect(QStringLiteral("ÇĞİÖŞÜ")).adjusted(0, 1, 0, -1);
    const int box = (lines - 1) * fm.lineSpacing() + fm.height();
    int top = 0;
    if (align & Qt::AlignBottom)
        top = height - box;
    else if (!(align & Qt::AlignTop))
        top = roundHalfEven ? int(std::nearbyint((height - box) / 2.0)) : (height - box) / 2;
    const int capsTop = top + fm.ascent() + capitals.top();
    const int capsBottom = top + (lines - 1) * fm.lineSpacing() + fm.ascent() + capitals.bottom();
    return height + std::max(0, -capsTop) + std::max(0, capsBottom - (height - 1));
}

inline int lineCount(const QString &text)
{
    return int(text.count(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) + 1;
}

inline QString plainText(const QLabel *label)
{
    const QString text = label->text();
    const Qt::TextFormat format = label->textFormat();
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument doc;
        doc.setHtml(text);
        return doc.toPlainText();
    }
    return text;
}

} // namespace captionfit

// Nothing for a control without a caption (or with an empty one).
inline std::optional<CaptionFit> captionWidthFit(const QWidget *w)
{
    using namespace captionfit;
    const QFontMetrics fm = w->fontMetrics();
    if (auto *label = qobject_cast<const QLabel *>(w)) {
        const QString text = plainText(label);
        if (text.trimmed().isEmpty())
            return std::nullopt;
        if (label->wordWrap())
            return CaptionFit{text, QStringLiteral("height"), label->heightForWidth(label->width()), label->height()};
        const int have = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
        const QString shown = label->buddy() ? withoutMnemonics(text) : text;
        return CaptionFit{text, QStringLiteral("width"), widestLine(fm, shown), have};
    }
    if (qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w)) {
        auto *b = static_cast<const QAbstractButton *>(w);
        if (b->text().isEmpty())
            return std::nullopt;
        return CaptionFit{b->text(), QStringLiteral("width"), b->sizeHint().width(), b->width()};
    }
    if (auto *b = qobject_cast<const QPushButton *>(w)) {
        if (b->text().isEmpty())
            return std::nullopt;
        const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        return CaptionFit{b->text(), QStringLiteral("width"), widestLine(fm, withoutMnemonics(b->text())) + 6 + icon,
                          b->width()};
    }
    if (auto *g = qobject_cast<const QGroupBox *>(w)) {
        if (g->title().isEmpty())
            return std::nullopt;
        return CaptionFit{g->title(), QStringLiteral("width"), fm.horizontalAdvance(withoutMnemonics(g->title())) + 12,
                          g->width()};
    }
    if (w->inherits("TavXpButton")) {
        // The painted button centres its caption and wraps it at word breaks; a
        // word wider than the button is cut at the sides, lines past its height
        // at the top and bottom.
        const QString caption = w->property("Caption").toString();
        if (caption.isEmpty())
            return std::nullopt;
        const QString shown = withoutMnemonics(caption);
        // A word must clear the frame and the focus frame inside it (3 px a side),
        // not run into them.
        int word = 0;
        for (const QString &part : shown.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            word = std::max(word, fm.horizontalAdvance(part) + 6);
        if (word > w->width())
            return CaptionFit{caption, QStringLiteral("width"), word, w->width()};
        const int flags = Qt::AlignHCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
        const int height = fm.boundingRect(QRect(0, 0, w->width(), 1 << 20), flags, caption).height();
        const int lines = std::max(1, (height + fm.height() / 2) / fm.height());
        return CaptionFit{caption, QStringLiteral("height"),
                          std::max(height, turkishLinesNeed(fm, lines, w->height(), Qt::AlignVCenter, true)),
                          w->height()};
    }
    return std::nullopt;
}

// The first measure of the control's caption that does not fit: its width (or a
// wrapping control's height), then the height of its lines with Turkish capitals.
inline std::optional<CaptionFit> captionFit(const QWidget *w)
{
    using namespace captionfit;
    std::optional<CaptionFit> fit = captionWidthFit(w);
    if (!fit || !fit->fits() || fit->what == QLatin1String("height"))
        return fit;
    // Controls drawn by the style clip at their own edges only: their lines fit
    // when the text's line boxes do (the font keeps its accents within them).
    const QFontMetrics fm = w->fontMetrics();
    int have = w->height();
    if (auto *label = qobject_cast<const QLabel *>(w))
        have = label->contentsRect().height() - 2 * label->margin();
    else if (qobject_cast<const QGroupBox *>(w) || qobject_cast<const QCheckBox *>(w)
             || qobject_cast<const QRadioButton *>(w))
        return fit; // a group box's title sits in its frame; a check box's text has the indicator's height
    const int lines = lineCount(withoutMnemonics(fit->text));
    const int need = (lines - 1) * fm.lineSpacing() + fm.height();
    if (need > have)
        return CaptionFit{fit->text, QStringLiteral("height of its lines"), need, have};
    return fit;
}

#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QString>

#include <array>
#include <optional>

class QPaintDevice;
class QPainter;

// The printout's texts shaped once and reused: a report prints the same few
// titles and status words on every page and the same names on many rows, so a
// text is shaped (as QPainter::drawText shapes it) the first time it is met and
// its glyphs are drawn again from then on. Digits (message ids, numbers) are
// put together from their glyphs and the advances between them, when the font
// gives a digit the same advance before the same next digit wherever it stands
// (a font may kern "11"); a text of digits after something else (an id
// "<package>-<n>") is that something shaped once, then its digits, after the
// advance its last letter has before each digit. Where the font's advances
// depend on more than the next character, such texts are shaped like any other.
//
// Drawing a text's glyphs places them where drawText would: the same glyphs at
// the same positions, in one text object each.
class PrintTexts
{
public:
    // `font` as the painter on `device` uses it.
    PrintTexts(const QFont &font, QPaintDevice *device);

    // The glyphs of `text`, positioned from the left end of its baseline at (0, 0).
    QList<QGlyphRun> shaped(const QString &text);
    // Draws `text` with the left end of its baseline at `origin`.
    void draw(QPainter &painter, const QPointF &origin, const QString &text);
    // Whether texts of digits are put together rather than shaped.
    bool composesDigits() const { return m_digitsComposed; }

    // Texts kept; past it the oldest shaped are forgotten all at once.
    static constexpr int Kept = 20000;

private:
    // A character before digits: its glyph and its advance before each digit.
    struct Lead {
        bool usable = false;
        quint32 glyph = 0;
        std::array<qreal, 10> advance{};
    };

    QList<QGlyphRun> shape(const QString &text) const;
    const QList<QGlyphRun> &kept(const QString &text);
    void learnDigits();
    const Lead &lead(QChar c);
    // Where the digits at the end of `text` begin; text.size() when none do.
    static qsizetype digitsFrom(const QString &text);
    // `text`'s digits from `from` on, the first at `x`, appended to `run`.
    void appendDigits(const QString &text, qsizetype from, qreal x, QList<quint32> &glyphs,
                      QList<QPointF> &positions) const;
    // `text` put together; nothing when it cannot be.
    std::optional<QList<QGlyphRun>> composed(const QString &text);

    QFont m_font;
    QPaintDevice *m_device;
    QHash<QString, QList<QGlyphRun>> m_kept;
    bool m_digitsComposed = false;
    QRawFont m_digitFont;
    std::array<quint32, 10> m_digitGlyph{};
    // The advance of a digit before the next one.
    std::array<std::array<qreal, 10>, 10> m_digitAdvance{};
    QHash<QChar, Lead> m_leads;
};

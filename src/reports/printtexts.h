#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QString>

#include <array>

class QPaintDevice;
class QPainter;

// The printout's texts shaped once and reused: a report prints the same few
// titles and status words on every page and the same names on many rows, so a
// text is shaped (as QPainter::drawText shapes it) the first time it is met and
// its glyphs are drawn again from then on. A text of digits only (message ids,
// numbers) is put together from its digits' glyphs and the advances between
// them, when the font gives a digit the same advance before the same next digit
// wherever it stands (a font may kern "11"); where it does not, such a text is
// shaped like any other.
//
// Drawing a text's glyphs places them where drawText would: the same glyphs at
// the same positions, in one text object each.
class PrintTexts
{
public:
    // `font` as the painter on `device` uses it.
    PrintTexts(const QFont &font, QPaintDevice *device);

    // The glyphs of `text`, positioned from the left end of its baseline at (0, 0).
    const QList<QGlyphRun> &shaped(const QString &text);
    // Draws `text` with the left end of its baseline at `origin`.
    void draw(QPainter &painter, const QPointF &origin, const QString &text);
    // Whether texts of digits are put together rather than shaped.
    bool composesDigits() const { return m_digitsComposed; }

    // Texts kept; past it the oldest shaped are forgotten all at once.
    static constexpr int Kept = 20000;

private:
    QList<QGlyphRun> shape(const QString &text) const;
    void learnDigits();
    static bool digitsOnly(const QString &text);
    QList<QGlyphRun> composeDigits(const QString &text) const;

    QFont m_font;
    QPaintDevice *m_device;
    QHash<QString, QList<QGlyphRun>> m_kept;
    bool m_digitsComposed = false;
    QRawFont m_digitFont;
    std::array<quint32, 10> m_digitGlyph{};
    // The advance of a digit before the next one.
    std::array<std::array<qreal, 10>, 10> m_digitAdvance{};
};

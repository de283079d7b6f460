#include "reports/printtexts.h"

#include <QPainter>
#include <QTextLayout>

namespace {

// Every three-digit sequence one after another: each pair of digits stands
// there after every digit and before every digit.
QString everyDigitTriple()
{
    QString out;
    out.reserve(3000);
    for (int n = 0; n < 1000; ++n)
        out += QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
    return out;
}

} // namespace

PrintTexts::PrintTexts(const QFont &font, QPaintDevice *device) : m_font(font), m_device(device)
{
    learnDigits();
}

QList<QGlyphRun> PrintTexts::shape(const QString &text) const
{
    // One line as drawText lays it out: the glyphs' y is the line's ascent.
    QTextLayout layout(text, m_font, m_device);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return {};
    QList<QGlyphRun> runs = layout.glyphRuns();
    for (QGlyphRun &run : runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF &at : positions)
            at.ry() -= line.ascent();
        run.setPositions(positions);
    }
    return runs;
}

void PrintTexts::learnDigits()
{
    const QString probe = everyDigitTriple();
    const QList<QGlyphRun> runs = shape(probe);
    if (runs.size() != 1 || runs.first().glyphIndexes().size() != probe.size())
        return;
    const QList<quint32> glyphs = runs.first().glyphIndexes();
    const QList<QPointF> at = runs.first().positions();
    std::array<bool, 10> glyphKnown{};
    std::array<std::array<bool, 10>, 10> advanceKnown{};
    for (qsizetype i = 0; i < probe.size(); ++i) {
        const int d = probe.at(i).unicode() - u'0';
        if (at.at(i).y() != 0)
            return;
        if (glyphKnown[d] && m_digitGlyph[d] != glyphs.at(i))
            return;
        glyphKnown[d] = true;
        m_digitGlyph[d] = glyphs.at(i);
        if (i + 1 == probe.size())
            break;
        const int next = probe.at(i + 1).unicode() - u'0';
        const qreal advance = at.at(i + 1).x() - at.at(i).x();
        if (advanceKnown[d][next] && m_digitAdvance[d][next] != advance)
            return; // the advance depends on more than the next digit
        advanceKnown[d][next] = true;
        m_digitAdvance[d][next] = advance;
    }
    if (at.first().x() != 0)
        return;
    for (const auto &known : advanceKnown) {
        for (bool k : known) {
            if (!k)
                return;
        }
    }
    m_digitFont = runs.first().rawFont();
    m_digitsComposed = true;
}

bool PrintTexts::digitsOnly(const QString &text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return !text.isEmpty();
}

QList<QGlyphRun> PrintTexts::composeDigits(const QString &text) const
{
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(text.size());
    positions.reserve(text.size());
    qreal x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int d = text.at(i).unicode() - u'0';
        glyphs.append(m_digitGlyph[d]);
        positions.append(QPointF(x, 0));
        if (i + 1 < text.size())
            x += m_digitAdvance[d][text.at(i + 1).unicode() - u'0'];
    }
    QGlyphRun run;
    run.setRawFont(m_digitFont);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    return {run};
}

const QList<QGlyphRun> &PrintTexts::shaped(const QString &text)
{
    auto kept = m_kept.constFind(text);
    if (kept != m_kept.cend())
        return *kept;
    if (m_kept.size() >= Kept)
        m_kept.clear();
    return *m_kept.insert(text, m_digitsComposed && digitsOnly(text) ? composeDigits(text) : shape(text));
}

void PrintTexts::draw(QPainter &painter, const QPointF &origin, const QString &text)
{
    if (text.isEmpty())
        return;
    // A text of digits is met once in a report (a number, an id): it is put
    // together each time rather than kept.
    if (m_digitsComposed && digitsOnly(text)) {
        for (const QGlyphRun &run : composeDigits(text))
            painter.drawGlyphRun(origin, run);
        return;
    }
    for (const QGlyphRun &run : shaped(text))
        painter.drawGlyphRun(origin, run);
}

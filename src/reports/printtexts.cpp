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
    // A line separator (U+2028) in a name ends a layout's line where drawText
    // goes on: the lines it makes follow each other on one baseline.
    QTextLayout layout(text, m_font, m_device);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    if (layout.lineCount() == 0)
        return {};
    if (layout.lineCount() == 1) {
        const QTextLine line = layout.lineAt(0);
        QList<QGlyphRun> runs = layout.glyphRuns();
        for (QGlyphRun &run : runs) {
            QList<QPointF> positions = run.positions();
            for (QPointF &at : positions)
                at.ry() -= line.ascent();
            run.setPositions(positions);
        }
        return runs;
    }
    QList<QGlyphRun> runs;
    qreal x = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const QPointF shift(x - line.x(), -line.y() - line.ascent());
        for (QGlyphRun run : line.glyphRuns()) {
            QList<QPointF> positions = run.positions();
            for (QPointF &at : positions)
                at += shift;
            run.setPositions(positions);
            runs.append(run);
        }
        x += line.naturalTextWidth();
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

qsizetype PrintTexts::digitsFrom(const QString &text)
{
    qsizetype from = text.size();
    while (from > 0 && text.at(from - 1) >= u'0' && text.at(from - 1) <= u'9')
        --from;
    return from;
}

const PrintTexts::Lead &PrintTexts::lead(QChar c)
{
    auto known = m_leads.constFind(c);
    if (known != m_leads.cend())
        return *known;
    // The character before every digit, "c0c1...c9": its glyph the same each
    // time, each digit the digit's own glyph, on one baseline.
    Lead lead;
    QString probe;
    for (int d = 0; d < 10; ++d)
        probe += c + QString(QChar(u'0' + d));
    const QList<QGlyphRun> runs = c.isLetterOrNumber() || c.isPunct() || c.isSymbol() || c.isSpace() ? shape(probe)
                                                                                                     : QList<QGlyphRun>();
    if (runs.size() == 1 && runs.first().rawFont() == m_digitFont && runs.first().glyphIndexes().size() == 20) {
        const QList<quint32> glyphs = runs.first().glyphIndexes();
        const QList<QPointF> at = runs.first().positions();
        lead.usable = true;
        lead.glyph = glyphs.first();
        for (int d = 0; d < 10 && lead.usable; ++d) {
            lead.usable = glyphs.at(2 * d) == lead.glyph && glyphs.at(2 * d + 1) == m_digitGlyph[d]
                          && at.at(2 * d).y() == 0 && at.at(2 * d + 1).y() == 0;
            lead.advance[d] = at.at(2 * d + 1).x() - at.at(2 * d).x();
        }
    }
    return *m_leads.insert(c, lead);
}

void PrintTexts::appendDigits(const QString &text, qsizetype from, qreal x, QList<quint32> &glyphs,
                              QList<QPointF> &positions) const
{
    for (qsizetype i = from; i < text.size(); ++i) {
        const int d = text.at(i).unicode() - u'0';
        glyphs.append(m_digitGlyph[d]);
        positions.append(QPointF(x, 0));
        if (i + 1 < text.size())
            x += m_digitAdvance[d][text.at(i + 1).unicode() - u'0'];
    }
}

std::optional<QList<QGlyphRun>> PrintTexts::composed(const QString &text)
{
    const qsizetype from = digitsFrom(text);
    if (!m_digitsComposed || from == text.size())
        return std::nullopt;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    qreal x = 0;
    if (from > 0) {
        // Text of a right-to-left script or a direction mark before the digits
        // lays them out otherwise: it is shaped whole.
        for (qsizetype i = 0; i < from; ++i) {
            switch (text.at(i).direction()) {
            case QChar::DirR:
            case QChar::DirAL:
            case QChar::DirAN:
            case QChar::DirRLE:
            case QChar::DirRLO:
            case QChar::DirLRE:
            case QChar::DirLRO:
            case QChar::DirPDF:
            case QChar::DirRLI:
            case QChar::DirLRI:
            case QChar::DirFSI:
            case QChar::DirPDI:
                return std::nullopt;
            default:
                break;
            }
        }
        // What stands before the digits, shaped once; its last glyph must be its
        // last character's own, which then advances as it does before that digit.
        const Lead &before = lead(text.at(from - 1));
        if (!before.usable)
            return std::nullopt;
        const QList<QGlyphRun> &head = kept(text.left(from));
        if (head.size() != 1 || head.first().rawFont() != m_digitFont || head.first().glyphIndexes().isEmpty()
            || head.first().glyphIndexes().last() != before.glyph)
            return std::nullopt;
        glyphs = head.first().glyphIndexes();
        positions = head.first().positions();
        x = positions.last().x() + before.advance[text.at(from).unicode() - u'0'];
    }
    glyphs.reserve(text.size());
    positions.reserve(text.size());
    appendDigits(text, from, x, glyphs, positions);
    QGlyphRun run;
    run.setRawFont(m_digitFont);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    return QList<QGlyphRun>{run};
}

const QList<QGlyphRun> &PrintTexts::kept(const QString &text)
{
    auto known = m_kept.constFind(text);
    if (known != m_kept.cend())
        return *known;
    if (m_kept.size() >= Kept)
        m_kept.clear();
    return *m_kept.insert(text, shape(text));
}

QList<QGlyphRun> PrintTexts::shaped(const QString &text)
{
    // A text ending in digits is met once in a report (a number, an id): it is
    // put together each time rather than kept.
    if (auto together = composed(text))
        return *together;
    return kept(text);
}

void PrintTexts::draw(QPainter &painter, const QPointF &origin, const QString &text)
{
    if (text.isEmpty())
        return;
    for (const QGlyphRun &run : shaped(text))
        painter.drawGlyphRun(origin, run);
}

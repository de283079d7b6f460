/*
 * Sizes the columns of a table or tree view from the font alone. Each sample's digits are swapped
 * for the font's widest digit, and the style is asked for the cell width the way the item delegate
 * would ask it. The result is the largest of the designed width, the widest sample and the header
 * caption, capped at the header's maximum section size. The setters apply this width and register
 * the column with a keeper object that is a child of the view. The keeper repeats the sizing
 * whenever the view's font or style changes. giveSpareWidth makes the chosen free-text columns
 * take up the remaining room.
 */
#include "ui/gridcolumns.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QPointer>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTreeView>

#include <algorithm>

namespace {
// Other view types have no header here, so the public functions return designedWidth or do nothing
// for them.
QHeaderView *columnHeader(const QAbstractItemView *view)
{
    if (const auto *table = qobject_cast<const QTableView *>(view))
        return table->horizontalHeader();
    if (const auto *tree = qobject_cast<const QTreeView *>(view))
        return tree->header();
    return nullptr;
}

// The digit that is widest at `font`: proportional fonts may draw "1" narrower.
QChar widestDigit(const QFont &font)
{
    const QFontMetricsF metrics(font);
    // The search starts at '0' and a digit replaces it only when strictly wider, so ties keep the
    // lower digit.
    QChar widest = u'0';
    for (char16_t d = u'1'; d <= u'9'; ++d) {
        if (metrics.horizontalAdvance(QChar(d)) > metrics.horizontalAdvance(widest))
            widest = QChar(d);
    }
    return widest;
}

// `sample` with every digit drawn as the font's widest one.
QString widestForm(const QString &sample, const QFont &font)
{
    const QChar digit = widestDigit(font);
    // For example, if '4' is the widest digit, "10:05" becomes "44:44"; letters and punctuation
    // keep their own width.
    QString text = sample;
    for (QChar &c : text) {
        if (c.isDigit())
            c = digit;
    }
    return text;
}

// What a cell holding `text` needs, asked of the style the way the item delegate
// asks it: the text's layout width plus the text margins.
int cellWidth(const QAbstractItemView *view, int column, const QString &text)
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.features = QStyleOptionViewItem::HasDisplay;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.textElideMode = view->textElideMode();
    option.text = widestForm(text, option.font);
    // The empty size hint leaves the width to the text, margins and alignment set in the option.
    int width = view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view).width();
    if (const auto *table = qobject_cast<const QTableView *>(view)) {
        if (table->showGrid())
            width += 1; // the grid line is drawn inside the column
    } else if (const auto *tree = qobject_cast<const QTreeView *>(view)) {
        // The tree's first column starts after the root's indentation.
        if (tree->rootIsDecorated() && tree->header()->visualIndex(column) == 0)
            width += tree->indentation();
    }
    return width;
}
// Keeps a view's sized columns sized to its font: the font a list is laid out
// with is not always the one it is shown with.
class NumberColumnKeeper : public QObject
{
public:
    explicit NumberColumnKeeper(QAbstractItemView *view) : QObject(view), m_view(view)
    {
        setObjectName(QStringLiteral("numberColumnKeeper"));
        view->installEventFilter(this);
    }

    static NumberColumnKeeper *of(QAbstractItemView *view)
    {
        // The keeper is found by object name among direct children only, so repeated calls for one
        // view share a single filter; a new one is parented to the view and dies with it.
        if (auto *keeper = view->findChild<NumberColumnKeeper *>(QStringLiteral("numberColumnKeeper"),
                                                                 Qt::FindDirectChildrenOnly))
            return keeper;
        return new NumberColumnKeeper(view);
    }

    void keep(int column, int designedWidth, const QStringList &samples)
    {
        // A second call for the same column replaces its earlier width and samples.
        m_columns.insert(column, {designedWidth, samples});
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Returning false lets the view handle the change itself as well; every kept column is
        // resized again.
        if (watched == m_view && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)) {
            for (auto it = m_columns.cbegin(); it != m_columns.cend(); ++it)
                apply(m_view, it.key(), it.value().first, it.value().second);
        }
        return false;
    }

private:
    static void apply(QAbstractItemView *view, int column, int designedWidth, const QStringList &samples)
    {
        // The column count is checked again because the model may have fewer columns by the time
        // the font changes.
        if (QHeaderView *header = columnHeader(view); header && column < header->count())
            header->resizeSection(column, GridColumns::textColumnWidth(view, column, designedWidth, samples));
    }

    QPointer<QAbstractItemView> m_view;
    QHash<int, std::pair<int, QStringList>> m_columns; // column -> designed width, samples
};
} // namespace

namespace GridColumns {

int textColumnWidth(const QAbstractItemView *view, int column, int designedWidth, const QStringList &samples)
{
    const QHeaderView *header = columnHeader(view);
    // A negative or out-of-range column, or a view without a header, gets designedWidth back
    // unchanged.
    if (!header || column < 0 || column >= header->count())
        return designedWidth;
    int width = designedWidth;
    for (const QString &sample : samples)
        width = std::max(width, cellWidth(view, column, sample));
    if (!header->isSectionHidden(column))
        width = std::max(width, header->sectionSizeHint(column)); // the caption at the header's font
    // The cap means a long sample can never push the section past the header's maximum size.
    return std::min(width, header->maximumSectionSize());
}

void setTextColumnWidth(QAbstractItemView *view, int column, int designedWidth, const QStringList &samples)
{
    QHeaderView *header = columnHeader(view);
    if (!header || column < 0 || column >= header->count())
        return;
    // Interactive mode keeps the set size instead of a stretch or content mode overriding it,
    // while still letting the user drag it.
    header->setSectionResizeMode(column, QHeaderView::Interactive);
    header->resizeSection(column, textColumnWidth(view, column, designedWidth, samples));
    NumberColumnKeeper::of(view)->keep(column, designedWidth, samples);
}

int numberColumnWidth(const QAbstractItemView *view, int column, int designedWidth, int digits)
{
    // With the default of 10 digits the sample is "0000000000", and cellWidth then measures it at
    // the font's widest digit.
    return textColumnWidth(view, column, designedWidth, {QString(digits, u'0')});
}

void setNumberColumnWidth(QAbstractItemView *view, int column, int designedWidth, int digits)
{
    setTextColumnWidth(view, column, designedWidth, {QString(digits, u'0')});
}

void giveSpareWidth(QAbstractItemView *view, const QList<int> &columns)
{
    QHeaderView *header = columnHeader(view);
    if (!header)
        return;
    // Turning off last-section stretching means only the listed columns take the spare width.
    header->setStretchLastSection(false);
    // Stretched columns never shrink below twice the header font's height, and any larger minimum
    // already set is kept.
    header->setMinimumSectionSize(std::max(header->minimumSectionSize(), header->fontMetrics().height() * 2));
    for (int column : columns) {
        if (column >= 0 && column < header->count())
            header->setSectionResizeMode(column, QHeaderView::Stretch);
    }
}

const QStringList &dateTimeSamples()
{
    static const QStringList samples{QStringLiteral("00.00.0000 00:00:00")};
    return samples;
}

} // namespace GridColumns

/*
 * Keeps records in insertion order and builds a list of source-row indexes over them, the view,
 * from the filter and the sort. Every row-numbered accessor, the cursor and the paging go through
 * that list to a source row. Only rebuildView recomputes the view, and it puts the cursor back on
 * view row 0, so setFilter, clearFilter, sort and a filtered or sorted appendRow all move the
 * cursor. RecordSetModel reads a RecordSet it does not own and shows the whole view or one page's
 * range, recomputed on each model reset.
 */
#include "core/db/recordset.h"

#include "core/text/namelookup.h"
#include "core/text/turkishtext.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QDateTime>

#include <algorithm>

RecordSet::RecordSet(QList<Field> fields) : m_fields(std::move(fields)) {}

// Fields come from the query's record with no length bound. Each row is stored before `going` is
// asked, so a `going` that returns false at 5 leaves exactly 5 rows.
RecordSet RecordSet::fromQuery(QSqlQuery &query, const Going &going)
{
    RecordSet rs;
    const QSqlRecord rec = query.record();
    for (int i = 0; i < rec.count(); ++i)
        rs.m_fields.append({rec.fieldName(i), 0});
    const int n = rec.count();
    while (query.next()) {
        Row r;
        r.reserve(n);
        for (int i = 0; i < n; ++i)
            r.append(query.value(i));
        rs.m_rows.append(std::move(r));
        if (going && !going(rs.m_rows.size()))
            break;
    }
    rs.rebuildView();
    return rs;
}

// Rows already held get a null for the new field, so every row keeps one value per field; the
// bound is checked only by later appendRow and setValue calls.
void RecordSet::appendField(const QString &name, int maxLength)
{
    m_fields.append({name, maxLength});
    for (Row &r : m_rows)
        r.append(QVariant());
}

int RecordSet::fieldIndex(const QString &name) const
{
    return NameLookup::find(fieldNames(), name).index;
}

QStringList RecordSet::fieldNames() const
{
    QStringList names;
    for (const Field &f : m_fields)
        names << f.name;
    return names;
}

// Only a string value is measured, and only against a positive bound; numbers, dates and nulls
// always fit.
static bool fits(const RecordSet::Field &f, const QVariant &v, QString *error)
{
    if (f.maxLength > 0 && v.typeId() == QMetaType::QString && v.toString().size() > f.maxLength) {
        if (error)
            *error = QStringLiteral("%1: en fazla %2 karakter").arg(f.name).arg(f.maxLength);
        return false;
    }
    return true;
}

bool RecordSet::appendRow(const Row &values, QString *error)
{
    Row r = values;
    // A short row is padded with nulls and a long one loses its extra values, so every stored row
    // has exactly fieldCount values.
    r.resize(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!fits(m_fields.at(i), r.at(i), error))
            return false;
    }
    m_rows.append(std::move(r));
    const int source = int(m_rows.size()) - 1;
    // Without a filter or sort the new row simply goes last in the view and the cursor stays;
    // otherwise the full rebuild also resets the cursor to 0.
    if (!m_filter && m_sortField < 0)
        m_view.append(source); // the common path: no need to rebuild
    else
        rebuildView();
    return true;
}

// `row` is a view row. The view is not rebuilt, so a row whose new value no longer passes the
// filter or belongs elsewhere in the sort stays put until the next rebuild.
bool RecordSet::setValue(int row, int field, const QVariant &value, QString *error)
{
    if (!fits(m_fields.at(field), value, error))
        return false;
    m_rows[m_view.at(row)][field] = value;
    return true;
}

void RecordSet::clear()
{
    m_rows.clear();
    m_view.clear();
    m_pos = 0;
}

QVariant RecordSet::value(int row, int field) const
{
    return m_rows.at(m_view.at(row)).value(field);
}

QVariant RecordSet::value(int row, const QString &fieldName) const
{
    return value(row, fieldIndex(fieldName));
}

void RecordSet::setFilter(Predicate predicate)
{
    m_filter = std::move(predicate);
    rebuildView();
}

void RecordSet::clearFilter()
{
    m_filter = {};
    rebuildView();
}

void RecordSet::sort(int field, Qt::SortOrder order)
{
    m_sortField = field;
    m_sortOrder = order;
    rebuildView();
}

// Nulls come first. Two numbers of the listed types compare as doubles (int 9 before double 10.5),
// and two date-times compare by time. Any other pair, including a number against text, compares
// the string forms with the Turkish collation.
int RecordSet::compareValues(const QVariant &a, const QVariant &b) const
{
    const bool an = a.isNull(), bn = b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    const auto isNumber = [](const QVariant &v) {
        switch (v.typeId()) {
        case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt:
        case QMetaType::ULongLong: case QMetaType::Double:
            return true;
        default:
            return false;
        }
    };
    if (isNumber(a) && isNumber(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime) {
        const auto x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return TurkishText::compare(a.toString(), b.toString());
}

void RecordSet::rebuildView()
{
    m_view.clear();
    m_view.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!m_filter || m_filter(*this, i))
            m_view.append(i);
    }
    // A sort field outside the field range leaves the view in filter, that is source, order.
    if (m_sortField >= 0 && m_sortField < m_fields.size()) {
        const int f = m_sortField;
        const bool desc = m_sortOrder == Qt::DescendingOrder;
        // Descending flips the comparison instead of reversing the result, so rows with equal keys
        // stay in source order in both directions.
        std::stable_sort(m_view.begin(), m_view.end(), [&](int x, int y) {
            const int c = compareValues(m_rows.at(x).value(f), m_rows.at(y).value(f));
            return desc ? c > 0 : c < 0;
        });
    }
    m_pos = 0;
}

QVariant RecordSet::current(int field) const
{
    if (bof() || eof())
        return {};
    return value(m_pos, field);
}

QVariant RecordSet::current(const QString &fieldName) const
{
    return current(fieldIndex(fieldName));
}

void RecordSet::setPageSize(int size)
{
    // A page size of at least 1 keeps pageCount and absolutePage from dividing by zero.
    m_pageSize = std::max(1, size);
}

int RecordSet::pageCount() const
{
    // The count rounds up: 23 view rows at 10 a page give (23 + 9) / 10 = 3 pages, and an empty
    // view gives 0.
    return int((m_view.size() + m_pageSize - 1) / m_pageSize);
}

int RecordSet::absolutePage() const
{
    if (bof() || eof())
        return 0;
    return m_pos / m_pageSize + 1;
}

void RecordSet::setAbsolutePage(int page)
{
    const int count = pageCount();
    if (count == 0)
        return;
    // An out-of-range page is clamped: page 7 of 3 puts the cursor on view row 20. When there are
    // no pages the cursor is left unchanged.
    page = std::clamp(page, 1, count);
    m_pos = (page - 1) * m_pageSize;
}

std::pair<int, int> RecordSet::pageRange(int page) const
{
    if (page < 1 || page > pageCount())
        return {0, -1};
    const int first = (page - 1) * m_pageSize;
    // The last page stops at the end of the view, so page 3 of 23 rows gives {20, 22}. An
    // out-of-range page gives {0, -1}, which computeRange turns into zero rows.
    const int last = std::min(first + m_pageSize, int(m_view.size())) - 1;
    return {first, last};
}

// ---------------------------------------------------------------------------

RecordSetModel::RecordSetModel(QObject *parent) : QAbstractTableModel(parent) {}

void RecordSetModel::setRecordSet(const RecordSet *records)
{
    // Both the first row and the row count can change, so the whole model is reset rather than
    // rows being inserted or removed.
    beginResetModel();
    m_records = records;
    computeRange();
    endResetModel();
}

void RecordSetModel::setPage(int page)
{
    beginResetModel();
    m_page = page;
    computeRange();
    endResetModel();
}

void RecordSetModel::setHeaders(const QStringList &headers)
{
    m_headers = headers;
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void RecordSetModel::setDisplayText(std::function<QString(const QVariant &)> text)
{
    m_displayText = std::move(text);
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

void RecordSetModel::refresh()
{
    beginResetModel();
    computeRange();
    endResetModel();
}

void RecordSetModel::computeRange()
{
    m_firstRow = 0;
    m_rowCount = 0;
    if (!m_records)
        return;
    // A page of 0 or less shows the whole view from row 0. Otherwise max() turns the empty {0, -1}
    // range into 0 rows.
    if (m_page <= 0) {
        m_rowCount = m_records->recordCount();
        return;
    }
    const auto [first, last] = m_records->pageRange(m_page);
    m_firstRow = first;
    m_rowCount = std::max(0, last - first + 1);
}

int RecordSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int RecordSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_records ? 0 : m_records->fieldCount();
}

QVariant RecordSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_records || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // A model row is offset by the page's first view row; the display formatter is applied to the
    // display role only.
    const QVariant value = m_records->value(m_firstRow + index.row(), index.column());
    if (role == Qt::DisplayRole && m_displayText)
        return m_displayText(value);
    return value;
}

QVariant RecordSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < m_headers.size())
        return m_headers.at(section);
    if (m_records && section < m_records->fieldCount())
        return m_records->field(section).name;
    return {};
}

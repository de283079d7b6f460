#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class QSqlQuery;

// An in-memory list of records with named fields: what pages build field by
// field for result screens and reports, or read whole from a query.
//
// Rows are kept in insertion order; a filter and a sort give a *view* over
// them, and the cursor, the paging and the model all walk that view.
class RecordSet
{
public:
    struct Field {
        QString name;
        int maxLength = 0; // characters; 0 = no bound
    };
    using Row = QVariantList;
    using Predicate = std::function<bool(const RecordSet &, int sourceRow)>;

    RecordSet() = default;
    explicit RecordSet(QList<Field> fields);
    // Every row the query gives. `going`, when given, hears the rows read so
    // far after each one; false ends the reading there (the rows so far kept).
    using Going = std::function<bool(qsizetype rows)>;
    static RecordSet fromQuery(QSqlQuery &query, const Going &going = {});

    // Fields
    void appendField(const QString &name, int maxLength = 0);
    int fieldCount() const { return int(m_fields.size()); }
    const Field &field(int index) const { return m_fields.at(index); }
    // The exact name, else the one field that folds to it (NameLookup); -1 when
    // unknown or when several fold alike.
    int fieldIndex(const QString &name) const;
    QStringList fieldNames() const;

    // Rows. appendRow refuses a value longer than its field's bound.
    bool appendRow(const Row &values, QString *error = nullptr);
    bool setValue(int row, int field, const QVariant &value, QString *error = nullptr);
    void clear(); // every row; fields stay

    // The view: rows that pass the filter, in sort order. Row numbers below are view rows.
    int recordCount() const { return int(m_view.size()); }
    int totalCount() const { return int(m_rows.size()); }
    QVariant value(int row, int field) const;
    QVariant value(int row, const QString &fieldName) const;
    const Row &row(int row) const { return m_rows.at(m_view.at(row)); }
    int sourceRow(int row) const { return m_view.at(row); }
    QVariant sourceValue(int sourceRow, int field) const { return m_rows.at(sourceRow).value(field); }

    void setFilter(Predicate predicate);
    void clearFilter();
    // Stable sort of the view; text compares by the Turkish collation, numbers as numbers.
    void sort(int field, Qt::SortOrder order = Qt::AscendingOrder);

    // Cursor over the view: before the first row (BOF), on a row, or after the last (EOF).
    bool bof() const { return m_pos < 0 || m_view.isEmpty(); }
    bool eof() const { return m_pos >= m_view.size() || m_view.isEmpty(); }
    bool isEmptyView() const { return bof() && eof(); }
    void moveFirst() { m_pos = 0; }
    void moveLast() { m_pos = int(m_view.size()) - 1; }
    void moveNext() { if (m_pos < m_view.size()) ++m_pos; }
    void movePrevious() { if (m_pos >= 0) --m_pos; }
    int position() const { return m_pos; }
    void setPosition(int row) { m_pos = row; }
    QVariant current(int field) const;
    QVariant current(const QString &fieldName) const;

    // Paging. PageSize rows a page; pages count from 1.
    int pageSize() const { return m_pageSize; }
    void setPageSize(int size);
    int pageCount() const;
    int absolutePage() const;       // page of the cursor; 0 when there is no row
    void setAbsolutePage(int page); // moves the cursor to the page's first row
    // View rows [first, last] of a page; first > last when the page is empty.
    std::pair<int, int> pageRange(int page) const;

private:
    void rebuildView();
    int compareValues(const QVariant &a, const QVariant &b) const;

    QList<Field> m_fields;
    QList<Row> m_rows;
    QList<int> m_view;
    Predicate m_filter;
    int m_sortField = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    int m_pos = 0;
    int m_pageSize = 10;
};

// A read-only table over a RecordSet's view, optionally one page of it.
class RecordSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit RecordSetModel(QObject *parent = nullptr);

    // The model does not own the record set; call refresh() after changing it.
    void setRecordSet(const RecordSet *records);
    const RecordSet *recordSet() const { return m_records; }
    // 0 shows every row; n shows page n of the record set's paging.
    void setPage(int page);
    void setHeaders(const QStringList &headers);
    // How a value reads in the grid (the display role); the edit role keeps the
    // value itself. Without it the view formats values its own way.
    void setDisplayText(std::function<QString(const QVariant &)> text);
    void refresh();
    // View row of the record set behind a model row.
    int recordRow(int modelRow) const { return m_firstRow + modelRow; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void computeRange();

    const RecordSet *m_records = nullptr;
    QStringList m_headers;
    std::function<QString(const QVariant &)> m_displayText;
    int m_page = 0;
    int m_firstRow = 0;
    int m_rowCount = 0;
};

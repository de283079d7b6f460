#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

// The status classes of the report page, as MesajDurumu names them.
enum class ReportStatus : quint8 { Pending = 0x1, Delivered = 0x2, TimedOut = 0x4, Rejected = 0x8 };
// A set of ReportStatus values, one bit each.
using ReportStatusSet = quint8;
inline constexpr ReportStatusSet AllReportStatuses = 0xF;

// The class of a gateway status code: 0 and 1 pending, 3 delivered, 5 timed
// out, every other value rejected.
ReportStatus statusOf(qint16 code);
// The status text of a code: "Beklemede", "İletildi", "Zaman Aşımı" or "Reddedildi".
QString MesajDurumu(qint16 code);
QString statusText(ReportStatus status);
// The report page's status filter text (DurumFiltresi) for a set of ticked
// statuses, clauses in the fixed order pending, delivered, timed out, rejected.
QString durumFiltresiText(ReportStatusSet ticked);

// The report page's one list of the last fetched report (tabs 0 and 1: message
// id, number and status code of each recipient; tab 2: package id and its
// sending time, no status). Three text fields of at most 50 characters.
//
// A report can hold a hundred thousand rows, so rows are kept compact: the texts
// of all rows in one buffer (the gateway's reply itself, when a reader filled
// the list), and per row the positions of its fields and the status code as the
// gateway sent it. The status text is derived from the code when asked for.
//
// The list is open or closed. A closed list holds no rows and refuses a filter;
// the date-range fetch leaves it so after the gateway's whole-reply codes.
// The filter (a set of statuses; empty lets every row through) gives a view, and
// the view is what counts, pages and row numbers below refer to.
class ReportList
{
public:
    static constexpr int MaxFieldLength = 50;
    static constexpr int PageSize = 28;

    // CreateFieldsRS: a new, empty, open list without filter.
    void reset();
    void close();
    bool isOpen() const { return m_open; }

    void reserve(qsizetype rows, qsizetype characters);
    // Appends one row; false with a Turkish description when a text exceeds 50
    // characters or the list is closed. `code` empty: the row has no status.
    bool append(QStringView mesajId, QStringView gsmNo, std::optional<qint16> code, QString *error = nullptr);

    // A reader's way to fill an empty list without copying: the list keeps
    // `text` (shared, not copied) and rows name their fields by position in it.
    void adoptText(const QString &text);
    bool appendSpans(qsizetype idFrom, qsizetype idLength, qsizetype numberFrom, qsizetype numberLength,
                     std::optional<qint16> code, QString *error = nullptr);

    // Rows of the whole list, whatever the filter.
    int totalCount() const { return int(m_rows.size()); }

    // The status filter; an empty set (or clearFilter) lets every row through.
    // false on a closed list, which has nothing to filter.
    bool setFilter(ReportStatusSet statuses);
    void clearFilter() { setFilter(0); }
    ReportStatusSet filter() const { return m_filter; }

    // Rows the filter lets through.
    int count() const { return m_filter ? int(m_view.size()) : totalCount(); }
    bool hasVisibleRows() const { return m_open && count() > 0; }
    // The list row behind a view row.
    int sourceRow(int viewRow) const { return m_filter ? m_view.at(viewRow) : viewRow; }

    // Fields of a list row (not a view row).
    QStringView mesajId(int row) const;
    QStringView gsmNo(int row) const;
    std::optional<qint16> code(int row) const;
    // The status text, or the empty text for a row without status.
    QString durum(int row) const;

    // Paging over the view, PageSize rows a page, pages from 1.
    int pageCount() const { return (count() + PageSize - 1) / PageSize; }
    // View rows [first, last) of a page; empty when the page does not exist.
    std::pair<int, int> pageRange(int page) const;

private:
    struct Row {
        quint32 idOffset = 0; // positions in m_text
        quint32 numberOffset = 0;
        quint8 idLength = 0;
        quint8 numberLength = 0;
        bool hasCode = false;
        qint16 code = 0;
    };
    bool passes(const Row &row) const;
    void rebuildView();

    bool m_open = true;
    QString m_text;
    QList<Row> m_rows;
    QList<int> m_view;
    ReportStatusSet m_filter = 0;
};

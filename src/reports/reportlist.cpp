/*
 * Maps gateway status codes to four classes and their texts, builds the filter clause from ticked
 * classes, and keeps ReportList's rows as offsets into one text buffer. append copies both fields
 * onto the end of the buffer. adoptText followed by appendSpans lets a reader point rows into its
 * reply instead. While a filter is set, m_view lists the indexes of passing rows: appendSpans
 * extends it and setFilter rebuilds it. count, sourceRow and pageRange read through m_view.
 */
#include "reports/reportlist.h"

ReportStatus statusOf(qint16 code)
{
    switch (code) {
    case 0:
    case 1:
        return ReportStatus::Pending;
    case 3:
        return ReportStatus::Delivered;
    case 5:
        return ReportStatus::TimedOut;
    // For example, 2, 4 and any negative code are all Rejected.
    default:
        return ReportStatus::Rejected;
    }
}

QString statusText(ReportStatus status)
{
    switch (status) {
    case ReportStatus::Pending:
        return QStringLiteral("Beklemede");
    case ReportStatus::Delivered:
        return QStringLiteral("İletildi");
    case ReportStatus::TimedOut:
        return QStringLiteral("Zaman Aşımı");
    case ReportStatus::Rejected:
        break;
    }
    // Rejected, and any value outside the four enumerators, get this text.
    return QStringLiteral("Reddedildi");
}

QString MesajDurumu(qint16 code)
{
    return statusText(statusOf(code));
}

QString durumFiltresiText(ReportStatusSet ticked)
{
    // Clauses follow this order, not the order in which bits were set: ticked 0x2|0x8 gives "Durum
    // = 'İletildi' OR Durum = 'Reddedildi'".
    static constexpr ReportStatus order[] = {ReportStatus::Pending, ReportStatus::Delivered, ReportStatus::TimedOut,
                                             ReportStatus::Rejected};
    QString filter;
    for (ReportStatus s : order) {
        if (!(ticked & ReportStatusSet(s)))
            continue;
        if (!filter.isEmpty())
            filter += QStringLiteral(" OR ");
        filter += QStringLiteral("Durum = '") + statusText(s) + QLatin1Char('\'');
    }
    return filter;
}

void ReportList::reset()
{
    // reset also reopens a closed list. With the filter at 0, m_view goes unused.
    m_open = true;
    m_text.clear();
    m_rows.clear();
    m_view.clear();
    m_filter = 0;
}

void ReportList::close()
{
    // The list is cleared first and only then marked closed, since reset sets m_open to true.
    reset();
    m_open = false;
}

void ReportList::reserve(qsizetype rows, qsizetype characters)
{
    m_rows.reserve(rows);
    m_text.reserve(characters);
}

bool ReportList::append(QStringView mesajId, QStringView gsmNo, std::optional<qint16> code, QString *error)
{
    // The id starts at the current end of the buffer and the number directly after it. The spans
    // are recorded before either text is appended.
    const qsizetype at = m_text.size();
    if (!appendSpans(at, mesajId.size(), at + mesajId.size(), gsmNo.size(), code, error))
        return false;
    m_text.append(mesajId);
    m_text.append(gsmNo);
    return true;
}

void ReportList::adoptText(const QString &text)
{
    // Ignored once rows exist, because their offsets name positions in the current buffer.
    if (m_rows.isEmpty())
        m_text = text;
}

bool ReportList::appendSpans(qsizetype idFrom, qsizetype idLength, qsizetype numberFrom, qsizetype numberLength,
                             std::optional<qint16> code, QString *error)
{
    if (!m_open) {
        if (error)
            *error = QStringLiteral("Rapor listesi kapalı");
        return false;
    }
    // Capping lengths at 50 keeps them within the quint8 fields of Row.
    if (idLength > MaxFieldLength || numberLength > MaxFieldLength) {
        if (error)
            *error = QStringLiteral("Alan %1 karakterden uzun").arg(MaxFieldLength);
        return false;
    }
    Row row;
    row.idOffset = quint32(idFrom);
    row.numberOffset = quint32(numberFrom);
    row.idLength = quint8(idLength);
    row.numberLength = quint8(numberLength);
    row.hasCode = code.has_value();
    row.code = code.value_or(0);
    m_rows.append(row);
    // m_view is extended only under a filter. Without one it is unused and stays empty.
    if (m_filter && passes(row))
        m_view.append(int(m_rows.size()) - 1);
    return true;
}

bool ReportList::passes(const Row &row) const
{
    // A row without a status code never passes a non-empty filter.
    return row.hasCode && (m_filter & ReportStatusSet(statusOf(row.code)));
}

bool ReportList::setFilter(ReportStatusSet statuses)
{
    if (!m_open)
        return false;
    // Bits above the four statuses are dropped. A result of 0 turns filtering off.
    m_filter = statuses & AllReportStatuses;
    rebuildView();
    return true;
}

void ReportList::rebuildView()
{
    m_view.clear();
    if (!m_filter)
        return;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (passes(m_rows.at(i)))
            m_view.append(i);
    }
}

QStringView ReportList::mesajId(int row) const
{
    const Row &r = m_rows.at(row);
    return QStringView(m_text).mid(r.idOffset, r.idLength);
}

QStringView ReportList::gsmNo(int row) const
{
    const Row &r = m_rows.at(row);
    return QStringView(m_text).mid(r.numberOffset, r.numberLength);
}

std::optional<qint16> ReportList::code(int row) const
{
    const Row &r = m_rows.at(row);
    if (!r.hasCode)
        return std::nullopt;
    return r.code;
}

QString ReportList::durum(int row) const
{
    const Row &r = m_rows.at(row);
    return r.hasCode ? MesajDurumu(r.code) : QString();
}

std::pair<int, int> ReportList::pageRange(int page) const
{
    if (page < 1 || page > pageCount())
        return {0, 0};
    // With 30 visible rows, page 2 gives {28, 30} and page 3 gives {0, 0}.
    const int first = (page - 1) * PageSize;
    return {first, qMin(first + PageSize, count())};
}

/*
 * Decides whether the report page's printout, spreadsheet and chart may run, and builds their rows
 * from the list's view rows. The refusal checks run in a fixed order: no report fetched, no row
 * shown, then no tick box ticked. Printing and export both fetch contact names one block of view
 * rows at a time through a NameLookup, so only that block's names are held. exportTable passes a
 * fixed hash through the same ExportRows path to build a whole table in memory.
 */
#include "reports/reportoutputs.h"

#include "reports/reportpaging.h"

#include <algorithm>

namespace ReportOutputs {

using namespace ReportTexts;

namespace {

// Every refusal built here is an information box; the title defaults to Uyari and discard to
// false.
Refusal information(const QString &text, const QString &title = Uyari, bool discard = false)
{
    return {{text, title, Prompt::Icon::Information}, discard};
}

} // namespace

std::optional<Refusal> printRefusal(const ReportList &list, bool anyTicked)
{
    if (!list.isOpen())
        return information(NoReport);
    if (!list.hasVisibleRows())
        return information(QStringLiteral("Yazıcıya gönderilecek rapor bulunamadı."), Uyari, list.totalCount() == 0);
    if (!anyTicked)
        return information(QStringLiteral("Lütfen yazıcıya göndermek istediğiniz durum bilgilerini seçin"), Textoria);
    return std::nullopt;
}

std::optional<Refusal> exportRefusal(const ReportList &list, ReportTab tab, bool anyTicked)
{
    if (!list.isOpen())
        return information(NoReport);
    if (!list.hasVisibleRows()) {
        // Tab Number gets its own text, never discards the report, and skips the tick box test
        // below.
        if (tab == ReportTab::Number)
            return information(QStringLiteral("Excel'e aktarılacak rapor bulunamadı."));
        return information(QStringLiteral("Excel'e gönderilecek rapor bulunamadı."), Uyari, list.totalCount() == 0);
    }
    if (tab != ReportTab::Number && !anyTicked)
        return information(QStringLiteral("Lütfen Excel dosyası olarak kaydetmek istediğiniz durum bilgilerini seçin"),
                           Textoria);
    return std::nullopt;
}

std::optional<ReportNotice> chartRefusal(const ReportList &list)
{
    if (!list.isOpen())
        return information(NoReport).notice;
    if (!list.hasVisibleRows())
        return information(QStringLiteral("Görüntülenecek grafik rapor bulunamadı.")).notice;
    return std::nullopt;
}

QList<ReportPrint::Row> printRows(const ReportList &list, int first, int last,
                                  const QHash<QString, ContactNames::Name> &names)
{
    QList<ReportPrint::Row> rows;
    // max keeps a reversed range from handing reserve a negative count.
    rows.reserve(std::max(0, last - first));
    for (int v = first; v < last; ++v) {
        const int row = list.sourceRow(v);
        // The lookup key is both the key into the name hash and the GSM number the printout shows;
        // the fifth value is left empty.
        const QString number = ContactNames::lookupKey(list.gsmNo(row));
        const ContactNames::Name name = names.value(number);
        rows.append({list.mesajId(row).toString(), number, name.ad, name.soyad, QString(), list.durum(row)});
    }
    return rows;
}

QList<ReportPrint::Row> printRows(const ReportList &list, const QHash<QString, ContactNames::Name> &names)
{
    return printRows(list, 0, list.count(), names);
}

ReportPrint::RowBlock printBlocks(const ReportList &list, NameLookup names)
{
    // The lambda holds the list by reference, so the list must outlive the returned RowBlock. On a
    // failed lookup it returns false with rows untouched and the lookup's text in why.
    return [&list, names = std::move(names)](int first, int last, QList<ReportPrint::Row> &rows, QString *why) {
        const auto found = names(ReportPaging::numbers(list, first, last), why);
        if (!found)
            return false;
        rows = printRows(list, first, last, *found);
        return true;
    };
}

QStringList exportFields(ReportTab tab)
{
    if (tab == ReportTab::Number)
        return {QStringLiteral("MSGID"), QStringLiteral("Tarih")};
    QStringList fields{QStringLiteral("GsmNo"), QStringLiteral("Ad"), QStringLiteral("Soyad"), QStringLiteral("Durum")};
    if (tab == ReportTab::DateRange)
        fields.prepend(QStringLiteral("MsgID"));
    return fields;
}

namespace {

// A report's rows for the spreadsheet; the names of the next block of rows are
// looked up once the writer reaches it, so no more than a block's are held.
class ExportRows final : public SpreadsheetExport::RowSource
{
public:
    ExportRows(const ReportList &list, ReportTab tab, NameLookup names)
        : m_list(list), m_tab(tab), m_names(std::move(names)), m_fields(int(exportFields(tab).size()))
    {
    }
    int fieldCount() const override { return m_fields; }
    qint64 rowCount() const override { return m_list.count(); }
    QString error() const override { return m_error; }

    bool next(RecordSet::Row &values) override
    {
        if (m_next >= m_list.count())
            return false;
        const int row = m_list.sourceRow(m_next);
        // Tab Number needs no names, so it never calls lookUpBlock.
        if (m_tab == ReportTab::Number) {
            values = {m_list.mesajId(row).toString(), m_list.gsmNo(row).toString()};
            ++m_next;
            return true;
        }
        // Once m_next reaches the end of the named block, the next block's names are fetched
        // first: 10000 rows look up 0–4096, 4096–8192, then 8192–10000.
        if (m_next >= m_namedUpTo && !lookUpBlock())
            return false;
        const QString number = ContactNames::lookupKey(m_list.gsmNo(row));
        const ContactNames::Name name = m_block.value(number);
        values = {number, name.ad, name.soyad, m_list.durum(row)};
        // MsgID goes in front so the DateRange values follow the order of exportFields.
        if (m_tab == ReportTab::DateRange)
            values.prepend(m_list.mesajId(row).toString());
        ++m_next;
        return true;
    }

private:
    static constexpr int blockRows = 4096;

    bool lookUpBlock()
    {
        // min stops the last block at the list's count.
        m_namedUpTo = std::min(m_list.count(), m_next + blockRows);
        auto found = m_names(ReportPaging::numbers(m_list, m_next, m_namedUpTo), &m_error);
        if (!found) {
            // A lookup that fails without text still leaves a message for error(), so the writer
            // always has one to show.
            if (m_error.isEmpty())
                m_error = QStringLiteral("Kişi adları okunamadı.");
            return false;
        }
        // The previous block's names are replaced, not merged, so memory holds one block at most.
        m_block = std::move(*found);
        return true;
    }

    const ReportList &m_list;
    const ReportTab m_tab;
    const NameLookup m_names;
    const int m_fields;
    int m_next = 0;
    int m_namedUpTo = 0;
    QHash<QString, ContactNames::Name> m_block;
    QString m_error;
};

} // namespace

std::unique_ptr<SpreadsheetExport::RowSource> exportRows(const ReportList &list, ReportTab tab, NameLookup names)
{
    return std::make_unique<ExportRows>(list, tab, std::move(names));
}

RecordSet exportTable(const ReportList &list, ReportTab tab, const QHash<QString, ContactNames::Name> &names)
{
    RecordSet table;
    const QStringList fields = exportFields(tab);
    for (const QString &field : fields)
        table.appendField(field, tab == ReportTab::Number ? ReportList::MaxFieldLength : 0);
    // This lookup ignores the numbers it is asked for and returns the whole given hash for every
    // block, so no lookup can fail.
    const auto rows = exportRows(list, tab, [&names](const QStringList &, QString *) { return std::optional(names); });
    for (RecordSet::Row values; rows->next(values);)
        table.appendRow(values);
    return table;
}

} // namespace ReportOutputs

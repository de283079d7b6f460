#include "reports/reportoutputs.h"

namespace ReportOutputs {

using namespace ReportTexts;

namespace {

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

QList<ReportPrint::Row> printRows(const ReportList &list, const QHash<QString, ContactNames::Name> &names)
{
    QList<ReportPrint::Row> rows;
    rows.reserve(list.count());
    for (int v = 0; v < list.count(); ++v) {
        const int row = list.sourceRow(v);
        const QString number = ContactNames::lookupKey(list.gsmNo(row));
        const ContactNames::Name name = names.value(number);
        rows.append({list.mesajId(row).toString(), number, name.ad, name.soyad, QString(), list.durum(row)});
    }
    return rows;
}

RecordSet exportTable(const ReportList &list, ReportTab tab, const QHash<QString, ContactNames::Name> &names)
{
    RecordSet table;
    if (tab == ReportTab::Number) {
        table = RecordSet({{QStringLiteral("MSGID"), ReportList::MaxFieldLength},
                           {QStringLiteral("Tarih"), ReportList::MaxFieldLength}});
        for (int v = 0; v < list.count(); ++v) {
            const int row = list.sourceRow(v);
            table.appendRow({list.mesajId(row).toString(), list.gsmNo(row).toString()});
        }
        return table;
    }
    if (tab == ReportTab::DateRange)
        table.appendField(QStringLiteral("MsgID"));
    for (const char *name : {"GsmNo", "Ad", "Soyad", "Durum"})
        table.appendField(QString::fromLatin1(name));
    for (int v = 0; v < list.count(); ++v) {
        const int row = list.sourceRow(v);
        const QString number = ContactNames::lookupKey(list.gsmNo(row));
        const ContactNames::Name name = names.value(number);
        RecordSet::Row values{number, name.ad, name.soyad, list.durum(row)};
        if (tab == ReportTab::DateRange)
            values.prepend(list.mesajId(row).toString());
        table.appendRow(values);
    }
    return table;
}

} // namespace ReportOutputs

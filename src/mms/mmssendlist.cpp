/*
 * Keeps the send list as a two-column RecordSet with a running count of OK rows. add marks each
 * number through durumOf, and recipients() reads the rows back in list order.
 */
#include "mms/mmssendlist.h"

MmsSendList::MmsSendList()
    : m_records({{QStringLiteral("GsmNo"), GsmNoLength}, {QStringLiteral("Durum"), 4}})
{
}

QString MmsSendList::durumOf(const QString &gsmNo)
{
    return gsmNo.startsWith(QLatin1String("53")) ? Ok : Pass;
}

bool MmsSendList::add(const QString &gsmNo)
{
    const QString durum = durumOf(gsmNo);
    // The count moves only after the row is really appended, so okCount never counts a rejected
    // number.
    if (!m_records.appendRow({gsmNo, durum}))
        return false;
    if (durum == Ok)
        ++m_ok;
    return true;
}

void MmsSendList::clear()
{
    m_records.clear();
    m_ok = 0;
}

QString MmsSendList::gsmNo(int row) const
{
    return m_records.sourceValue(row, 0).toString();
}

QString MmsSendList::durum(int row) const
{
    return m_records.sourceValue(row, 1).toString();
}

QList<MmsRecipient> MmsSendList::recipients() const
{
    QList<MmsRecipient> out;
    out.reserve(size());
    for (int i = 0; i < size(); ++i)
        out.append({gsmNo(i), durum(i)});
    return out;
}


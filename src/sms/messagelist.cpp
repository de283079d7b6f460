#include "sms/messagelist.h"

#include "core/net/gatewayprotocol.h"

void MessageList::clear()
{
    m_rows.clear();
    m_kind = 0;
    m_credit = 0;
    m_leftOut = 0;
}

qint64 MessageList::creditOf(qsizetype length)
{
    return qMax<qint64>(1, (length + CreditPartLength - 1) / CreditPartLength);
}

qint16 MessageList::nextKind(qint16 kind, qsizetype length)
{
    const bool isShort = length <= GatewayProtocol::ShortTextLimit;
    if (kind == 1 && isShort)
        return 2;
    if (kind == 0 && !isShort)
        return 1;
    return kind;
}

bool MessageList::addToSMS(const QString &GsmNo, const QString &Mesaj)
{
    if (GsmNo.size() > MaxNumberLength || Mesaj.size() > MaxTextLength) {
        ++m_leftOut;
        return false;
    }
    m_kind = nextKind(m_kind, Mesaj.size());
    m_credit += creditOf(Mesaj.size());
    m_rows.append({GsmNo, Mesaj});
    return true;
}

void MessageList::removeAt(qsizetype row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows.removeAt(row);
    m_kind = 0;
    m_credit = 0;
    for (const Row &r : std::as_const(m_rows)) {
        m_kind = nextKind(m_kind, r.Mesaj.size());
        m_credit += creditOf(r.Mesaj.size());
    }
}

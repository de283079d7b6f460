#include "sms/messagelist.h"

#include "core/net/gatewayprotocol.h"

void MessageList::clear()
{
    m_places.clear();
    m_blocks.clear();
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
    const qsizetype length = GsmNo.size() + Mesaj.size();
    if (m_blocks.isEmpty() || m_blocks.constLast().size() + length > BlockChars) {
        m_blocks.append(QString());
        m_blocks.last().reserve(BlockChars);
    }
    QString &block = m_blocks.last();
    m_places.push_back({quint32(m_blocks.size() - 1), quint32(block.size()), quint16(GsmNo.size()),
                        quint16(Mesaj.size())});
    block.append(GsmNo);
    block.append(Mesaj);
    return true;
}

MessageList::Row MessageList::at(qsizetype row) const
{
    const Place &p = m_places.at(std::size_t(row));
    const QChar *data = m_blocks.at(p.block).constData() + p.offset;
    return {QString(data, p.numberLength), QString(data + p.numberLength, p.textLength)};
}

void MessageList::removeAt(qsizetype row)
{
    if (row < 0 || row >= size())
        return;
    // Its characters stay in their block until the list is cleared.
    m_places.erase(m_places.begin() + row);
    m_kind = 0;
    m_credit = 0;
    for (const Place &p : m_places) {
        m_kind = nextKind(m_kind, p.textLength);
        m_credit += creditOf(p.textLength);
    }
}

/*
 * Keeps numbered text slots that are allocated, appended to, read and released by number, and
 * records each call's outcome in m_lastError for lastErrorText. Slots are created lazily as higher
 * numbers are touched, and m_firstFree lets allocate skip slots known to be taken.
 */
#include "core/text/bufferpool.h"

#include <algorithm>
#include <limits>

BufferPool::Slot *BufferPool::slotAt(int slot) const
{
    // Grows the vector up to the asked slot, so touching slot 65000 creates every slot below it;
    // the vector being mutable lets const readers do this.
    if (slot >= int(m_slots.size()))
        m_slots.resize(size_t(slot) + 1);
    return &m_slots[size_t(slot)];
}

bool BufferPool::check(int slot)
{
    if (slot < 0 || slot >= SlotCount) {
        m_lastError = Error::OutOfRange;
        return false;
    }
    m_lastError = Error::None;
    return true;
}

int BufferPool::allocate()
{
    // Every slot below m_firstFree is in use, so the scan starts there.
    for (int i = m_firstFree; i < SlotCount; ++i) {
        Slot *s = slotAt(i);
        if (!s->inUse) {
            s->inUse = true;
            m_firstFree = i + 1;
            m_lastError = Error::None;
            return i;
        }
    }
    m_firstFree = SlotCount;
    m_lastError = Error::PoolFull;
    return -1;
}

bool BufferPool::append(const QString &text, int slot)
{
    if (!check(slot))
        return false;
    // Empty text counts as blanks only too; such text leaves the slot unchanged and the result is
    // true.
    bool blanksOnly = true;
    for (QChar c : text) {
        if (c != QLatin1Char(' ')) {
            blanksOnly = false;
            break;
        }
    }
    if (blanksOnly)
        return true;

    Slot *s = slotAt(slot);
    const qint64 used = s->text.size();
    const qint64 needed = used + text.size();
    // The total length is kept within qint32's range; past it, nothing is appended.
    if (needed > std::numeric_limits<qint32>::max()) {
        m_lastError = Error::Overflow;
        return false;
    }
    if (needed > s->capacity) {
        // Whole steps covering the shortfall: from capacity 0, needing 70,000 gives k = 2 and a
        // capacity of 131,072.
        const qint64 k = (needed - s->capacity + GrowthStep - 1) / GrowthStep;
        s->capacity += k * GrowthStep;
    }
    s->text.append(text);
    return true;
}

QString BufferPool::getString(int slot)
{
    if (!check(slot))
        return {};
    return slotAt(slot)->text;
}

bool BufferPool::release(int slot)
{
    if (!check(slot))
        return false;
    Slot *s = slotAt(slot);
    s->text = QString();
    s->capacity = 0;
    s->inUse = false;
    // Lowers the scan start so that allocate finds this slot again.
    m_firstFree = std::min(m_firstFree, slot);
    return true;
}

qint64 BufferPool::capacity(int slot) const
{
    return (slot < 0 || slot >= SlotCount) ? 0 : slotAt(slot)->capacity;
}

qint64 BufferPool::usedLength(int slot) const
{
    return (slot < 0 || slot >= SlotCount) ? 0 : slotAt(slot)->text.size();
}

bool BufferPool::inUse(int slot) const
{
    return slot >= 0 && slot < SlotCount && slotAt(slot)->inUse;
}

QString BufferPool::lastErrorText() const
{
    switch (m_lastError) {
    case Error::None: return {};
    case Error::OutOfRange: return QStringLiteral("Arabellek numarası 0 ile 65000 arasında olmalı");
    case Error::PoolFull: return QStringLiteral("Boş arabellek kalmadı");
    case Error::Overflow: return QStringLiteral("Arabellek taştı");
    }
    return {};
}

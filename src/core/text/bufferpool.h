#pragma once

#include <QString>

#include <vector>

// A pool of numbered, growable text buffers ("slots") in which long request
// texts are put together piece by piece. Each program owns one (its request
// buffer pool, made at start) and hands it to what builds requests.
//
// Capacity follows the gateway clients' rule: it grows in whole steps of 65,536
// characters and shrinks only on release. The content itself lives in a QString
// that grows geometrically, so appending stays linear however the steps fall.
class BufferPool
{
public:
    static constexpr int SlotCount = 65001; // slots 0 .. 65000
    static constexpr int GrowthStep = 65536;

    enum class Error { None, OutOfRange, PoolFull, Overflow };

    // Lowest free slot, now marked in use; -1 (Error::PoolFull) when every slot is taken.
    int allocate();
    // Appends `text` unless it is empty or blanks only. false on a bad slot or an overflow.
    bool append(const QString &text, int slot);
    // The slot's content; empty (with Error::OutOfRange) for a bad slot.
    QString getString(int slot);
    bool release(int slot);

    // Introspection for callers and tests.
    qint64 capacity(int slot) const;
    qint64 usedLength(int slot) const;
    bool inUse(int slot) const;

    Error lastError() const { return m_lastError; }
    QString lastErrorText() const;

private:
    struct Slot {
        QString text;
        qint64 capacity = 0;
        bool inUse = false;
    };
    bool check(int slot);
    Slot *slotAt(int slot) const;

    mutable std::vector<Slot> m_slots; // grows on demand up to SlotCount
    Error m_lastError = Error::None;
    int m_firstFree = 0;
};


#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <algorithm>
#include <vector>

// The result screen's list of (number, text) pairs, one per recipient, with the
// message kind and the credit it needs.
//
// Kind (order matters): 0 while every text has at most 160 characters; 1 once a
// longer text came while the kind was 0; 2 once a short text came while it was 1,
// and then for good. Credit per text: one per started 153 characters, at least one.
//
// A file may give a million rows: their characters are kept back to back in
// large blocks (UTF-8), with a small place for each row, not as two strings of
// their own; a row is given as its two strings when asked for.
class MessageList
{
public:
    static constexpr int MaxNumberLength = 50;
    static constexpr int MaxTextLength = 1000;
    static constexpr int CreditPartLength = 153;

    struct Row
    {
        QString GsmNo;
        QString Mesaj;
    };

    // The empty list, kind 0 (CreateMessageList).
    void clear();
    // Appends the pair and counts its kind and credit. A number over 50 or a text
    // over 1000 characters is left out and counted in leftOut(): false then.
    bool addToSMS(const QString &GsmNo, const QString &Mesaj);
    // The same for a pair given as valid UTF-8 (a clean UTF-8 file's own
    // bytes), kept as given without being decoded.
    bool addUtf8ToSMS(QByteArrayView GsmNo, QByteArrayView Mesaj);
    // Removes a row; kind and credit are worked out again for the rows left.
    void removeAt(qsizetype row);

    qsizetype size() const { return qsizetype(m_places.size()); }
    bool isEmpty() const { return m_places.empty(); }
    Row at(qsizetype row) const;

    // Every row in order, for a range-for.
    class Rows
    {
    public:
        class Iterator
        {
        public:
            Row operator*() const { return m_list->at(m_row); }
            Iterator &operator++()
            {
                ++m_row;
                return *this;
            }
            bool operator!=(const Iterator &other) const { return m_row != other.m_row; }

        private:
            friend class Rows;
            Iterator(const MessageList *list, qsizetype row) : m_list(list), m_row(row) {}
            const MessageList *m_list;
            qsizetype m_row;
        };
        Iterator begin() const { return {m_list, 0}; }
        Iterator end() const { return {m_list, m_list->size()}; }

    private:
        friend class MessageList;
        explicit Rows(const MessageList *list) : m_list(list) {}
        const MessageList *m_list;
    };
    Rows rows() const { return Rows(this); }
    // Room for `n` rows ahead, as a file's line count gives it. A file of blank
    // lines counts many lines and no row, so room is made for at most a few
    // million rows at once; the list grows past that as rows come.
    static constexpr qsizetype MostReservedRows = 4'000'000;
    void reserve(qsizetype n);

    qint16 MessageKind() const { return m_kind; }
    qint64 CreditTotal() const { return m_credit; }
    // What "Gerekli Kredi" shows: the per-text credits for kind 1, one a row otherwise.
    qint64 requiredCredit() const { return m_kind == 1 ? m_credit : size(); }
    // Pairs addToSMS refused for their length.
    int leftOut() const { return m_leftOut; }

    static qint64 creditOf(qsizetype length);
    static qint16 nextKind(qint16 kind, qsizetype length);

private:
    // Where a row's number and text (one after the other) are kept, in UTF-8,
    // or as UTF-16 when one of them holds half a surrogate pair, which UTF-8
    // cannot carry: a Turkish text costs little more than a byte a character.
    struct Place
    {
        quint32 offset;
        quint16 block;
        quint16 textBytes;  // at most 3 * MaxTextLength
        quint16 textLength; // UTF-16 units, what kind and credit count
        quint8 numberBytes; // at most 3 * MaxNumberLength
        bool wide;          // UTF-16
    };
    static_assert(sizeof(Place) == 12);
    // Counts in a pair of these lengths (UTF-16 units); false, counted in
    // leftOut(), when one is too long.
    bool admit(qsizetype numberLength, qsizetype textLength);
    // Where a row of at most `most` bytes is written, then kept by keep().
    char *room(qsizetype most);
    void keep(qsizetype numberBytes, qsizetype textBytes, qsizetype textLength, bool wide);
    // Large enough to hold whole large pages (HugePages) inside it.
    static constexpr qsizetype BlockBytes = qsizetype(8) << 20;

    std::vector<Place> m_places;
    // Blocks of BlockBytes bytes, filled in order; a row never spans two.
    QList<QByteArray> m_blocks;
    qsizetype m_used = 0; // bytes of the last block taken
    qint16 m_kind = 0;
    qint64 m_credit = 0;
    int m_leftOut = 0;
};

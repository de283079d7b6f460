#pragma once

#include <QList>
#include <QString>

// The result screen's list of (number, text) pairs, one per recipient, with the
// message kind and the credit it needs.
//
// Kind (order matters): 0 while every text has at most 160 characters; 1 once a
// longer text came while the kind was 0; 2 once a short text came while it was 1,
// and then for good. Credit per text: one per started 153 characters, at least one.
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
    // Removes a row; kind and credit are worked out again for the rows left.
    void removeAt(qsizetype row);

    qsizetype size() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const Row &at(qsizetype row) const { return m_rows.at(row); }
    const QList<Row> &rows() const { return m_rows; }
    void reserve(qsizetype n) { m_rows.reserve(n); }

    qint16 MessageKind() const { return m_kind; }
    qint64 CreditTotal() const { return m_credit; }
    // What "Gerekli Kredi" shows: the per-text credits for kind 1, one a row otherwise.
    qint64 requiredCredit() const { return m_kind == 1 ? m_credit : m_rows.size(); }
    // Pairs addToSMS refused for their length.
    int leftOut() const { return m_leftOut; }

    static qint64 creditOf(qsizetype length);
    static qint16 nextKind(qint16 kind, qsizetype length);

private:
    QList<Row> m_rows;
    qint16 m_kind = 0;
    qint64 m_credit = 0;
    int m_leftOut = 0;
};

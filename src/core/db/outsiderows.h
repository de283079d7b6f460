#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QSqlQuery;

// The rows of an outside table as the sending page holds them: a million rows
// of a few columns in a few tens of megabytes.
//
//   blocks:  [k|len|UTF-8 ...][k|len|UTF-8 ...][k] ...   4 MiB each, packed
//   places:  one 8-byte place a row: its block and offset
//
// A cell is its kind (one byte), then, unless it is Null, its length and its
// characters in UTF-8: the text the grid shows and the messages take
// (OutsideDb::valueText). Numbers keep their kind, so value() gives back an
// integer or a floating-point number equal to the one read (the shortest exact
// decimals read back to the same double), and every other value (text, dates,
// bytes, truth values) its text. A copy shares the blocks; the rows never
// change once read.
class OutsideRows
{
public:
    enum class Kind : quint8 { Null, Text, Integer, Unsigned, Real };

    OutsideRows() = default;
    explicit OutsideRows(QStringList fieldNames);

    int fieldCount() const { return int(m_fields.size()); }
    const QStringList &fieldNames() const { return m_fields; }
    // The exact name, else the one field that folds to it (NameLookup); -1 when
    // unknown or when several fold alike.
    int fieldIndex(const QString &name) const;

    // Appends one row of fieldCount() values (missing ones are Null).
    void appendRow(const QVariantList &values);
    // The query's current row.
    void appendRow(const QSqlQuery &query);
    // Gives back the room reserved ahead of the last rows.
    void squeeze();

    int recordCount() const { return int(m_places.size()); }
    Kind kind(int row, int field) const;
    bool isNull(int row, int field) const { return kind(row, field) == Kind::Null; }
    // The value as the grid shows it; empty for Null.
    QString text(int row, int field) const;
    // The value as read: Null, a qlonglong, a qulonglong, a double or a QString.
    QVariant value(int row, int field) const;
    QVariant value(int row, const QString &fieldName) const { return value(row, fieldIndex(fieldName)); }
    // The whole row as the messages take it, read in one walk along the row:
    // Null stays an invalid QVariant, every other value is its text().
    void texts(int row, QVariantList &into) const;

    // Lets go of the blocks that hold only rows before `row`, for a reader that
    // goes through the rows once: those rows are not to be read again.
    void releaseBefore(int row);

    // Bytes held for the rows (blocks and places), for the benchmarks and tests.
    qint64 bytesHeld() const;

    // The block size; a row larger than it gets a block of its own.
    static constexpr qsizetype BlockBytes = 4 * 1024 * 1024;

private:
    struct Cell
    {
        Kind kind = Kind::Null;
        const char *data = nullptr;
        qsizetype size = 0;
    };
    Cell cell(int row, int field) const;
    void encode(const QVariant &value);
    void storeRow();

    QStringList m_fields;
    QList<QByteArray> m_blocks;
    QList<quint64> m_places; // block << 32 | offset
    QByteArray m_row;        // the row being appended, before it is copied to a block
    QByteArray m_text;       // a text's UTF-8 on its way into m_row
};

// The grid over an OutsideRows: the shown text as the display role, the value
// as the edit role. It does not own the rows; setRows() shows new ones (or none).
class OutsideRowsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit OutsideRowsModel(QObject *parent = nullptr);

    void setRows(const OutsideRows *rows);
    const OutsideRows *rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const OutsideRows *m_rows = nullptr;
};

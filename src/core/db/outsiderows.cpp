// The compact rows of an outside table and the grid's model over them.
#include "core/db/outsiderows.h"

#include "core/db/outsidedb.h"
#include "core/text/namelookup.h"

#include <QSqlQuery>
#include <QStringEncoder>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Writes n as a little-endian base-128 length: seven bits per byte, with the high bit set on every
// byte but the last. For example, 300 becomes 0xAC 0x02, because its low seven bits 0x2C are
// written with the 0x80 flag and 300 >> 7 leaves 2.
void putLength(QByteArray &out, quint64 n)
{
    while (n >= 0x80) {
        out.append(char(quint8(n) | 0x80));
        n >>= 7;
    }
    out.append(char(n));
}

// Reads a length written by putLength and moves the caller's pointer past its last byte, so the
// cell's data starts right where p now points.
quint64 takeLength(const char *&p)
{
    quint64 n = 0;
    int shift = 0;
    for (;;) {
        const quint8 b = quint8(*p++);
        n |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80))
            return n;
        shift += 7;
    }
}

// Picks how a cell is stored. Whole numbers are split into signed and unsigned so that values
// above the signed range survive. Every type not listed here, strings, dates and booleans among
// them, is kept as Text.
OutsideRows::Kind kindOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return OutsideRows::Kind::Null;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::SChar:
        return OutsideRows::Kind::Integer;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return OutsideRows::Kind::Unsigned;
    case QMetaType::Double:
    case QMetaType::Float:
        return OutsideRows::Kind::Real;
    default:
        return OutsideRows::Kind::Text;
    }
}

} // namespace

OutsideRows::OutsideRows(QStringList fieldNames) : m_fields(std::move(fieldNames)) {}

int OutsideRows::fieldIndex(const QString &name) const
{
    return NameLookup::find(m_fields, name).index;
}

// Each cell is one kind byte and, unless it is Null, a length and that many bytes. Integers are
// stored as their decimal digits; reals and text are stored as UTF-8.
void OutsideRows::encode(const QVariant &value)
{
    const Kind kind = kindOf(value);
    m_row.append(char(kind));
    switch (kind) {
    case Kind::Null:
        return;
    case Kind::Integer:
    case Kind::Unsigned: {
        // 24 characters hold the longest 64-bit value with its sign (20 digits for the unsigned
        // maximum).
        char digits[24];
        const char *end = (kind == Kind::Integer ? std::to_chars(digits, digits + sizeof digits, value.toLongLong())
                                                 : std::to_chars(digits, digits + sizeof digits, value.toULongLong()))
                              .ptr;
        putLength(m_row, quint64(end - digits));
        m_row.append(digits, end - digits);
        return;
    }
    case Kind::Real:
    case Kind::Text:
        break;
    }
    const QString text = value.typeId() == QMetaType::QString ? *static_cast<const QString *>(value.constData())
                                                              : OutsideDb::valueText(value);
    // UTF-8 straight into the row: room for the worst case, then cut to what was written.
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    // m_text is a scratch buffer shared by every cell and only grows, so encoding a cell does not
    // allocate once the largest text so far has been seen.
    const qsizetype room = toUtf8.requiredSpace(text.size());
    if (m_text.size() < room)
        m_text.resize(room);
    const char *end = toUtf8.appendToBuffer(m_text.data(), text);
    putLength(m_row, quint64(end - m_text.constData()));
    m_row.append(m_text.constData(), end - m_text.constData());
}

// A row is never split across blocks. When the last block's spare capacity cannot take it, that
// block is trimmed and a new block is started with at least BlockBytes, or the row's own size when
// larger.
void OutsideRows::storeRow()
{
    const qsizetype size = m_row.size();
    if (m_blocks.isEmpty() || m_blocks.constLast().capacity() - m_blocks.constLast().size() < size) {
        if (!m_blocks.isEmpty())
            m_blocks.last().squeeze();
        QByteArray block;
        block.reserve(qMax(BlockBytes, size));
        m_blocks.append(block);
    }
    QByteArray &block = m_blocks.last();
    // The place packs the block index into the high 32 bits and the offset into the low 32 bits; a
    // row at offset 1000 of block 2 is (2 << 32) | 1000.
    m_places.append(quint64(m_blocks.size() - 1) << 32 | quint64(block.size()));
    block.append(m_row);
    m_row.clear();
}

// Values missing at the end become Null cells; values beyond fieldCount() are dropped.
void OutsideRows::appendRow(const QVariantList &values)
{
    for (int f = 0; f < fieldCount(); ++f)
        encode(f < values.size() ? values.at(f) : QVariant());
    storeRow();
}

void OutsideRows::appendRow(const QSqlQuery &query)
{
    for (int f = 0; f < fieldCount(); ++f)
        encode(query.value(f));
    storeRow();
}

// Called once the last row is in: it frees the last block's spare room, the place list's spare
// room and both scratch buffers.
void OutsideRows::squeeze()
{
    if (!m_blocks.isEmpty())
        m_blocks.last().squeeze();
    m_places.squeeze();
    m_row = QByteArray();
    m_text = QByteArray();
}

// Cells vary in length, so the cell is found by walking from the row's first cell. Reaching a
// later field therefore costs more than reaching an earlier one.
OutsideRows::Cell OutsideRows::cell(int row, int field) const
{
    Q_ASSERT(row >= 0 && row < m_places.size() && field >= 0 && field < m_fields.size());
    const quint64 place = m_places.at(row);
    const char *p = m_blocks.at(qsizetype(place >> 32)).constData() + (place & 0xffffffffu);
    for (int f = 0;; ++f) {
        Cell c;
        c.kind = Kind(quint8(*p++));
        if (c.kind != Kind::Null) {
            c.size = qsizetype(takeLength(p));
            c.data = p;
            p += c.size;
        }
        if (f == field)
            return c;
    }
}

OutsideRows::Kind OutsideRows::kind(int row, int field) const
{
    return cell(row, field).kind;
}

QString OutsideRows::text(int row, int field) const
{
    const Cell c = cell(row, field);
    return c.kind == Kind::Null ? QString() : QString::fromUtf8(c.data, c.size);
}

// Does one pass over the whole row instead of calling cell() once per field. Integers come back as
// their digits and reals as their stored decimal text.
void OutsideRows::texts(int row, QVariantList &into) const
{
    Q_ASSERT(row >= 0 && row < m_places.size());
    into.clear();
    into.reserve(m_fields.size());
    const quint64 place = m_places.at(row);
    const char *p = m_blocks.at(qsizetype(place >> 32)).constData() + (place & 0xffffffffu);
    for (int f = 0; f < m_fields.size(); ++f) {
        if (Kind(quint8(*p++)) == Kind::Null) {
            into.append(QVariant());
            continue;
        }
        const qsizetype size = qsizetype(takeLength(p));
        into.append(QString::fromUtf8(p, size));
        p += size;
    }
}

// Rebuilds the typed value from the stored text and returns an invalid QVariant for a position
// outside the table. The three special texts that valueText gives for reals are mapped back before
// parsing.
QVariant OutsideRows::value(int row, int field) const
{
    if (row < 0 || row >= recordCount() || field < 0 || field >= fieldCount())
        return {};
    const Cell c = cell(row, field);
    switch (c.kind) {
    case Kind::Null:
        return {};
    case Kind::Integer: {
        qlonglong n = 0;
        std::from_chars(c.data, c.data + c.size, n);
        return QVariant(n);
    }
    case Kind::Unsigned: {
        qulonglong n = 0;
        std::from_chars(c.data, c.data + c.size, n);
        return QVariant(n);
    }
    case Kind::Real: {
        const QByteArrayView t(c.data, c.size);
        if (t == "NaN")
            return QVariant(std::numeric_limits<double>::quiet_NaN());
        if (t == "Infinity" || t == "-Infinity")
            return QVariant(t.startsWith('-') ? -HUGE_VAL : HUGE_VAL);
        double d = 0;
        std::from_chars(c.data, c.data + c.size, d);
        return QVariant(d);
    }
    case Kind::Text:
        break;
    }
    return QString::fromUtf8(c.data, c.size);
}

// Frees every block that lies wholly before the block holding `row`; that block is kept even
// though it may also hold earlier rows. Rows in freed blocks must not be read afterwards. A row at
// or past the end frees all blocks.
void OutsideRows::releaseBefore(int row)
{
    if (row <= 0 || m_places.isEmpty())
        return;
    const qsizetype block = row >= m_places.size() ? m_blocks.size() : qsizetype(m_places.at(row) >> 32);
    for (qsizetype b = 0; b < block; ++b)
        m_blocks[b] = QByteArray();
}

// Counts capacities rather than sizes, so reserved but unused room is included.
qint64 OutsideRows::bytesHeld() const
{
    qint64 n = m_places.capacity() * qint64(sizeof(quint64)) + m_row.capacity() + m_text.capacity();
    for (const QByteArray &b : m_blocks)
        n += b.capacity();
    return n;
}

// ---------------------------------------------------------------------------

OutsideRowsModel::OutsideRowsModel(QObject *parent) : QAbstractTableModel(parent) {}

// Keeps only the pointer, so the rows must outlive the model or be replaced first. The reset makes
// attached views ask again for counts and cells.
void OutsideRowsModel::setRows(const OutsideRows *rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int OutsideRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_rows ? 0 : m_rows->recordCount();
}

int OutsideRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_rows ? 0 : m_rows->fieldCount();
}

QVariant OutsideRowsModel::data(const QModelIndex &index, int role) const
{
    if (!m_rows || !index.isValid())
        return {};
    // The grid shows the stored text, while EditRole gives the typed value back, for example for
    // sorting.
    if (role == Qt::DisplayRole)
        return m_rows->text(index.row(), index.column());
    if (role == Qt::EditRole)
        return m_rows->value(index.row(), index.column());
    return {};
}

QVariant OutsideRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_rows)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return section < m_rows->fieldCount() ? QVariant(m_rows->fieldNames().at(section)) : QVariant();
    // Row headers are numbered from 1.
    return section + 1;
}

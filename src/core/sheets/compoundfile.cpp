#include "core/sheets/compoundfile.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <vector>

namespace CompoundFile {

namespace {

const QByteArray magic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr quint32 lastRegular = 0xFFFFFFF9; // above: end of chain, free and table marks
constexpr int headerBytes = 512;
constexpr int headerTables = 109; // FAT sectors named in the header

quint32 word(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// Sectors of a file read by their numbers, the allocation table looked up
// one of its sectors at a time.
class Sectors
{
public:
    explicit Sectors(QIODevice &file) : m_file(file) {}

    bool open()
    {
        if (!m_file.seek(0))
            return false;
        m_header = m_file.read(headerBytes);
        if (m_header.size() < headerBytes || !m_header.startsWith(magic))
            return false;
        const quint16 shift = qFromLittleEndian<quint16>(m_header.constData() + 0x1E);
        if (shift != 9 && shift != 12)
            return false;
        m_size = 1 << shift;
        m_count = std::max<qint64>(0, (m_file.size() - headerBytes + m_size - 1) / m_size);
        return readTableSectors();
    }

    qint64 count() const { return m_count; }
    int size() const { return m_size; }

    // The sector's bytes; empty when it lies outside the file.
    QByteArray read(quint32 sector)
    {
        if (sector > lastRegular || qint64(sector) >= m_count || !m_file.seek(qint64(sector + 1) * m_size))
            return {};
        QByteArray bytes = m_file.read(m_size);
        if (bytes.size() < m_size)
            bytes.append(QByteArray(m_size - bytes.size(), '\0')); // the last sector may be short
        return bytes;
    }

    // The sector after this one in its chain (a mark past lastRegular at its
    // end); false when the table cannot say.
    bool next(quint32 sector, quint32 *after)
    {
        const qint64 perSector = m_size / 4;
        const qint64 index = qint64(sector) / perSector;
        if (index >= qint64(m_tables.size()))
            return false;
        if (index != m_cachedIndex) {
            m_cached = read(m_tables[std::size_t(index)]);
            if (m_cached.isEmpty())
                return false;
            m_cachedIndex = index;
        }
        *after = word(m_cached, (qint64(sector) % perSector) * 4);
        return true;
    }

    quint32 firstDirectorySector() const { return word(m_header, 0x30); }

private:
    // Where the allocation table's sectors are: the header names the first
    // 109, a chain of further sectors the rest.
    bool readTableSectors()
    {
        const quint32 tables = word(m_header, 0x2C);
        if (qint64(tables) > m_count)
            return false;
        for (int i = 0; i < headerTables && m_tables.size() < tables; ++i)
            m_tables.push_back(word(m_header, 0x4C + 4 * i));
        quint32 sector = word(m_header, 0x44);
        for (qint64 steps = 0; m_tables.size() < tables; ++steps) {
            if (steps > m_count) // a chain longer than the file: it loops
                return false;
            const QByteArray bytes = read(sector);
            if (bytes.isEmpty())
                return false;
            const int entries = m_size / 4 - 1; // the last names the next such sector
            for (int i = 0; i < entries && m_tables.size() < tables; ++i)
                m_tables.push_back(word(bytes, 4 * i));
            sector = word(bytes, 4 * entries);
        }
        return true;
    }

    QIODevice &m_file;
    QByteArray m_header;
    int m_size = 512;
    qint64 m_count = 0;
    std::vector<quint32> m_tables;
    QByteArray m_cached;
    qint64 m_cachedIndex = -1;
};

} // namespace

bool walkDirectory(QIODevice &file, const std::function<bool(QStringView name, Kind kind)> &visit)
{
    Sectors sectors(file);
    if (!sectors.open())
        return false;
    constexpr int entryBytes = 128;
    quint32 sector = sectors.firstDirectorySector();
    for (qint64 steps = 0; sector <= lastRegular; ++steps) {
        if (steps >= sectors.count()) // more sectors than the file has: the chain loops
            return false;
        const QByteArray bytes = sectors.read(sector);
        if (bytes.isEmpty())
            return false;
        for (int at = 0; at + entryBytes <= bytes.size(); at += entryBytes) {
            const uchar type = uchar(bytes.at(at + 0x42));
            if (type != 1 && type != 2 && type != 5)
                continue; // unused
            const int nameBytes = qFromLittleEndian<quint16>(bytes.constData() + at + 0x40);
            if (nameBytes < 2 || nameBytes > 64 || nameBytes % 2)
                return false;
            QString name(nameBytes / 2 - 1, Qt::Uninitialized);
            for (qsizetype i = 0; i < name.size(); ++i)
                name[i] = QChar(qFromLittleEndian<quint16>(bytes.constData() + at + 2 * i));
            if (!visit(name, type == 1 ? Kind::Storage : type == 2 ? Kind::Stream : Kind::Root))
                return true;
        }
        if (!sectors.next(sector, &sector))
            return false;
    }
    return sector == 0xFFFFFFFE; // the chain ends as chains end
}

bool holdsEncryptedPackage(QIODevice &file)
{
    // The whole directory is walked: a damaged one protects nothing.
    bool found = false;
    const bool whole = walkDirectory(file, [&found](QStringView name, Kind kind) {
        found = found || (kind == Kind::Stream && name.compare(u"EncryptedPackage", Qt::CaseInsensitive) == 0);
        return true;
    });
    return whole && found;
}

} // namespace CompoundFile

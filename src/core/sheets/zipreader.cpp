/*
 * Wraps minizip's unzip cursor and adds a name index that each reader builds once. The first call
 * to locate, entryCount or contains runs index(). That reads the central directory straight from
 * the file in large pieces, or walks it through minizip when the direct read gets no entry. Either
 * way it stores every name with ASCII letters lowered in one shared buffer and maps each folded
 * name to its first entry's directory position, so locate can jump there. Reading an entry goes
 * openEntry, then read as often as needed, then closeEntry, and m_entryOpen records which phase
 * the cursor is in.
 */
#include "core/sheets/zipreader.h"

#include <QFile>
#include <QtEndian>

#include <minizip/unzip.h>

#include <algorithm>
#include <limits>

ZipReader::ZipReader(const QString &path) : m_zip(unzOpen64(QFile::encodeName(path).constData())), m_path(path) {}

ZipReader::~ZipReader()
{
    if (!m_zip)
        return;
    // The open entry has to be closed before the package itself is.
    if (m_entryOpen)
        unzCloseCurrentFile(m_zip);
    unzClose(m_zip);
}

bool ZipReader::first()
{
    m_failed = false;
    if (!m_zip) {
        m_failed = true;
        return false;
    }
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(m_zip, &global) != UNZ_OK) {
        m_failed = true;
        return false;
    }
    // An empty package is not damage: the result is false with failed() left false.
    if (global.number_entry == 0)
        return false;
    const int rc = unzGoToFirstFile(m_zip);
    m_failed = rc != UNZ_OK;
    return rc == UNZ_OK;
}

bool ZipReader::next()
{
    if (!m_zip)
        return false;
    const int rc = unzGoToNextFile(m_zip);
    // Reaching the end of the list is not damage; any other error code is.
    m_failed = rc != UNZ_OK && rc != UNZ_END_OF_LIST_OF_FILE;
    return rc == UNZ_OK;
}

bool ZipReader::locate(const QString &name, Qt::CaseSensitivity cs)
{
    if (!m_zip)
        return false;
    if (!m_indexed)
        index();
    const Position *at = find(name);
    if (!at)
        return false;
    // The stored position lets minizip move straight to the header instead of walking from the
    // start.
    unz64_file_pos pos{at->inDirectory, at->number};
    if (unzGoToFilePos64(m_zip, &pos) != UNZ_OK)
        return false;
    const QByteArray key = name.toUtf8();
    // The hash holds only the first entry of each folded name. So an exact-case request that lands
    // on another spelling, e.g. "xl/Workbook.xml" asked when the first entry is "xl/workbook.xml",
    // cannot be answered from it alone.
    if (cs == Qt::CaseInsensitive || this->name().toUtf8() == key)
        return true;
    // Names that differ only in case: the walk from the start decides.
    return unzLocateFile(m_zip, key.constData(), 1) == UNZ_OK;
}

qsizetype ZipReader::entryCount()
{
    if (m_zip && !m_indexed)
        index();
    // Counts distinct folded names, so entries "a.xml" and "A.xml" count as one.
    return m_folded.size();
}

bool ZipReader::contains(const QString &name)
{
    if (m_zip && !m_indexed)
        index();
    return find(name) != nullptr;
}

namespace {

QByteArray folded(QByteArrayView name)
{
    // Only ASCII A to Z are lowered; bytes of multi-byte UTF-8 sequences pass as they are.
    QByteArray out = name.toByteArray();
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

} // namespace

const ZipReader::Position *ZipReader::find(const QString &name) const
{
    // Folds the asked name the same way add() stored the names, so the lookup ignores ASCII case.
    const QByteArray key = folded(name.toUtf8());
    const auto it = m_folded.constFind(QByteArrayView(key));
    return it == m_folded.cend() ? nullptr : &m_positions[*it];
}

void ZipReader::add(QByteArrayView name, const Position &position)
{
    const qsizetype at = m_names.size();
    // Appends, then lowers only the appended range, leaving earlier names untouched. The span
    // keeps offset and length rather than a view, since m_names may reallocate while it grows.
    m_names.append(name.data(), name.size());
    for (char *c = m_names.data() + at, *end = m_names.data() + m_names.size(); c < end; ++c)
        if (*c >= 'A' && *c <= 'Z')
            *c = char(*c - 'A' + 'a');
    m_spans.emplace_back(at, name.size());
    m_positions.push_back(position);
}

void ZipReader::index()
{
    Q_ASSERT(!m_entryOpen); // the walk moves the cursor off the open entry

    // Set before the walk, so a failed walk is not retried on every later lookup.
    m_indexed = true;
    unz_global_info64 global{};
    // The direct read runs only when the directory names at least one entry. When it returns
    // false, the buffers are cleared of whatever it left and minizip walks the directory instead.
    if (unzGetGlobalInfo64(m_zip, &global) == UNZ_OK && global.number_entry > 0 && !indexDirectly(global.number_entry)) {
        m_names.clear();
        m_spans.clear();
        m_positions.clear();
        for (int rc = unzGoToFirstFile(m_zip); rc == UNZ_OK; rc = unzGoToNextFile(m_zip)) {
            unz_file_info64 info{};
            if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
                break;
            // The first info call only learns the name's length; the second fills a buffer of
            // exactly that length.
            QByteArray entry(qsizetype(info.size_filename), '\0');
            unz64_file_pos pos{};
            if (unzGetCurrentFileInfo64(m_zip, &info, entry.data(), uLong(entry.size()), nullptr, 0, nullptr, 0)
                    != UNZ_OK
                || unzGetFilePos64(m_zip, &pos) != UNZ_OK)
                break;
            add(entry, {pos.pos_in_zip_directory, pos.num_of_file});
            if (m_tick && m_positions.size() % 1024 == 0)
                m_tick();
        }
    }
    // The first entry of a name is the one found, as a walk from the start finds it.
    m_folded.reserve(qsizetype(m_positions.size()));
    for (std::size_t i = 0; i < m_positions.size(); ++i) {
        // These views point into m_names, which nothing changes after this loop, so they stay
        // valid for the reader's life.
        const QByteArrayView name = QByteArrayView(m_names).sliced(m_spans[i].first, m_spans[i].second);
        if (!m_folded.contains(name))
            m_folded.insert(name, quint32(i));
        if (m_tick && i % 8192 == 0)
            m_tick();
    }
    // The spans are needed only to build the hash; swapping with an empty vector frees their
    // storage, which clear() would keep.
    std::vector<std::pair<qsizetype, qsizetype>>().swap(m_spans);
}

bool ZipReader::indexDirectly(quint64 entries)
{
    // minizip is on the first entry: where the directory starts, as minizip
    // counts it (from the package's first byte, which a prefix would move).
    unz64_file_pos first{};
    if (unzGoToFirstFile(m_zip) != UNZ_OK || unzGetFilePos64(m_zip, &first) != UNZ_OK)
        return false;
    QFile file(m_path);
    // A file that cannot be reopened or seeked fails the whole direct read with nothing added, so
    // minizip walks instead.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(qint64(first.pos_in_zip_directory)))
        return false;
    constexpr qsizetype fixed = 46; // a directory header before its name, extra field and comment
    constexpr quint32 signature = 0x02014b50;
    // Room for the entries the directory says it has, as far as the file can hold them.
    const auto room = std::size_t(std::min<quint64>(entries, quint64(file.size()) / fixed));
    m_positions.reserve(room);
    m_spans.reserve(room);
    // Names are guessed at 24 bytes each, but never more than the file's size in all.
    m_names.reserve(qsizetype(std::min<quint64>(quint64(file.size()), quint64(room) * 24)));
    QByteArray buffer;
    qsizetype at = 0;
    quint64 position = first.pos_in_zip_directory;
    for (quint64 number = 0; number < entries; ++number) {
        // Enough bytes for the header whole: the directory is read in large pieces.
        const auto need = [&](qsizetype n) {
            // Consumed bytes are dropped before each 1 MiB read, so the buffer stays near one
            // piece plus a header.
            while (buffer.size() - at < n) {
                buffer.remove(0, at);
                at = 0;
                const QByteArray more = file.read(1 << 20);
                if (more.isEmpty())
                    return false;
                buffer += more;
                if (m_tick)
                    m_tick();
            }
            return true;
        };
        if (!need(fixed))
            return number > 0; // a directory cut short: the entries before it stand, as minizip keeps them
        const auto *h = reinterpret_cast<const uchar *>(buffer.constData() + at);
        // A wrong signature means these bytes are no directory header, so the walk stops as for a
        // directory cut short.
        if (qFromLittleEndian<quint32>(h) != signature)
            return number > 0;
        const qsizetype nameLength = qFromLittleEndian<quint16>(h + 28);
        // The whole header's length. E.g. a 19-byte name, a 36-byte extra field and no comment
        // give 46 + 19 + 36 = 101, so the next header starts 101 bytes on.
        const qsizetype size =
            fixed + nameLength + qFromLittleEndian<quint16>(h + 30) + qFromLittleEndian<quint16>(h + 32);
        if (!need(size))
            return number > 0;
        // The name's bytes follow the fixed part, and add copies them, so compacting the buffer
        // later does not harm the index.
        add(QByteArrayView(buffer).sliced(at + fixed, nameLength), {position, number});
        at += size;
        // The position counts the way minizip's does, so unzGoToFilePos64 in locate accepts it
        // together with the entry's number.
        position += quint64(size);
    }
    return true;
}

QString ZipReader::name() const
{
    unz_file_info64 info{};
    if (!m_zip || unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return {};
    QByteArray name(qsizetype(info.size_filename), '\0');
    if (unzGetCurrentFileInfo64(m_zip, &info, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
        return {};
    return QString::fromUtf8(name);
}

qint64 ZipReader::declaredSize() const
{
    unz_file_info64 info{};
    if (!m_zip || unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return -1;
    // A size past qint64's range is clamped to its maximum rather than wrapping to a negative
    // value.
    return info.uncompressed_size > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                               : qint64(info.uncompressed_size);
}

bool ZipReader::openEntry()
{
    if (!m_zip || m_entryOpen)
        return false;
    m_entryOpen = unzOpenCurrentFile(m_zip) == UNZ_OK;
    // The stream position at open is the start that compressedRead subtracts.
    m_entryStart = m_entryOpen ? unzGetCurrentFileZStreamPos64(m_zip) : 0;
    return m_entryOpen;
}

qint64 ZipReader::read(char *data, qint64 maxSize)
{
    if (!m_entryOpen || maxSize < 0)
        return -1;
    // unzReadCurrentFile takes an unsigned count and returns an int, so one call asks for at most
    // 1 GiB. E.g. 3 GiB requested yields at most 1 GiB, and the caller reads again.
    const auto want = unsigned(std::min<qint64>(maxSize, 1 << 30));
    const int n = unzReadCurrentFile(m_zip, data, want);
    return n < 0 ? -1 : n;
}

qint64 ZipReader::compressedRead() const
{
    return m_entryOpen ? qint64(unzGetCurrentFileZStreamPos64(m_zip) - m_entryStart) : 0;
}

bool ZipReader::closeEntry()
{
    if (!m_entryOpen)
        return false;
    // Cleared before closing, so the entry counts as closed even when the close fails.
    m_entryOpen = false;
    // minizip checks the checksum only once every declared byte has come; an
    // entry whose data ends early would otherwise pass unchecked.
    const bool whole = unzeof(m_zip) == 1;
    return unzCloseCurrentFile(m_zip) == UNZ_OK && whole;
}

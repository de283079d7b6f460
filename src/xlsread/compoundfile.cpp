/*
 * Reads streams out of a compound file with pread on one descriptor, which stays open for the
 * object's life. open checks the header and loads the big allocation table from the header's and
 * the DIFAT sectors' ids. It refuses a table with a loop, then reads the directory, the mini table
 * and the root entry's mini stream, and lists the root's direct children. Sector n lies at byte (n
 * + 1) times the sector size, because the header takes the first sector's room. readRootStream
 * then chooses the mini or the big table by comparing the stream's size with the cutoff.
 */
#include "compoundfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// endOfChain closes a sector chain; noStream marks an absent left, right or child link in the
// directory tree.
constexpr uint32_t endOfChain = 0xFFFFFFFE;
constexpr uint32_t noStream = 0xFFFFFFFF;
// The header holds the first 109 FAT sector ids itself; any more come from the chain of DIFAT
// sectors.
constexpr uint32_t headerDifatEntries = 109;
// A directory sector holds sectorSize / 128 entries: 4 at 512 bytes, 32 at 4096.
constexpr std::size_t directoryEntryBytes = 128;

uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t le64(const uint8_t *p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

// Folds only a to z to upper case on both sides; every other character must match exactly, and the
// lengths must be equal, so u"workbook" matches "Workbook" but "Workbook1" does not.
bool sameName(const std::u16string &name, const char *ascii)
{
    const std::size_t n = std::strlen(ascii);
    if (name.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        char16_t a = name[i];
        char16_t b = char16_t(uint8_t(ascii[i]));
        if (a >= u'a' && a <= u'z')
            a = char16_t(a - 32);
        if (b >= u'a' && b <= u'z')
            b = char16_t(b - 32);
        if (a != b)
            return false;
    }
    return true;
}

// Whether any chain of the table runs into itself: every sector is followed
// once, in passes; meeting a sector of the running pass is a loop.
bool anyLoop(const std::vector<uint32_t> &table)
{
    // pass[id] is the number of the pass that first reached id, or 0 if none has. A link at or
    // past the table's size (end of chain, free marks) ends a walk. Example: {1, 0} marks 0 and 1
    // in pass 1 and then meets 0 again in that pass, which is a loop. {1, 2, end, 2} marks 0, 1
    // and 2 in pass 1; pass 2 marks 3 and stops at 2.
    std::vector<uint32_t> pass(table.size(), 0);
    uint32_t current = 0;
    for (std::size_t first = 0; first < table.size(); ++first) {
        if (pass[first])
            continue;
        ++current;
        for (uint32_t id = uint32_t(first); id < table.size(); id = table[id]) {
            if (pass[id] == current)
                return true;
            if (pass[id])
                break; // joins a chain followed before
            pass[id] = current;
        }
    }
    return false;
}

} // namespace

CompoundFile::~CompoundFile()
{
    // This also closes a descriptor that open obtained before it failed at a later check.
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CompoundFile::readAt(uint64_t offset, void *buffer, std::size_t size) const
{
    // The test is written as size > fileSize - offset so that offset + size cannot overflow; a
    // range past the size recorded at open fails before any read.
    if (offset > m_fileSize || size > m_fileSize - offset)
        return false;
    auto *out = static_cast<uint8_t *>(buffer);
    // pread may return fewer bytes than asked, and the loop carries on from there; a zero return
    // (end of file) or an error fails.
    while (size > 0) {
        const ssize_t n = ::pread(m_fd, out, size, off_t(offset));
        if (n <= 0)
            return false;
        out += n;
        offset += uint64_t(n);
        size -= std::size_t(n);
    }
    return true;
}

CompoundFile::Status CompoundFile::open(const char *path)
{
    // O_NONBLOCK keeps open from waiting on a FIFO or a device; the S_ISREG check below then
    // refuses anything that is not a regular file.
    m_fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0)
        return Status::Unopenable;
    struct stat info{};
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))
        return Status::Unopenable;
    m_fileSize = uint64_t(info.st_size);

    uint8_t header[512];
    // The file must hold a whole 512-byte header that starts with the eight-byte signature.
    if (!readAt(0, header, sizeof header) || std::memcmp(header, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
        return Status::Damaged;
    const uint16_t major = le16(header + 0x1A);
    const uint16_t shift = le16(header + 0x1E);
    // Only two layouts pass: major version 3 with shift 9 (512-byte sectors) or major version 4
    // with shift 12 (4096-byte sectors). The other two fields must hold exactly the values shown.
    if (le16(header + 0x1C) != 0xFFFE || !((major == 3 && shift == 9) || (major == 4 && shift == 12))
        || le16(header + 0x20) != 6)
        return Status::Damaged;
    m_version3 = major == 3;
    m_sectorSize = 1u << shift;
    // The cutoff is read from the header but only 4096 is accepted, and readRootStream compares
    // stream sizes against it.
    m_miniCutoff = le32(header + 0x38);
    if (m_miniCutoff != 4096)
        return Status::Damaged;
    // Order matters. The directory is read through the FAT, so the FAT is loaded and checked for
    // loops first; the mini parts come later because the root entry gives the mini stream's start
    // and size.
    if (!loadFat(header) || anyLoop(m_fat) || !loadDirectory(le32(header + 0x30)))
        return Status::Damaged;
    // loadDirectory fails on an empty chain and every sector holds at least four entries, so
    // front() exists; entry 0 must be the root.
    const Entry &root = m_entries.front();
    if (root.type != 5)
        return Status::Damaged;
    if (!loadMini(le32(header + 0x3C), le32(header + 0x40)) || anyLoop(m_miniFat))
        return Status::Damaged;
    // The root entry's stream is the mini stream, kept whole in memory for readMini to copy from;
    // when the root's size is 0 it stays empty and any mini read that needs a sector fails its
    // bounds check.
    if (root.size > 0 && (root.size > m_fileSize || !readBig(root.start, root.size, &m_miniStream)))
        return Status::Damaged;
    if (!collectRootChildren())
        return Status::Damaged;
    return Status::Ok;
}

bool CompoundFile::loadFat(const uint8_t *header)
{
    const uint32_t fatSectors = le32(header + 0x2C);
    // The count includes the header's sector; it bounds both the number of FAT sectors and the
    // DIFAT sector ids.
    const uint64_t sectorsInFile = m_fileSize / m_sectorSize; // the header's sector counted
    if (fatSectors == 0 || fatSectors > sectorsInFile)
        return false;
    std::vector<uint32_t> fatIds;
    // The header's slots are read only as far as the FAT sector count needs.
    for (uint32_t i = 0; i < headerDifatEntries && fatIds.size() < fatSectors; ++i)
        fatIds.push_back(le32(header + 0x4C + 4 * i));
    // Further FAT sector ids in the chain of DIFAT sectors, each ending in the next one's id.
    const uint32_t perSector = m_sectorSize / 4 - 1;
    std::vector<uint8_t> sector(m_sectorSize);
    uint32_t difat = le32(header + 0x44);
    uint32_t difatSeen = 0;
    // difatCount bounds the walk, so a DIFAT chain that loops runs past the count and fails.
    // Example with 512-byte sectors: 300 FAT sectors take 109 ids from the header, 127 from the
    // first DIFAT sector and 64 from the second.
    const uint32_t difatCount = le32(header + 0x48);
    while (fatIds.size() < fatSectors) {
        if (difat >= sectorsInFile || ++difatSeen > difatCount)
            return false; // off the file, or more than the header counts: a loop
        if (!readAt((uint64_t(difat) + 1) * m_sectorSize, sector.data(), m_sectorSize))
            return false;
        for (uint32_t i = 0; i < perSector && fatIds.size() < fatSectors; ++i)
            fatIds.push_back(le32(sector.data() + 4 * i));
        difat = le32(sector.data() + 4 * perSector);
    }
    m_fat.clear();
    // Each FAT sector holds sectorSize / 4 links (128 at 512 bytes), and a link's index in the
    // table is its sector id.
    m_fat.reserve(std::size_t(fatSectors) * (m_sectorSize / 4));
    for (uint32_t id : fatIds) {
        // FAT sector ids are not range-checked here; readAt fails on one that lies past the file's
        // end.
        if (!readAt((uint64_t(id) + 1) * m_sectorSize, sector.data(), m_sectorSize))
            return false;
        for (uint32_t i = 0; i < m_sectorSize / 4; ++i)
            m_fat.push_back(le32(sector.data() + 4 * i));
    }
    return true;
}

bool CompoundFile::chain(const std::vector<uint32_t> &table, uint32_t start, std::vector<uint32_t> *sectors) const
{
    // The list is rebuilt on every call; a start of endOfChain gives an empty chain and returns
    // true.
    sectors->clear();
    std::vector<bool> seen(table.size(), false);
    for (uint32_t id = start; id != endOfChain; id = table[id]) {
        // Free marks and other special ids are at or past the table's size, so they fail here just
        // like an id off the table.
        if (id >= table.size() || seen[id])
            return false;
        seen[id] = true;
        sectors->push_back(id);
    }
    return true;
}

bool CompoundFile::readBig(uint32_t start, uint64_t size, std::vector<uint8_t> *out) const
{
    std::vector<uint32_t> sectors;
    // The chain must cover size; sectors beyond what size needs are allowed and are never read.
    if (size > m_fileSize || !chain(m_fat, start, &sectors) || uint64_t(sectors.size()) * m_sectorSize < size)
        return false;
    out->assign(std::size_t(size), 0);
    std::size_t done = 0;
    std::size_t i = 0;
    while (done < size) {
        // Runs of neighbouring sectors in one read.
        std::size_t run = 1;
        // Example: sectors 5, 6, 7, 10, 512-byte sectors and size 1300 give one run of 5 to 7,
        // read as 1300 bytes. The run stops growing once it covers what is left, so sector 10 is
        // not read.
        while (i + run < sectors.size() && sectors[i + run] == sectors[i] + run && done + run * m_sectorSize < size)
            ++run;
        const std::size_t bytes = std::min<uint64_t>(uint64_t(run) * m_sectorSize, size - done);
        if (!readAt((uint64_t(sectors[i]) + 1) * m_sectorSize, out->data() + done, bytes))
            return false;
        done += bytes;
        i += run;
    }
    return true;
}

bool CompoundFile::readMini(uint32_t start, uint64_t size, std::vector<uint8_t> *out) const
{
    std::vector<uint32_t> sectors;
    // Mini sector ids are offsets of 64 bytes each into m_miniStream, not into the file, so open
    // must have read the mini stream before this is used.
    if (!chain(m_miniFat, start, &sectors) || uint64_t(sectors.size()) * m_miniSectorSize < size)
        return false;
    out->assign(std::size_t(size), 0);
    for (std::size_t i = 0, done = 0; done < size; ++i) {
        const uint64_t offset = uint64_t(sectors[i]) * m_miniSectorSize;
        const std::size_t bytes = std::min<uint64_t>(m_miniSectorSize, size - done);
        // A mini sector past the end of the mini stream fails instead of reading beyond it.
        if (offset + bytes > m_miniStream.size())
            return false;
        std::memcpy(out->data() + done, m_miniStream.data() + offset, bytes);
        done += bytes;
    }
    return true;
}

bool CompoundFile::loadDirectory(uint32_t start)
{
    std::vector<uint32_t> sectors;
    if (!chain(m_fat, start, &sectors) || sectors.empty())
        return false;
    std::vector<uint8_t> sector(m_sectorSize);
    m_entries.clear();
    // Entries get their ids by their place in chain order; the left, right and child links refer
    // to those ids.
    for (uint32_t id : sectors) {
        if (!readAt((uint64_t(id) + 1) * m_sectorSize, sector.data(), m_sectorSize))
            return false;
        for (std::size_t at = 0; at + directoryEntryBytes <= m_sectorSize; at += directoryEntryBytes) {
            const uint8_t *e = sector.data() + at;
            Entry entry;
            const uint16_t nameBytes = le16(e + 0x40);
            // nameBytes counts the closing NUL. At most 31 characters are kept, and a count of 0
            // or 2 gives an empty name.
            for (uint16_t i = 0; i + 2 < nameBytes && i < 62; i += 2) // without its closing NUL
                entry.name.push_back(char16_t(le16(e + i)));
            entry.type = e[0x42];
            entry.left = le32(e + 0x44);
            entry.right = le32(e + 0x48);
            entry.child = le32(e + 0x4C);
            entry.start = le32(e + 0x74);
            // A version 3 file may hold anything in the size's high half.
            entry.size = m_version3 ? le32(e + 0x78) : le64(e + 0x78);
            m_entries.push_back(std::move(entry));
        }
    }
    return true;
}

bool CompoundFile::loadMini(uint32_t miniFatStart, uint32_t miniFatSectors)
{
    m_miniFat.clear();
    // With no mini table, m_miniFat stays empty: a mini read of an empty stream still succeeds,
    // while one that needs any sector fails in chain.
    if (miniFatSectors == 0 || miniFatStart == endOfChain)
        return true;
    std::vector<uint8_t> bytes;
    // Whole sectors are read, so the table may end in unused links past the last mini sector.
    if (uint64_t(miniFatSectors) * m_sectorSize > m_fileSize
        || !readBig(miniFatStart, uint64_t(miniFatSectors) * m_sectorSize, &bytes))
        return false;
    m_miniFat.reserve(bytes.size() / 4);
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
        m_miniFat.push_back(le32(bytes.data() + i));
    return true;
}

bool CompoundFile::collectRootChildren()
{
    m_rootChildren.clear();
    std::vector<bool> seen(m_entries.size(), false);
    // The walk follows only left and right from the root's child. It reaches the root's direct
    // children, storages included, and never their own children.
    std::vector<uint32_t> stack{m_entries.front().child};
    while (!stack.empty()) {
        const uint32_t id = stack.back();
        stack.pop_back();
        // noStream marks a missing branch and is skipped rather than refused.
        if (id == noStream)
            continue;
        if (id == 0 || id >= m_entries.size() || seen[id])
            return false; // points off the directory, or back into the tree
        seen[id] = true;
        m_rootChildren.push_back(id);
        stack.push_back(m_entries[id].left);
        stack.push_back(m_entries[id].right);
    }
    return true;
}

const CompoundFile::Entry *CompoundFile::rootChild(const char *name) const
{
    // The first stream with the name in walk order wins; a storage with the same name is passed
    // over.
    for (uint32_t id : m_rootChildren) {
        const Entry &e = m_entries[id];
        if (e.type == 2 && sameName(e.name, name))
            return &e;
    }
    return nullptr;
}

bool CompoundFile::hasRootStream(const char *name) const
{
    return rootChild(name) != nullptr;
}

CompoundFile::Status CompoundFile::readRootStream(const char *name, std::vector<uint8_t> *out, bool *found) const
{
    const Entry *e = rootChild(name);
    *found = e != nullptr;
    // out is emptied even when no stream is found, so a caller trying several names never gets
    // stale bytes.
    out->clear();
    if (!e)
        return Status::Ok;
    // Sizes under the cutoff are read from the mini stream and the rest from file sectors, so a
    // stream of exactly 4096 bytes goes through the big table.
    const bool ok = e->size < m_miniCutoff ? readMini(e->start, e->size, out) : readBig(e->start, e->size, out);
    return ok ? Status::Ok : Status::Damaged;
}

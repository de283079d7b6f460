#pragma once

// A compound file (the container of .xls workbooks and of password-protected
// .xlsx packages) read from its sectors as its own tables describe them: the
// allocation table, its mini table and the directory. Every chain is followed
// to its end; a chain that comes back to a sector it passed, leaves the table
// or ends before its stream does makes the file damaged, never a stream read
// in part.

#include <cstdint>
#include <string>
#include <vector>

class CompoundFile
{
public:
    enum class Status { Ok, Damaged, Unopenable };

    CompoundFile() = default;
    ~CompoundFile();
    CompoundFile(const CompoundFile &) = delete;
    CompoundFile &operator=(const CompoundFile &) = delete;

    // Reads the header, the allocation tables and the directory.
    Status open(const char *path);

    // Whether a stream of this name (ASCII, compared without case, as the
    // container compares names) lies directly in the root storage.
    bool hasRootStream(const char *name) const;
    // The whole stream of that name in the root storage (*found false, Ok,
    // when there is none); Damaged when its chain is.
    Status readRootStream(const char *name, std::vector<uint8_t> *out, bool *found) const;

private:
    struct Entry {
        std::u16string name;
        uint8_t type = 0; // 1 storage, 2 stream, 5 root
        uint32_t left = 0, right = 0, child = 0;
        uint32_t start = 0;
        uint64_t size = 0;
    };

    bool readAt(uint64_t offset, void *buffer, std::size_t size) const;
    // The sectors of a chain in the big (or mini) table from start, to its end.
    bool chain(const std::vector<uint32_t> &table, uint32_t start, std::vector<uint32_t> *sectors) const;
    bool readBig(uint32_t start, uint64_t size, std::vector<uint8_t> *out) const;
    bool readMini(uint32_t start, uint64_t size, std::vector<uint8_t> *out) const;
    bool loadFat(const uint8_t *header);
    bool loadDirectory(uint32_t start);
    bool loadMini(uint32_t miniFatStart, uint32_t miniFatSectors);
    // The entries of the root storage (its children's tree walked without recursion).
    bool collectRootChildren();
    const Entry *rootChild(const char *name) const;

    int m_fd = -1;
    uint64_t m_fileSize = 0;
    uint32_t m_sectorSize = 512;
    uint32_t m_miniSectorSize = 64;
    uint32_t m_miniCutoff = 4096;
    bool m_version3 = true;
    std::vector<uint32_t> m_fat;
    std::vector<uint32_t> m_miniFat;
    std::vector<uint8_t> m_miniStream;
    std::vector<Entry> m_entries;
    std::vector<uint32_t> m_rootChildren;
};

#include "core/sheets/zipreader.h"

#include <QFile>

#include <minizip/unzip.h>

#include <algorithm>
#include <limits>

ZipReader::ZipReader(const QString &path) : m_zip(unzOpen64(QFile::encodeName(path).constData())) {}

ZipReader::~ZipReader()
{
    if (!m_zip)
        return;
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
    m_failed = rc != UNZ_OK && rc != UNZ_END_OF_LIST_OF_FILE;
    return rc == UNZ_OK;
}

bool ZipReader::locate(const QString &name, Qt::CaseSensitivity cs)
{
    if (!m_zip)
        return false;
    if (!m_indexed)
        index();
    const QByteArray key = name.toUtf8();
    const auto it = m_folded.constFind(key.toLower());
    if (it == m_folded.cend())
        return false;
    unz64_file_pos pos{it->first, it->second};
    if (unzGoToFilePos64(m_zip, &pos) != UNZ_OK)
        return false;
    if (cs == Qt::CaseInsensitive || this->name().toUtf8() == key)
        return true;
    // Names that differ only in case: the walk from the start decides.
    return unzLocateFile(m_zip, key.constData(), 1) == UNZ_OK;
}

qsizetype ZipReader::entryCount()
{
    if (m_zip && !m_indexed)
        index();
    return m_folded.size();
}

bool ZipReader::contains(const QString &name)
{
    if (m_zip && !m_indexed)
        index();
    return m_folded.contains(name.toUtf8().toLower());
}

void ZipReader::index()
{
    Q_ASSERT(!m_entryOpen); // the walk moves the cursor off the open entry

    m_indexed = true;
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(m_zip, &global) != UNZ_OK || global.number_entry == 0)
        return;
    for (int rc = unzGoToFirstFile(m_zip); rc == UNZ_OK; rc = unzGoToNextFile(m_zip)) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return;
        QByteArray entry(qsizetype(info.size_filename), '\0');
        unz64_file_pos pos{};
        if (unzGetCurrentFileInfo64(m_zip, &info, entry.data(), uLong(entry.size()), nullptr, 0, nullptr, 0) != UNZ_OK
            || unzGetFilePos64(m_zip, &pos) != UNZ_OK)
            return;
        // The first entry of a name is the one found, as a walk from the start finds it.
        const QByteArray folded = entry.toLower();
        if (!m_folded.contains(folded))
            m_folded.insert(folded, {pos.pos_in_zip_directory, pos.num_of_file});
    }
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
    return info.uncompressed_size > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                               : qint64(info.uncompressed_size);
}

bool ZipReader::openEntry()
{
    if (!m_zip || m_entryOpen)
        return false;
    m_entryOpen = unzOpenCurrentFile(m_zip) == UNZ_OK;
    m_entryStart = m_entryOpen ? unzGetCurrentFileZStreamPos64(m_zip) : 0;
    return m_entryOpen;
}

qint64 ZipReader::read(char *data, qint64 maxSize)
{
    if (!m_entryOpen || maxSize < 0)
        return -1;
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
    m_entryOpen = false;
    // minizip checks the checksum only once every declared byte has come; an
    // entry whose data ends early would otherwise pass unchecked.
    const bool whole = unzeof(m_zip) == 1;
    return unzCloseCurrentFile(m_zip) == UNZ_OK && whole;
}

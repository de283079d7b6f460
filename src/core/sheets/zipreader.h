#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <utility>

// Reads the entries of a zip package (an .xlsx workbook) through the system's
// minizip, the library libxlsxwriter writes workbooks with and the embedded
// browser loads anyway: the process holds one zip implementation, so no zip
// function of one library can be bound to another's calls.
//
// A cursor over the entries: one entry is current (first(), next(), locate()),
// and the current entry is read with openEntry(), read() and closeEntry().
class ZipReader
{
public:
    explicit ZipReader(const QString &path);
    ~ZipReader();
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;

    // Whether the file could be opened as a zip package (its central directory read).
    bool isOpen() const { return m_zip != nullptr; }

    // Make the first (next) entry current; false when there is none (no more)
    // or the directory is damaged (then failed() says so).
    bool first();
    bool next();
    // Make the entry of that name current; false when there is none. The
    // directory is walked once, at the first call, so finding a part costs the
    // same in a package of thousands.
    bool locate(const QString &name, Qt::CaseSensitivity cs = Qt::CaseSensitive);
    // How many entries of distinct names (in any case) the package holds, and
    // whether one of that name is among them. Neither moves the cursor, but
    // the first of them or of locate() walks the directory: call one before
    // an entry is opened.
    qsizetype entryCount();
    bool contains(const QString &name);
    // Whether walking the entries stopped on damage rather than at their end.
    bool failed() const { return m_failed; }

    // The current entry's name and the size it says it inflates to (-1 when
    // its header cannot be read). That size is only a claim until the entry
    // has been read and closed.
    QString name() const;
    qint64 declaredSize() const;

    bool openEntry();
    // Inflates up to maxSize more bytes of the open entry: how many came, 0 at
    // its end, -1 on damage.
    qint64 read(char *data, qint64 maxSize);
    // How many compressed bytes of the open entry were taken so far (read
    // ahead in blocks of some kilobytes, so a little more than inflated yet).
    qint64 compressedRead() const;
    // Ends reading the open entry: true only when it was read to the size it
    // declares and what came matches its checksum.
    bool closeEntry();

private:
    // Where each entry's header sits in the directory, by its name with ASCII
    // letters in lower case (as minizip compares them without case).
    using Position = std::pair<quint64, quint64>;
    void index();

    void *m_zip = nullptr; // minizip's unzFile
    bool m_indexed = false;
    QHash<QByteArray, Position> m_folded;
    bool m_entryOpen = false;
    quint64 m_entryStart = 0;
    bool m_failed = false;
};

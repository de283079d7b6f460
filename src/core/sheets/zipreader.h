#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <functional>
#include <vector>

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
    // Called now and then while the directory is walked (a package may name
    // a million entries), so that a window stays drawn.
    void setTick(std::function<void()> tick) { m_tick = std::move(tick); }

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
    // Where an entry's header sits in the directory and its number there.
    struct Position {
        quint64 inDirectory = 0;
        quint64 number = 0;
    };
    void index();
    // The walk in large reads of the directory; false when it cannot be read
    // so (then minizip walks it).
    bool indexDirectly(quint64 entries);
    void add(QByteArrayView name, const Position &position);
    const Position *find(const QString &name) const;

    void *m_zip = nullptr; // minizip's unzFile
    QString m_path;
    std::function<void()> m_tick;
    bool m_indexed = false;
    // The names with ASCII letters in lower case (as minizip compares them
    // without case), one after the other, and where each entry of a name
    // first found sits.
    QByteArray m_names;
    std::vector<std::pair<qsizetype, qsizetype>> m_spans; // of m_names, by entry
    std::vector<Position> m_positions;                    // by entry
    QHash<QByteArrayView, quint32> m_folded;              // views of m_names
    bool m_entryOpen = false;
    quint64 m_entryStart = 0;
    bool m_failed = false;
};

#pragma once

#include "core/sheets/readticker.h"
#include "core/sheets/spreadsheetreader.h"
#include "core/text/outsidexml.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QIODevice>
#include <QXmlStreamReader>

#include <functional>
#include <memory>

class ZipReader;

// What the tables of one workbook may keep in memory together (sheet names
// and parts, shared strings, styles), taken as they are read.
class XlsxBudget
{
public:
    explicit XlsxBudget(qint64 bytes) : m_left(bytes) {}
    // False once more was taken than there was.
    bool take(qint64 bytes)
    {
        m_left -= bytes;
        return m_left >= 0;
    }
    // What a text costs held in a list: its place in the list, the header of
    // its block and its UTF-16.
    static qint64 cost(const QString &text) { return qint64(sizeof(QString)) + 32 + 2 * qint64(text.size()); }

private:
    qint64 m_left;
};

// One part of the package as it inflates: never more than its bound, whatever
// its header claims; while the ratio is watched (a sheet before its rows
// begin), a part that has inflated to more than that many times the
// compressed bytes it took is damaged.
class XlsxPart
{
public:
    using Failure = SpreadsheetReader::Failure;

    XlsxPart(ZipReader &zip, ReadTicker &ticker) : m_zip(zip), m_ticker(ticker) {}
    ~XlsxPart();
    XlsxPart(const XlsxPart &) = delete;
    XlsxPart &operator=(const XlsxPart &) = delete;

    // Finds the part (by name, in any case) and starts inflating it: Corrupt
    // when it is missing or cannot be read, TooLarge when it says it is
    // larger than bound.
    Failure open(const QString &name, qint64 bound);
    void watchRatio(int ratio) { m_ratio = ratio; }

    // Up to want more bytes: how many came, 0 at the end, -1 when the part is
    // damaged or passed its bound (failure() says which); every call after
    // that gives -1 too.
    qint64 read(char *data, qint64 want);
    // The same onto the end of buffer.
    qint64 readInto(QByteArray &buffer, qint64 want);
    // Inflates what is left without keeping it and closes the part: None only
    // when it came whole, within its bound and matching its checksum.
    Failure finish();
    Failure failure() const { return m_failure; }
    // Ends the reading with failure (unless it failed already): every read
    // after gives -1, finish() says it.
    void refuse(Failure failure);
    qint64 inflated() const { return m_inflated; }

private:
    ZipReader &m_zip;
    ReadTicker &m_ticker;
    qint64 m_bound = 0;
    qint64 m_inflated = 0;
    int m_ratio = 0;
    Failure m_failure = Failure::None;
    bool m_open = false;
};

// A part as one stream for the XML reader: bytes already read, then the rest
// as it inflates. The XML reader holds a token (a text, a tag, a comment, a
// CDATA section, a document type) whole however long it is: one of more than
// maxRun bytes is no cell's text (a cell holds at most 32,767 characters) nor
// any markup a workbook needs, and the part is refused as too large before the
// reader holds it.
class XlsxPartDevice : public QIODevice
{
public:
    static constexpr qint64 maxRun = qint64(16) << 20;

    XlsxPartDevice(QByteArray start, XlsxPart &part);
    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_ended; }
    qint64 bytesAvailable() const override { return m_ended ? 0 : (1 << 16) + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // Follows the bytes handed on through the tokens they make: false once
    // one has grown past maxRun.
    bool follow(const char *data, qint64 n);

    QByteArray m_start;
    qsizetype m_offset = 0;
    bool m_ended = false;
    XlsxPart &m_part;
    // Where the bytes handed on stand: in a text, just after a '<', in a tag,
    // after "<!", in a comment, a CDATA section, a processing instruction or
    // a document type.
    enum class In { Text, Open, Tag, Bang, Comment, CData, Pi, Doctype } m_in = In::Text;
    qint64 m_run = 0;  // bytes of the token being read
    char m_quote = 0;  // of a value in a tag or document type
    int m_marks = 0;   // '-' or ']' in a row (a comment's or section's end), or a '?' before
    int m_depth = 0;   // open '[' of a document type
};

// A part read by the XML reader as it inflates, through OutsideXml (no
// document type, bounded nesting).
class XlsxXmlPart
{
public:
    using Failure = SpreadsheetReader::Failure;

    XlsxXmlPart(ZipReader &zip, ReadTicker &ticker) : m_part(zip, ticker) {}
    // As XlsxPart::open(); then xml() reads the part.
    Failure open(const QString &name, qint64 bound);
    OutsideXml &xml() { return m_xml; }
    QXmlStreamReader &reader() { return m_reader; }
    // What the reading came to: the part's own failure (past its bound,
    // damaged data) before the reader's.
    Failure outcome() const;
    // Reads what is left and closes the part, as XlsxPart::finish().
    Failure finish() { return m_part.finish(); }

private:
    XlsxPart m_part;
    std::unique_ptr<XlsxPartDevice> m_device;
    QXmlStreamReader m_reader;
    OutsideXml m_xml{m_reader};
};

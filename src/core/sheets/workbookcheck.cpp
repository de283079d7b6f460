#include "core/sheets/workbookcheck.h"

#include "core/sheets/zipreader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace {

// Reads one zip entry to its end in blocks, counting row elements and keeping
// what the root element is called and how the text ends.
class PartScan
{
public:
    bool run(ZipReader &zip, const std::function<bool()> &stopped)
    {
        if (!zip.openEntry())
            return false;
        // The carry holds the last bytes of a block, where a row tag may start
        // without its next character having come yet.
        QByteArray buffer(qsizetype(carry + block), Qt::Uninitialized);
        qsizetype kept = 0;
        for (;;) {
            if (stopped && stopped()) {
                zip.closeEntry();
                return false;
            }
            const qint64 n = zip.read(buffer.data() + kept, block);
            if (n < 0) {
                zip.closeEntry();
                return false;
            }
            if (n == 0)
                break;
            const QByteArrayView data(buffer.constData(), kept + qsizetype(n));
            if (m_root.isNull())
                m_root = rootName(data);
            countRows(data);
            keepTail(data.sliced(kept));
            kept = std::min<qsizetype>(carry, data.size());
            std::memmove(buffer.data(), data.data() + data.size() - kept, size_t(kept));
        }
        return zip.closeEntry();
    }

    qint64 rows() const { return m_rows; }

    // Whether the text, once trailing white space is left aside, ends with the
    // closing tag of the element it began with.
    bool closed() const
    {
        if (m_root.isEmpty())
            return false;
        const QByteArray end = "</" + m_root + '>';
        return QByteArrayView(m_tail).trimmed().endsWith(end);
    }

private:
    static constexpr qsizetype block = 256 * 1024;
    static constexpr qsizetype carry = 4; // "<row" less one character, and one more
    static constexpr qsizetype tailSize = 256;

    // The name of the first element, past the declaration and any comment or
    // processing instruction; empty when there is none in the first block.
    static QByteArray rootName(QByteArrayView data)
    {
        qsizetype at = 0;
        for (;;) {
            at = data.indexOf('<', at);
            if (at < 0 || at + 1 >= data.size())
                return QByteArray("");
            const char next = data.at(at + 1);
            if (next != '?' && next != '!')
                break;
            at = data.indexOf('>', at);
            if (at < 0)
                return QByteArray("");
        }
        qsizetype end = at + 1;
        while (end < data.size() && !QChar::isSpace(uchar(data.at(end))) && data.at(end) != '>' && data.at(end) != '/')
            ++end;
        return data.sliced(at + 1, end - at - 1).toByteArray();
    }

    // A row element starts "<row " or "<row>"; its tag is only counted once the
    // character after it has been read, so no tag is counted twice or missed
    // across a block's edge.
    void countRows(QByteArrayView data)
    {
        const qsizetype limit = data.size() - 4;
        for (qsizetype at = data.indexOf("<row"); at >= 0 && at < limit; at = data.indexOf("<row", at + 4)) {
            const char next = data.at(at + 4);
            if (next == ' ' || next == '>')
                ++m_rows;
        }
    }

    void keepTail(QByteArrayView fresh)
    {
        if (fresh.size() >= tailSize) {
            m_tail = fresh.last(tailSize).toByteArray();
            return;
        }
        m_tail.append(fresh.data(), fresh.size());
        if (m_tail.size() > tailSize)
            m_tail = m_tail.right(tailSize);
    }

    QByteArray m_root;
    QByteArray m_tail;
    qint64 m_rows = 0;
};

} // namespace

namespace SpreadsheetExport {

bool isWhole(const QString &path, const std::vector<qint64> &rowsPerSheet, const std::function<bool()> &stopped)
{
    ZipReader zip(path);
    if (!zip.isOpen())
        return false;
    static const QRegularExpression sheetPart(QStringLiteral("^xl/worksheets/sheet([1-9][0-9]*)\\.xml$"));
    std::vector<bool> seen(rowsPerSheet.size(), false);
    for (bool more = zip.first(); more; more = zip.next()) {
        const QString name = zip.name();
        PartScan scan;
        if (!scan.run(zip, stopped))
            return false;
        if ((name.endsWith(u".xml") || name.endsWith(u".rels")) && !scan.closed())
            return false;
        const QRegularExpressionMatch sheet = sheetPart.match(name);
        if (!sheet.hasMatch())
            continue;
        const std::size_t index = sheet.captured(1).toULongLong() - 1;
        if (index >= seen.size() || seen[index] || scan.rows() != rowsPerSheet[index])
            return false;
        seen[index] = true;
    }
    if (zip.failed())
        return false;
    return std::all_of(seen.begin(), seen.end(), [](bool s) { return s; });
}

} // namespace SpreadsheetExport

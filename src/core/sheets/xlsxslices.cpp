#include "core/sheets/xlsxslices.h"

#include "core/sheets/tablebuilder.h"
#include "core/sheets/xlsxpart.h"
#include "core/sheets/xlsxscanner.h"
#include "core/text/outsidexml.h"

#include <QIODevice>
#include <QThread>
#include <QXmlStreamReader>

#include <cstring>
#include <deque>
#include <future>
#include <system_error>

namespace XlsxSlices {

namespace {

using Failure = SpreadsheetReader::Failure;
using XlsxCells::ParseResult;
using XlsxCells::parseSheetXml;
using XlsxScanner::BodyFinder;
using XlsxScanner::SheetLayout;
using XlsxScanner::lastRowStart;
using XlsxScanner::scannable;
using XlsxScanner::scanSlice;

// Serves pieces of memory one after the other without copying them, so that a
// reader takes them in small blocks instead of decoding them all at once.
class PiecesDevice : public QIODevice
{
public:
    explicit PiecesDevice(std::vector<QByteArrayView> pieces) : m_pieces(std::move(pieces))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override
    {
        qint64 n = 0;
        for (const QByteArrayView &p : m_pieces)
            n += p.size();
        return n;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 done = 0;
        while (done < maxSize && m_piece < m_pieces.size()) {
            const QByteArrayView piece = m_pieces[m_piece];
            const qint64 n = std::min<qint64>(maxSize - done, piece.size() - m_offset);
            std::memcpy(data + done, piece.data() + m_offset, std::size_t(n));
            done += n;
            m_offset += n;
            if (m_offset >= piece.size()) {
                ++m_piece;
                m_offset = 0;
            }
        }
        return done > 0 || m_piece < m_pieces.size() ? done : -1;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::vector<QByteArrayView> m_pieces;
    std::size_t m_piece = 0;
    qint64 m_offset = 0;
};

// One slice of a sheet's body on its way through a worker.
struct SliceJob {
    QByteArray bytes;
    int firstLine = -1; // set when the slice is read in the stream instead
    std::future<ParseResult> result;
    std::unique_ptr<TableBuilder> cells = std::make_unique<TableBuilder>();
};

} // namespace

Failure streamSheet(ZipReader &zip, ReadTicker &ticker, const QString &partName, qint64 bound,
                    const XlsxCells::SheetContext &ctx, const SpreadsheetReader::Options &options,
                    const Target &target, int *slices, QByteArray *headOut)
{
    *slices = 0;
    XlsxPart part(zip, ticker);
    if (const Failure failure = part.open(partName, bound); failure != Failure::None)
        return failure;
    // Until its rows begin, a sheet that inflates too far for what it took is broken.
    part.watchRatio(maxHeadRatio);
    const auto pullInto = [&part](QByteArray &buffer, qint64 want) { return part.readInto(buffer, want); };
    const auto ended = [&part]() { return part.finish(); };

    const int threads = options.workers > 0 ? options.workers : std::max(1, QThread::idealThreadCount());
    const qsizetype sliceBytes = std::max<qsizetype>(1024, options.minSliceBytes);
    constexpr qsizetype maxHeadBytes = 64 << 20;

    // The head: everything up to the body of sheetData.
    QByteArray buffer;
    SheetLayout layout;
    BodyFinder finder;
    bool atEnd = false;
    while (!atEnd && !finder.find(buffer, &layout)) {
        if (buffer.size() > maxHeadBytes)
            return Failure::Corrupt;
        const qint64 n = pullInto(buffer, 1 << 16);
        if (n < 0)
            return ended();
        atEnd = n == 0;
    }
    const QByteArray head = layout.bodyStart >= 0 ? buffer.left(layout.bodyStart) : buffer;
    if (headOut)
        *headOut = head;
    // The body may be read by the byte scanner, which takes no head: the
    // reader judges it first.
    if (!XlsxScanner::headReadable(head))
        return part.failure() != Failure::None ? part.failure() : Failure::Corrupt;

    int line = -1; // the line of the last row handed on
    // The rest from start on read in one stream by one parser: rows without
    // numbers, a slice that is no well-formed XML, a single thread.
    const auto readStream = [&](QByteArray start) -> Failure {
        part.watchRatio(0); // its rows have begun, or it came whole
        XlsxPartDevice doc(head + start, part);
        QXmlStreamReader reader(&doc);
        OutsideXml xml(reader);
        int badColumn = -1;
        const ParseResult r = parseSheetXml(xml, ctx, target.cell, false, &line, &badColumn);
        *slices += 1;
        if (r == ParseResult::Stopped)
            return Failure::None;
        if (r != ParseResult::Ok && target.damagedIn)
            target.damagedIn(line);
        if (part.failure() != Failure::None)
            return part.failure();
        if (r == ParseResult::NotANumber) {
            if (target.notANumber)
                target.notANumber({line, badColumn});
            return Failure::NotANumber;
        }
        if (r != ParseResult::Ok)
            return Failure::Corrupt;
        // Whatever follows the sheet data is not read: the entry ends here.
        return ended();
    };
    if (layout.bodyStart < 0)
        return readStream(QByteArray());

    buffer.remove(0, layout.bodyStart);
    std::deque<SliceJob> jobs;
    const bool fast = layout.rowTag == "<row" && scannable(head);
    const auto parseSlice = [&ctx, &head, &layout, fast](QByteArray bytes, TableBuilder *cells, bool last) {
        const auto setCell = [cells](int l, int c, QString text) {
            cells->setCell(l, c, std::move(text));
            return true;
        };
        cells->reserve(bytes.size() / 48); // about the size of the smallest cell markup
        if (fast) {
            const ParseResult r = scanSlice(bytes, ctx, cells);
            if (r != ParseResult::XmlError)
                return r;
            *cells = TableBuilder(); // what the XML reader makes of it
        }
        PiecesDevice doc({QByteArrayView(head), QByteArrayView(bytes),
                          last ? QByteArrayView() : QByteArrayView(layout.closeTag)});
        QXmlStreamReader reader(&doc);
        OutsideXml xml(reader);
        int sliceLine = -1;
        return parseSheetXml(xml, ctx, setCell, true, &sliceLine);
    };
    // Hands on the oldest slice; once one cannot be read alone, the rest of
    // the sheet (that slice, those behind it and what is still to inflate) is
    // read in one stream. A damaged slice is read so too: its rows before the
    // damage are handed on, and the damage ends the stream where it lies.
    const auto takeOldest = [&](bool *finished) -> Failure {
        SliceJob job = std::move(jobs.front());
        jobs.pop_front();
        const ParseResult r = job.result.get();
        if (r == ParseResult::Ok) {
            *slices += 1;
            line = std::max(line, job.cells->lastLine());
            if (!target.slice(*job.cells)) {
                *finished = true;
                return Failure::None;
            }
            return Failure::None;
        }
        QByteArray rest = std::move(job.bytes);
        for (SliceJob &later : jobs) {
            later.result.wait();
            rest += later.bytes;
        }
        jobs.clear();
        rest += buffer;
        buffer.clear();
        *finished = true;
        return readStream(std::move(rest));
    };

    bool finished = false;
    qsizetype searched = 0; // the bytes of buffer before this hold no row start
    while (!finished) {
        while (!atEnd && buffer.size() < sliceBytes) {
            const qint64 n = pullInto(buffer, sliceBytes);
            if (n < 0)
                break;
            atEnd = n == 0;
        }
        if (part.failure() != Failure::None)
            break;
        const qsizetype cut = atEnd ? buffer.size() : lastRowStart(buffer, layout.rowTag, searched);
        if (cut < 0) {
            searched = std::max<qsizetype>(0, buffer.size() - layout.rowTag.size() - 1);
            if (buffer.size() > maxHeadBytes) // one row this long is no sheet
                return Failure::Corrupt;
            const qint64 n = pullInto(buffer, sliceBytes);
            if (n < 0)
                break;
            atEnd = n == 0;
            continue;
        }
        if (cut > 0) {
            part.watchRatio(0); // the rows have begun
            searched = 0;
            SliceJob job;
            job.bytes = buffer.left(cut);
            buffer.remove(0, cut);
            // One thread: each slice is read when it is taken.
            const std::launch how = threads < 2 || target.firstLook ? std::launch::deferred : std::launch::async;
            try {
                job.result = std::async(how, parseSlice, job.bytes, job.cells.get(), atEnd);
            } catch (const std::system_error &) { // no thread to be had: read it when it is taken
                job.result = std::async(std::launch::deferred, parseSlice, job.bytes, job.cells.get(), atEnd);
            }
            jobs.push_back(std::move(job));
        }
        const size_t ahead = target.firstLook ? 0 : size_t(threads);
        while (!finished && !jobs.empty() && (jobs.size() > ahead || (atEnd && buffer.isEmpty()))) {
            const Failure f = takeOldest(&finished);
            if (f != Failure::None) {
                for (SliceJob &j : jobs)
                    j.result.wait();
                return f;
            }
        }
        if (atEnd && buffer.isEmpty() && jobs.empty())
            break;
    }
    for (SliceJob &j : jobs)
        j.result.wait();
    if (finished && part.failure() == Failure::None)
        return Failure::None; // stopped, or read to its end in one stream
    return ended();
}

} // namespace XlsxSlices

/*
 * Reads and writes the parts of a zip package directly through minizip and zlib. `read` pulls one
 * entry through ZipReader in 64 KiB blocks. `write` creates a fresh archive: it writes the
 * repeated parts first, then every plain part whose name no repeated part takes. `writeRepeated`
 * deflates head, block and tail separately, so the block's compressed bytes can be stored count
 * times, and closes the entry raw with the size and combined CRC of the whole. `declare` patches
 * the headers of an archive already on disk, and `writeWorkbook` assembles the workbook XML and
 * relationships and hands them to `write`.
 */
#include "xlsxparts.h"

#include "core/sheets/zipreader.h"

#include <QFile>
#include <QList>

#include <minizip/zip.h>

namespace XlsxParts {

// An empty array stands for every failure: a missing part, an entry that will not open, a negative
// read, or a close that reports an error. A part that exists but is empty reads the same way.
QByteArray read(const QString &zipPath, const QString &part)
{
    ZipReader zip(zipPath);
    if (!zip.locate(part) || !zip.openEntry())
        return {};
    QByteArray data;
    char block[65536];
    // A read of 0 marks the end of the entry's data, and a negative read is an error.
    for (qint64 n; (n = zip.read(block, sizeof block)) != 0;) {
        if (n < 0)
            return {};
        data.append(block, qsizetype(n));
    }
    return zip.closeEntry() ? data : QByteArray();
}

namespace {

// Raw deflate of one piece, ended by a full flush (or the end of the stream),
// so that its bytes hold no reference to what came before them.
QByteArray deflatePiece(z_stream &stream, const QByteArray &piece, int flush)
{
    QByteArray out;
    // zlib's next_in is not const, so the piece's bytes are cast for it; deflate only reads
    // through it.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.constData()));
    stream.avail_in = uInt(piece.size());
    char buffer[1 << 16];
    // A completely filled buffer may mean deflate has more output pending, so the loop goes on
    // until a call leaves room to spare.
    do {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        deflate(&stream, flush);
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    } while (stream.avail_out == 0);
    return out;
}

// Raw deflate (negative window bits) is used because a zip entry holds deflate data with no zlib
// header. The entry is opened with raw set to 1, so minizip stores these bytes as given and does
// not compress them again.
bool writeRepeated(zipFile zip, const QByteArray &name, const Repeated &part)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // The full flush after head and after block resets the dictionary, so each copy of the block
    // decodes alike whatever precedes it. Only the tail ends the stream with Z_FINISH.
    const QByteArray head = deflatePiece(stream, part.head, Z_FULL_FLUSH);
    const QByteArray block = deflatePiece(stream, part.block, Z_FULL_FLUSH);
    const QByteArray tail = deflatePiece(stream, part.tail, Z_FINISH);
    deflateEnd(&stream);
    const auto crcOf = [](const QByteArray &b) {
        return crc32(0, reinterpret_cast<const Bytef *>(b.constData()), uInt(b.size()));
    };
    // The checksum is that of the inflated whole, combined piece by piece. For example, head "ab",
    // block "c" with count 3 and tail "d" give the CRC of "abcccd".
    uLong crc = crcOf(part.head);
    const uLong blockCrc = crcOf(part.block);
    for (qint64 i = 0; i < part.count; ++i)
        crc = crc32_combine(crc, blockCrc, z_off_t(part.block.size()));
    crc = crc32_combine(crc, crcOf(part.tail), z_off_t(part.tail.size()));
    zip_fileinfo info{};
    // The last argument turns on zip64 only when the inflated size exceeds 0xffffffff, the largest
    // size a plain header can hold.
    if (zipOpenNewFileInZip2_64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_BEST_COMPRESSION, 1, part.size() > 0xffffffffLL ? 1 : 0)
        != ZIP_OK)
        return false;
    bool ok = zipWriteInFileInZip(zip, head.constData(), unsigned(head.size())) == ZIP_OK;
    for (qint64 i = 0; ok && i < part.count; ++i)
        ok = zipWriteInFileInZip(zip, block.constData(), unsigned(block.size())) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, tail.constData(), unsigned(tail.size())) == ZIP_OK;
    // Closing raw declares the inflated size and CRC, which minizip cannot compute from compressed
    // bytes. The close happens even when a write failed, and its result is joined with ok.
    return zipCloseFileInZipRaw64(zip, ZPOS64_T(part.size()), crc) == ZIP_OK && ok;
}

} // namespace

// Repeated parts come first. A plain part with the same name is then skipped, so `parts` may list
// it and `repeated` still wins.
bool write(const QString &zipPath, const QMap<QString, QByteArray> &parts, const QMap<QString, Repeated> &repeated)
{
    // APPEND_STATUS_CREATE makes a new archive at the path instead of adding to one.
    zipFile zip = zipOpen64(QFile::encodeName(zipPath).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (auto it = repeated.cbegin(); ok && it != repeated.cend(); ++it)
        ok = writeRepeated(zip, it.key().toUtf8(), it.value());
    for (auto it = parts.cbegin(); ok && it != parts.cend(); ++it) {
        if (repeated.contains(it.key()))
            continue;
        const QByteArray name = it.key().toUtf8();
        zip_fileinfo info{};
        ok = zipOpenNewFileInZip64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, 0)
                 == ZIP_OK
             && (it.value().isEmpty()
                 || zipWriteInFileInZip(zip, it.value().constData(), unsigned(it.value().size())) == ZIP_OK);
        ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
    }
    // zipClose writes the central directory, so the archive is only complete if this call
    // succeeds.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

namespace {
// Writes little-endian, the byte order of zip headers; 0x12345678 is stored as 78 56 34 12.
void put32(QByteArray &bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}
quint16 get16(const QByteArray &bytes, qsizetype at)
{
    return quint16(uchar(bytes.at(at)) | uchar(bytes.at(at + 1)) << 8);
}
} // namespace

// The whole file is read, patched in memory and written back at offset 0. Its length stays the
// same, so nothing needs truncating. Success needs exactly two matches, one local header and one
// central directory entry. A name found more often, or not at all, returns false.
bool declare(const QString &zipPath, const QString &part, quint32 size, quint32 crc)
{
    QFile file(zipPath);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const QByteArray name = part.toUtf8();
    int found = 0;
    // Local header: name length at 26, name at 30, checksum at 14, size at 22.
    // Central directory entry: name length at 28, name at 46, checksum at 16, size at 24.
    const struct {
        const char *signature;
        int nameLength, nameAt, crcAt, sizeAt;
    } headers[] = {{"PK\x03\x04", 26, 30, 14, 22}, {"PK\x01\x02", 28, 46, 16, 24}};
    for (const auto &h : headers) {
        // Requiring the name offset to lie inside the buffer keeps the name-length read within it.
        // The next search starts past the 4 signature bytes.
        for (qsizetype at = bytes.indexOf(h.signature); at >= 0 && at + h.nameAt <= bytes.size();
             at = bytes.indexOf(h.signature, at + 4)) {
            // A name cut short by the end of the buffer gives a shorter mid() and so never
            // matches.
            if (get16(bytes, at + h.nameLength) != name.size() || bytes.mid(at + h.nameAt, name.size()) != name)
                continue;
            put32(bytes, at + h.crcAt, crc);
            put32(bytes, at + h.sizeAt, size);
            ++found;
        }
    }
    return found == 2 && file.seek(0) && file.write(bytes) == bytes.size();
}

// zlib's crc32 seeded with 0 gives the standard CRC-32 that zip headers store.
quint32 checksum(const QByteArray &data)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

// Sheets are numbered from 1 in list order. Sheet i becomes xl/worksheets/sheet<i>.xml with
// relationship id rId<i>. The optional parts use the ids rIdS and rIdT, which no sheet number can
// produce. A repeated part named, say, xl/worksheets/sheet1.xml replaces that sheet's XML.
bool writeWorkbook(const QString &zipPath, const QList<std::pair<QString, QByteArray>> &sheets,
                   const QByteArray &sharedStrings, const QByteArray &styles, const QByteArray &workbookPr,
                   const QMap<QString, Repeated> &repeated)
{
    const QByteArray ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    QMap<QString, QByteArray> parts;
    parts.insert(QStringLiteral("_rels/.rels"),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
                 "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + rel
                     + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    QByteArray workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rel
                          + "\">" + workbookPr + "<sheets>";
    QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas."
                      "openxmlformats.org/package/2006/relationships\">";
    for (int i = 0; i < sheets.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        workbook += "<sheet name=\"" + sheets.at(i).first.toUtf8() + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet" + n
                + ".xml\"/>";
        parts.insert(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), sheets.at(i).second);
    }
    workbook += "</sheets></workbook>";
    // Shared strings and styles get a relationship and a part only when non-empty.
    if (!sharedStrings.isEmpty()) {
        rels += "<Relationship Id=\"rIdS\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        parts.insert(QStringLiteral("xl/sharedStrings.xml"), sharedStrings);
    }
    if (!styles.isEmpty()) {
        rels += "<Relationship Id=\"rIdT\" Type=\"" + rel + "/styles\" Target=\"/xl/styles.xml\"/>";
        parts.insert(QStringLiteral("xl/styles.xml"), styles);
    }
    rels += "</Relationships>";
    parts.insert(QStringLiteral("xl/workbook.xml"), workbook);
    parts.insert(QStringLiteral("xl/_rels/workbook.xml.rels"), rels);
    return write(zipPath, parts, repeated);
}

} // namespace XlsxParts

#include "xlsxparts.h"

#include "core/sheets/zipreader.h"

#include <QFile>
#include <QList>

#include <minizip/zip.h>

namespace XlsxParts {

QByteArray read(const QString &zipPath, const QString &part)
{
    ZipReader zip(zipPath);
    if (!zip.locate(part) || !zip.openEntry())
        return {};
    QByteArray data;
    char block[65536];
    for (qint64 n; (n = zip.read(block, sizeof block)) != 0;) {
        if (n < 0)
            return {};
        data.append(block, qsizetype(n));
    }
    return zip.closeEntry() ? data : QByteArray();
}

bool write(const QString &zipPath, const QMap<QString, QByteArray> &parts)
{
    zipFile zip = zipOpen64(QFile::encodeName(zipPath).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (auto it = parts.cbegin(); ok && it != parts.cend(); ++it) {
        const QByteArray name = it.key().toUtf8();
        zip_fileinfo info{};
        ok = zipOpenNewFileInZip64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, 0)
                 == ZIP_OK
             && (it.value().isEmpty()
                 || zipWriteInFileInZip(zip, it.value().constData(), unsigned(it.value().size())) == ZIP_OK);
        ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

namespace {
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
        for (qsizetype at = bytes.indexOf(h.signature); at >= 0 && at + h.nameAt <= bytes.size();
             at = bytes.indexOf(h.signature, at + 4)) {
            if (get16(bytes, at + h.nameLength) != name.size() || bytes.mid(at + h.nameAt, name.size()) != name)
                continue;
            put32(bytes, at + h.crcAt, crc);
            put32(bytes, at + h.sizeAt, size);
            ++found;
        }
    }
    return found == 2 && file.seek(0) && file.write(bytes) == bytes.size();
}

quint32 checksum(const QByteArray &data)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

bool writeWorkbook(const QString &zipPath, const QList<std::pair<QString, QByteArray>> &sheets,
                   const QByteArray &sharedStrings, const QByteArray &styles, const QByteArray &workbookPr)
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
    return write(zipPath, parts);
}

} // namespace XlsxParts

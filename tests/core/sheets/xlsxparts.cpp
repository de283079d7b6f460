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

#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Reading and writing the parts of a zip package directly, to look inside an
// exported workbook and to build workbooks that no writer at hand produces.
namespace XlsxParts {
QByteArray read(const QString &zipPath, const QString &part);
bool write(const QString &zipPath, const QMap<QString, QByteArray> &parts);
// Makes both headers of one part say it inflates to `size` bytes with checksum
// `crc` (its data stays as written); false when the part is not found.
bool declare(const QString &zipPath, const QString &part, quint32 size, quint32 crc);
// The CRC-32 checksum of a part's data, as its headers give it.
quint32 checksum(const QByteArray &data);
// A minimal workbook: the given sheets (name -> sheet XML) and optional
// shared strings and styles parts.
bool writeWorkbook(const QString &zipPath, const QList<std::pair<QString, QByteArray>> &sheets,
                   const QByteArray &sharedStrings = {}, const QByteArray &styles = {},
                   const QByteArray &workbookPr = {});
} // namespace XlsxParts

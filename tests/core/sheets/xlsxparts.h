#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// Reading and writing the parts of a zip package directly, to look inside an
// exported workbook and to build workbooks that no writer at hand produces.
namespace XlsxParts {
// A part made of a head, a block repeated count times and a tail: the block
// is deflated once and its compressed bytes repeated, so a part of gigabytes
// is written in a moment.
struct Repeated {
    QByteArray head;
    QByteArray block;
    qint64 count = 0;
    QByteArray tail;
    qint64 size() const { return head.size() + block.size() * count + tail.size(); }
};

QByteArray read(const QString &zipPath, const QString &part);
// Parts in repeated take the place of the parts of the same name.
bool write(const QString &zipPath, const QMap<QString, QByteArray> &parts,
           const QMap<QString, Repeated> &repeated = {});
// Makes both headers of one part say it inflates to `size` bytes with checksum
// `crc` (its data stays as written); false when the part is not found.
bool declare(const QString &zipPath, const QString &part, quint32 size, quint32 crc);
// The CRC-32 checksum of a part's data, as its headers give it.
quint32 checksum(const QByteArray &data);
// A minimal workbook: the given sheets (name -> sheet XML) and optional
// shared strings and styles parts.
// Parts named in repeated (by their names in the package) take the place of
// the ones given.
bool writeWorkbook(const QString &zipPath, const QList<std::pair<QString, QByteArray>> &sheets,
                   const QByteArray &sharedStrings = {}, const QByteArray &styles = {},
                   const QByteArray &workbookPr = {}, const QMap<QString, Repeated> &repeated = {});
} // namespace XlsxParts

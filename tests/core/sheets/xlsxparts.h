#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Reading and writing the parts of a zip package directly, to look inside an
// exported workbook and to build workbooks that no writer at hand produces.
namespace XlsxParts {
QByteArray read(const QString &zipPath, const QString &part);
bool write(const QString &zipPath, const QMap<QString, QByteArray> &parts);
// A minimal workbook: the given sheets (name -> sheet XML) and optional
// shared strings and styles parts.
bool writeWorkbook(const QString &zipPath, const QList<std::pair<QString, QByteArray>> &sheets,
                   const QByteArray &sharedStrings = {}, const QByteArray &styles = {},
                   const QByteArray &workbookPr = {});
} // namespace XlsxParts

#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// One table of an Access (Jet 3 or Jet 4) file, read whole into memory.
// Values are read by position in their text form; a Null (or an empty text,
// which the library cannot tell apart) is an invalid QVariant.
struct OldMdbTable {
    QStringList columns;
    QList<QVariantList> rows;
};

// Reads tables of the older program version's Access file through libmdb.
// The file is opened read-only and released before read() returns, so nothing
// that happens afterwards can touch it.
class OldMdbReader
{
public:
    struct Result {
        int jetVersion = 0; // 3 or 4
        // One entry per asked name, in the order asked; nullopt when the table
        // is missing or cannot be read.
        QList<std::optional<OldMdbTable>> tables;
    };

    // nullopt when the path names no readable Access file (error() says why).
    std::optional<Result> read(const QString &path, const QStringList &tableNames);
    QString error() const { return m_error; }

private:
    QString m_error;
};

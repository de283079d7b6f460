#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// One table of an Access (Jet 3 or Jet 4) file, read whole into memory.
// Values are read by position in their text form; a Null (or an empty text,
// which the library cannot tell apart) is an invalid QVariant.
struct OldMdbTable {
    QStringList columns;
    QList<QVariantList> rows;
};

// Reads tables of the older program version's Access file. The file is parsed
// by the helper program mdbread in a process of its own, read-only: a file
// that makes the Access library crash, loop or allocate without end is a
// damaged file here, never a stuck or dead program.
class OldMdbReader
{
public:
    struct Options {
        // The helper: empty for mdbread beside the running program. It is
        // stopped, and the file counted as damaged, after timeoutMs.
        QString helper;
        int timeoutMs = 30'000;
        // The most bytes of answer taken (an old phone book is far smaller).
        qint64 maxAnswerBytes = qint64(128) << 20;
        // Called every few tens of milliseconds while the helper reads.
        std::function<void()> yield;
    };

    struct Result {
        int jetVersion = 0; // 3 or 4
        // One entry per asked name, in the order asked; nullopt when the table
        // is missing or cannot be read.
        QList<std::optional<OldMdbTable>> tables;
    };

    OldMdbReader() = default;
    explicit OldMdbReader(Options options) : m_options(std::move(options)) {}

    // nullopt when the path names no readable Access file (error() says why,
    // for the log).
    std::optional<Result> read(const QString &path, const QStringList &tableNames);
    QString error() const { return m_error; }

    static QString helperPath(const Options &options);

private:
    Options m_options;
    QString m_error;
};

#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// One table of an Access (Jet 3 or Jet 4) file, read whole into memory (for
// small tables and checks; an import streams them, see OldMdbReader::stream).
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
        // The most bytes of answer taken (an old phone book is far smaller),
        // and of one of its lines (a row of 255 full columns is smaller).
        qint64 maxAnswerBytes = qint64(128) << 20;
        qint64 maxLineBytes = qint64(16) << 20;
        // Called every few tens of milliseconds while the helper reads.
        std::function<void()> yield;
        // Asked after each yield: true ends the helper at once; the caller
        // that asked knows why the reading ended.
        std::function<bool()> stopped;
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

    // The asked tables handed on as the helper answers, nothing kept: `table`
    // when an asked table's columns are all known (before its first row),
    // `missing` for one that is missing or cannot be read, `row` for each row
    // (values as in OldMdbTable). A callback that returns false stops the
    // reading: stream() then returns true and stopped() says so. False when
    // the answer ended otherwise than in full (error() says why, in Turkish):
    // what was handed on before stands.
    struct Sink {
        std::function<bool(int table, const QStringList &columns)> table;
        std::function<bool(int table)> missing;
        std::function<bool(int table, const QVariantList &row)> row;
    };
    bool stream(const QString &path, const QStringList &tableNames, const Sink &sink);
    bool stopped() const { return m_stopped; }
    // Whether the last stream() had the whole answer, to its end line: also
    // when a stop (Options::stopped) came only as the helper was ending.
    bool complete() const { return m_complete; }
    int jetVersion() const { return m_jetVersion; }
    // Where the last stream() got to: the asked table whose lines came last
    // (-1: none) and how many of its rows were handed on.
    int tableReached() const { return m_tableReached; }
    qint64 rowsReached() const { return m_rowsReached; }

    static QString helperPath(const Options &options);

private:
    Options m_options;
    QString m_error;
    bool m_stopped = false;
    bool m_complete = false;
    int m_jetVersion = 0;
    int m_tableReached = -1;
    qint64 m_rowsReached = 0;
};

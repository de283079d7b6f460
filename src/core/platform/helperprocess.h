#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>

// Runs one of the reading helpers (xlsread, mdbread): a program that parses a
// file the user picked with a C library, in a process of its own, and answers
// in lines on its standard output. The answer is taken line by line as it
// comes, up to a bound; a helper that outlives the deadline is stopped.
namespace HelperProcess {

enum class End {
    Exited,   // the helper ended by itself; exitCode says how
    Missing,  // the program is missing or does not start
    Crashed,  // it died by a signal (a crash, or one of its own limits)
    TimedOut, // still running at the deadline: stuck in a damaged file
    TooLarge, // its answer passed the bound
    BadLine,  // onLine refused a line
};

struct Options {
    // The time the helper may take: the time the caller spends with its lines
    // (and in yield) does not count, so a caller that writes every row it is
    // handed does not make a sound helper late.
    int timeoutMs = 120'000;
    qint64 maxAnswerBytes = qint64(512) << 20;
    // The longest line taken (0: only the answer's bound): a longer one is a
    // garbled answer (BadLine), so that a line is never held whole past it.
    qint64 maxLineBytes = 0;
    // Called every few tens of milliseconds while the helper works, so that a
    // window stays drawn; empty: wait without a break.
    std::function<void()> yield;
    // Asked after each yield: true ends the helper at once (it is killed) and
    // run() returns as for a refused line; the caller knows it asked.
    std::function<bool()> stopped;
};

struct Result {
    End end = End::Exited;
    int exitCode = 0;
    bool read() const { return end == End::Exited && exitCode == 0; }
};

// Every whole line of the answer goes to onLine (without its line feed); a
// last line without one counts as a garbled answer (BadLine).
Result run(const QString &program, const QStringList &args, const Options &options,
           const std::function<bool(QByteArrayView)> &onLine);

// A helper program beside the running one.
QString besideProgram(const QString &name);

// The fields of an answer line: split at tabs, escapes (\\ \t \n \r) undone.
QList<QByteArray> fields(QByteArrayView line);

} // namespace HelperProcess

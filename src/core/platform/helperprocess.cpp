/*
 * Starts a helper program, reads its standard output as it runs and ends it on a deadline, a size
 * bound, a refused line or a stop request. run() counts the helper's own time by subtracting what
 * onLine and yield take, gathers output in a pending buffer and hands each whole line to onLine.
 * fields() then splits such a line at tabs and undoes its escapes.
 */
#include "core/platform/helperprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace HelperProcess {

namespace {
// The longest single wait while a yield callback is set, so the window is served at least this
// often.
constexpr int yieldEveryMs = 40;
}

Result run(const QString &program, const QStringList &args, const Options &options,
           const std::function<bool(QByteArrayView)> &onLine)
{
    // A program that is not executable is reported Missing without trying to start it.
    if (!QFileInfo(program).isExecutable())
        return {End::Missing, -1};
    QProcess process;
    // Standard error is thrown away, so only standard output can fill the process's buffers.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, args, QIODevice::ReadOnly);
    if (!process.waitForStarted())
        return {End::Missing, -1};

    // The helper's time: what has passed, less what the caller took.
    QElapsedTimer clock;
    clock.start();
    qint64 callerMs = 0;
    const auto timed = [&](auto &&call) {
        QElapsedTimer spent;
        spent.start();
        const auto result = call();
        callerMs += spent.elapsed();
        return result;
    };
    // Example: timeout 120000 ms, 130000 ms passed and 15000 of them spent in the caller: 5000 ms
    // remain.
    const auto remaining = [&] { return options.timeoutMs - (clock.elapsed() - callerMs); };
    QByteArray pending;
    qint64 total = 0;
    End failure = End::Exited;
    // Takes what the helper wrote so far, line by line.
    const auto take = [&] {
        const QByteArray chunk = process.readAllStandardOutput();
        total += chunk.size();
        // total counts every byte read, including lines already handed on, so the bound is on the
        // whole answer, not on what is held.
        if (total > options.maxAnswerBytes) {
            failure = End::TooLarge;
            return;
        }
        pending += chunk;
        qsizetype from = 0;
        for (qsizetype end; (end = pending.indexOf('\n', from)) >= 0; from = end + 1) {
            if (options.maxLineBytes > 0 && end - from > options.maxLineBytes) {
                failure = End::BadLine;
                return;
            }
            const QByteArrayView line(pending.constData() + from, end - from);
            if (!timed([&] { return onLine(line); })) {
                failure = End::BadLine;
                return;
            }
        }
        pending.remove(0, from);
        // The partial line left over is checked too, so a line still missing its feed cannot grow
        // past maxLineBytes.
        if (options.maxLineBytes > 0 && pending.size() > options.maxLineBytes)
            failure = End::BadLine;
    };
    while (failure == End::Exited && process.state() != QProcess::NotRunning) {
        // At least 1 ms, so a spent deadline still gives one short wait for output before TimedOut
        // is set.
        const qint64 left = std::max<qint64>(1, remaining());
        const int wait = int(options.yield ? std::min<qint64>(left, yieldEveryMs) : left);
        // Data may also have come in while the window was being drawn.
        if (process.waitForReadyRead(wait) || process.bytesAvailable() > 0)
            take();
        else if (remaining() <= 0)
            failure = End::TimedOut;
        if (options.yield && failure == End::Exited)
            timed([&] {
                options.yield();
                return true;
            });
        if (options.stopped && failure == End::Exited && options.stopped())
            failure = End::BadLine;
    }
    if (failure != End::Exited) {
        // A helper stopped for any reason is killed and waited for before returning, so it is not
        // left running.
        process.kill();
        process.waitForFinished();
        return {failure, -1};
    }
    process.waitForFinished();
    // Output written just before the exit is read here, and this last take may itself fail on the
    // size bound or a line.
    take();
    if (failure != End::Exited)
        return {failure, -1};
    if (process.exitStatus() != QProcess::NormalExit)
        return {End::Crashed, -1};
    if (!pending.isEmpty())
        return {End::BadLine, -1};
    return {End::Exited, process.exitCode()};
}

QString besideProgram(const QString &name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

QList<QByteArray> fields(QByteArrayView line)
{
    // The list starts with one empty field, so an empty line gives one empty field and each tab
    // adds one: "a\tb\t" gives "a", "b", "".
    QList<QByteArray> out(1);
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        if (c == '\t') {
            out.append(QByteArray());
        } else if (c == '\\' && i + 1 < line.size()) {
            const char e = line.at(++i);
            out.last().append(e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e);
        } else {
            out.last().append(c);
        }
    }
    return out;
}

} // namespace HelperProcess

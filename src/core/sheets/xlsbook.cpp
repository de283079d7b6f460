#include "core/sheets/xlsbook.h"

#include "core/sheets/cellformat.h"
#include "core/sheets/tablebuilder.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>

namespace {

// The fields of one answer line, tab-separated, escapes undone.
QList<QByteArray> fieldsOf(QByteArrayView line)
{
    QList<QByteArray> fields(1);
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        if (c == '\t') {
            fields.append(QByteArray());
        } else if (c == '\\' && i + 1 < line.size()) {
            const char e = line.at(++i);
            fields.last().append(e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e);
        } else {
            fields.last().append(c);
        }
    }
    return fields;
}

int indexOf(const QByteArray &field, int limit)
{
    bool ok = false;
    const int n = field.toInt(&ok);
    return ok && n >= 0 && n < limit ? n : -1;
}

} // namespace

XlsBook::XlsBook(const QString &path, const SpreadsheetReader::Options &options)
    : m_path(path), m_options(options)
{
}

XlsBook::Failure XlsBook::open()
{
    QStringList names;
    const Failure failure = run({QStringLiteral("--sheets"), m_path}, [&names](QByteArrayView line) {
        const QList<QByteArray> f = fieldsOf(line);
        if (f.size() != 2 || f.at(0) != "s")
            return false;
        names.append(QString::fromUtf8(f.at(1)));
        return true;
    });
    if (failure != Failure::None)
        return failure;
    if (names.isEmpty())
        return Failure::Corrupt;
    m_sheetNames = names;
    return Failure::None;
}

XlsBook::Failure XlsBook::readSheet(int index, SpreadsheetReader::Table *table)
{
    TableBuilder builder;
    const Failure failure =
        run({QStringLiteral("--sheet"), QString::number(index), m_path}, [&builder](QByteArrayView line) {
            const QList<QByteArray> f = fieldsOf(line);
            if (f.size() != 5 || f.at(0) != "c" || f.at(3).size() != 1)
                return false;
            const int row = indexOf(f.at(1), CellFormat::MaxRows);
            const int column = indexOf(f.at(2), CellFormat::MaxColumns);
            if (row < 0 || column < 0)
                return false;
            const QString value = QString::fromUtf8(f.at(4));
            QString text;
            switch (f.at(3).at(0)) {
            case 'i': text = CellFormat::numberText(value); break;
            case 'f': {
                bool ok = false;
                const double number = f.at(4).toDouble(&ok);
                if (!ok)
                    return false;
                text = CellFormat::numberText(number);
                break;
            }
            case 't': text = value; break;
            case 'd': text = CellFormat::isoDateText(value); break;
            default: return false;
            }
            builder.setCell(row, column, std::move(text));
            return true;
        });
    if (failure != Failure::None)
        return failure;
    return builder.finish(table, true, m_options) ? Failure::None : Failure::TooSpread;
}

XlsBook::Failure XlsBook::run(const QStringList &args, const std::function<bool(QByteArrayView)> &onLine)
{
    const QString helper = SpreadsheetReader::xlsHelperPath(m_options);
    if (!QFileInfo(helper).isExecutable())
        return Failure::NoHelper;
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(helper, args, QIODevice::ReadOnly);
    if (!process.waitForStarted())
        return Failure::NoHelper;

    const QDeadlineTimer deadline(m_options.xlsTimeoutMs);
    QByteArray pending;
    qint64 total = 0;
    Failure failure = Failure::None;
    // Takes what the helper wrote so far, line by line.
    const auto take = [&] {
        const QByteArray chunk = process.readAllStandardOutput();
        total += chunk.size();
        if (total > m_options.maxPartBytes) {
            failure = Failure::TooLarge;
            return;
        }
        pending += chunk;
        qsizetype from = 0;
        for (qsizetype end; (end = pending.indexOf('\n', from)) >= 0; from = end + 1) {
            if (!onLine(QByteArrayView(pending.constData() + from, end - from))) {
                failure = Failure::Corrupt;
                return;
            }
        }
        pending.remove(0, from);
    };
    while (failure == Failure::None && process.state() != QProcess::NotRunning) {
        if (process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            take();
        else if (deadline.hasExpired())
            failure = Failure::Corrupt; // a helper that hangs is stuck in a damaged file
    }
    if (failure != Failure::None) {
        process.kill();
        process.waitForFinished();
        return failure;
    }
    process.waitForFinished();
    take();
    if (failure != Failure::None)
        return failure;
    if (process.exitStatus() != QProcess::NormalExit || !pending.isEmpty())
        return Failure::Corrupt;
    switch (process.exitCode()) {
    case 0: return Failure::None;
    case 3: return Failure::PasswordProtected;
    case 4: return Failure::Unreadable;
    default: return Failure::Corrupt;
    }
}

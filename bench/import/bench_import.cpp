// The spreadsheet import, from the file to the summary, each case in a process
// of its own so that its peak memory is its own:
//   - 100,000 contacts into a phone book of 100,000, against the statements one
//     row at a time, each committed on its own (the baseline);
//   - a sheet of 1,048,576 rows x 20 columns (Excel's longest) into an empty
//     phone book: rows per second and peak memory;
//   - a 150 MB dense text file and a 1 MB workbook whose 30 sheets name one
//     zip-bombed 100 MB part: both must end with the reader's "too large"
//     message, quickly and in little memory;
//   - a 1.3 MB workbook whose shared strings inflate to 500 MB in short
//     entries, and a 1.2 MB one whose cell formats inflate to 500 MB: refused
//     with the "too large" message, quickly and in little memory;
//   - a 1.5 MB workbook whose styles hold 500 MB of fonts: read, quickly and
//     in little memory (what lies outside the cell formats is passed over).
//   - the older version's phone book: a stand-in for the mdbread helper answers
//     1,000,000 contacts (the helper's side is not measured), streamed into an
//     empty phone book: rows per second and peak memory.
// Prints times, rows per second, peak memory and the goals.
//
//   bench_import                 every case
//   bench_import --skip-large    without the 1,048,576-row sheet
//   bench_import --write-hostile DIR   only write the hostile files into DIR (with the
//                                      shared-strings and styles bombs and sheets of zeros,
//                                      100 MB and 1 GB, an entity bomb, deep nesting, numbers
//                                      and a package of a million entries)
//   bench_import --hostile [KIND...]   only the hostile workbooks of the tests' table (document
//                                types, deep nesting, bombs, numbers) and a package of
//                                1,000,000 zip entries: time, peak memory and the longest
//                                stretch without a yield to the window
//   bench_import --turkish-pc    only the text files a Turkish PC writes: 20,000 lines in
//                                its code page (every line also with a capital and a mark
//                                that form a UTF-8 pair) through the import and through the
//                                send-from-file reading, each in a child: rows, time, peak memory
//   bench_import --import FILE DB GROUP   one import (what each case runs)
//   bench_import --send-file FILE         one send-from-file reading of a text file
//   bench_import --import-old FILE DB HELPER   one old-version import through HELPER
#include "peakmemory.h"
#include "core/appstate.h"
#include "core/db/database.h"
#include "core/db/recordset.h"
#include "core/db/sqlutil.h"
#include "core/platform/prompt.h"
#include "core/sheets/sendfile.h"
#include "core/sheets/spreadsheetexport.h"
#include "core/text/textcodec.h"
#include "import/oldversionimport.h"
#include "import/spreadsheetimport.h"
#include "../tests/core/sheets/hostilebooks.h"
#include "../tests/core/sheets/xlsxparts.h"

#include <QCoreApplication>
#include <QDir>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>

using PeakMemory::peakMiB;
using PeakMemory::resetPeak;

namespace {

constexpr int rows = 100000;

QString number(int i)
{
    return QStringLiteral("53%1").arg(i, 8, 10, QLatin1Char('0'));
}

// The phone book: numbers 0 .. rows-1, every field filled, and one group.
bool seed(const QSqlDatabase &db, qint64 *group)
{
    Sql::Transaction tx(db);
    if (!tx.begin())
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO TelDef (GsmNo,Ad,Soyad,Adres,Sehir,Telefon,Fax,EMail,DGun,EvYil,cf01,cf02,"
                             "cf03,cf04,cf05,cf06,cf07,cf08,cf09,cf10,resim,RejectedNumber) VALUES "
                             "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,'','')"));
    for (int i = 0; i < rows; ++i) {
        q.bindValue(0, number(i));
        for (int c = 1; c < 20; ++c)
            q.bindValue(c, QStringLiteral("Eski %1-%2").arg(c).arg(i % 1000));
        q.bindValue(8, QStringLiteral("01011980"));
        q.bindValue(9, QStringLiteral("02022002"));
        if (!q.exec())
            return false;
    }
    if (!Sql::exec(db, QStringLiteral("INSERT INTO Grup (Grup) VALUES ('Kampanya')")))
        return false;
    *group = Sql::lastInsertId(db);
    return tx.commit();
}

// The workbook: numbers rows/2 .. rows*3/2-1 (half of them stored already), dates as date cells.
bool writeWorkbook(const QString &path)
{
    RecordSet records;
    QStringList headings;
    for (const char *h : {"GsmNo", "Ad", "Soyad", "Adres", "Sehir", "Telefon", "Fax", "EMail", "DGun", "EvYil"})
        headings << QString::fromLatin1(h);
    for (int c = 1; c <= 10; ++c)
        headings << QStringLiteral("ötn.%1").arg(c);
    for (const QString &h : headings)
        records.appendField(h);
    for (int r = 0; r < rows; ++r) {
        RecordSet::Row row;
        row << qlonglong(number(r + rows / 2).toLongLong()) << QStringLiteral("Ayşe") << QStringLiteral("Yılmaz%1").arg(r % 97)
            << QStringLiteral("Atatürk Cad. No:%1").arg(r % 300) << QStringLiteral("İzmir")
            << QStringLiteral("0232%1").arg(r % 10000000, 7, 10, QLatin1Char('0')) << QString()
            << QStringLiteral("kisi%1@ornek.com.tr").arg(r) << QDate(1950 + r % 50, r % 12 + 1, r % 28 + 1)
            << QDate(2000 + r % 20, r % 12 + 1, r % 28 + 1);
        for (int c = 10; c < 20; ++c)
            row << QStringLiteral("Değer %1-%2").arg(c).arg(r % 1000);
        records.appendRow(row);
    }
    qint32 done = 0, total = 0;
    SpreadsheetExport::WaitBox wait;
    wait.progressDone = &done;
    wait.progressTotal = &total;
    QString description;
    if (!SpreadsheetExport::writeWorkbook(records, path, headings, wait, &description)) {
        std::fprintf(stderr, "workbook: %s\n", qPrintable(description));
        return false;
    }
    return true;
}

// The same rows written one statement at a time, each committed on its own, as
// the row rule first did it: lookup, insert or update, then the membership.
bool baseline(const QSqlDatabase &db, const QList<QStringList> &data, qint64 group, double *seconds)
{
    QSqlQuery find(db), insert(db), update(db), contact(db), member(db), add(db);
    find.prepare(QStringLiteral("select * from TelDef where GSMNO = ?"));
    insert.prepare(QStringLiteral("INSERT INTO TelDef (GsmNo,Ad,Soyad,Adres,Sehir,Telefon,Fax,EMail,DGun,EvYil,cf01,"
                                  "cf02,cf03,cf04,cf05,cf06,cf07,cf08,cf09,cf10,resim,RejectedNumber) VALUES "
                                  "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,'','')"));
    update.prepare(QStringLiteral("UPDATE TelDef SET Ad = ?, Soyad = ?, Adres = ?, Sehir = ?, Telefon = ?, Fax = ?, "
                                  "EMail = ?, DGun = ?, EvYil = ?, cf01 = ?, cf02 = ?, cf03 = ?, cf04 = ?, cf05 = ?, "
                                  "cf06 = ?, cf07 = ?, cf08 = ?, cf09 = ?, cf10 = ? WHERE GsmNo = ?"));
    contact.prepare(QStringLiteral("select * from Teldef where GsmNo = ?"));
    member.prepare(QStringLiteral("select * from KisiGrup where kisiid = ? and grupid = ?"));
    add.prepare(QStringLiteral("insert into KisiGrup (kisiid,grupid) values (?, ?)"));
    QElapsedTimer timer;
    timer.start();
    for (const QStringList &row : data) {
        const QString n = row.value(0);
        find.bindValue(0, n);
        if (!find.exec())
            return false;
        const bool found = find.next();
        find.finish();
        QSqlQuery &write = found ? update : insert;
        const int offset = found ? -1 : 0;
        if (!found)
            insert.bindValue(0, n);
        for (int c = 1; c < 20; ++c)
            write.bindValue(c + offset, row.value(c).isNull() ? QStringLiteral("") : row.value(c));
        if (found)
            update.bindValue(19, n);
        if (!write.exec())
            return false;
        contact.bindValue(0, n);
        if (!contact.exec() || !contact.next())
            return false;
        const qint64 id = contact.value(0).toLongLong();
        contact.finish();
        bool member_ = false;
        if (found) {
            member.bindValue(0, id);
            member.bindValue(1, group);
            if (!member.exec())
                return false;
            member_ = member.next();
            member.finish();
        }
        if (!member_) {
            add.bindValue(0, id);
            add.bindValue(1, group);
            if (!add.exec())
                return false;
        }
    }
    *seconds = timer.elapsed() / 1000.0;
    return true;
}

// The child's data.mdb, its peak memory counted from here.
bool openChildDatabase(const QString &db)
{
    Db::setDatabasePath(db);
    QString error;
    if (!Db::OpenDatabase(&error)) {
        std::fprintf(stderr, "open: %s\n", qPrintable(error));
        return false;
    }
    resetPeak();
    return true;
}

// The child's side: imports every sheet of file into db (group id, 0 for
// none) and prints one line: rows, seconds, rows per second, peak memory and
// the first line of the message the run ended with.
int importChild(const QString &file, const QString &db, qint64 group)
{
    if (!openChildDatabase(db))
        return 1;
    AppState state;
    qint64 rowsDone = 0;
    SpreadsheetImport::Hooks hooks;
    hooks.sheetFinished = [&] { rowsDone += state.ProgressDone; };
    // The wizard yields to the window as it reads and writes: the longest stretch between yields.
    QElapsedTimer sinceYield;
    qint64 stretch = 0;
    const auto yield = [&] {
        stretch = std::max(stretch, sinceYield.restart());
    };
    hooks.yield = yield;
    SpreadsheetReader::Options reading;
    reading.yield = yield;
    QElapsedTimer timer;
    timer.start();
    sinceYield.start();
    SpreadsheetImport source;
    QString message;
    bool ok = source.open(file, reading) && source.checkSheets(source.sheetNames(), &message);
    const double checkSeconds = timer.elapsed() / 1000.0;
    if (ok)
        ok = source.run(Db::DbConnection(), group, &state, hooks, &message);
    else if (message.isEmpty())
        message = source.errorText();
    const double seconds = timer.elapsed() / 1000.0;
    yield();
    std::printf("%s: %lld rows, first look %.3f s, file to message %.3f s, %.0f rows/s, peak memory %.1f MiB, "
                "longest stretch without a yield %lld ms\n",
                ok ? "imported" : "refused", rowsDone, checkSeconds, seconds, rowsDone / seconds, peakMiB(), stretch);
    std::printf("  message: %s\n", qPrintable(message.section(QLatin1Char('\n'), 0, 2).replace(u'\n', u' ')
                                                   .replace(QLatin1String("\r"), QString())));
    if (ok)
        std::printf("  tally: %d duplicates, %d bad numbers, %d bad dates, %d without a number\n",
                    source.tally().Duplicates, source.tally().BadNumbers, source.tally().BadDates,
                    source.tally().NoNumber);
    std::printf("result: %d %lld %.3f %.1f %lld\n", ok ? 1 : 0, rowsDone, seconds, peakMiB(), stretch);
    return 0;
}

// The child's side of a send-from-file reading: the rows read, time and peak memory.
int sendFileChild(const QString &file)
{
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    const SendFileTable read = SendFileTable::read(file, false, {QStringLiteral(";"), 2});
    const double seconds = timer.elapsed() / 1000.0;
    std::printf("send from a file: %lld rows, %zu left out, %.3f s, peak memory %.1f MiB\n",
                qint64(read.table.rows.size()), read.undecodedLines.size(), seconds, peakMiB());
    std::printf("result: %d %lld %.3f %.1f 0\n", read.outcome == SendFileTable::Outcome::Read ? 1 : 0,
                qint64(read.table.rows.size()), seconds, peakMiB());
    return 0;
}

// The child's side of the old-version case: the same result line.
int importOldChild(const QString &file, const QString &db, const QString &helper)
{
    if (!openChildDatabase(db))
        return 1;
    AppState state;
    OldVersionImport::Hooks hooks;
    hooks.progress = &state;
    OldMdbReader::Options reading;
    reading.helper = helper;
    QElapsedTimer timer;
    timer.start();
    OldVersionImport import(Db::DbConnection(), reading);
    const OldVersionImport::Outcome outcome = import.run(file, hooks);
    const double seconds = timer.elapsed() / 1000.0;
    const bool ok = outcome == OldVersionImport::Outcome::Completed;
    std::printf("%s: %d rows, file to message %.3f s, %.0f rows/s, peak memory %.1f MiB\n", ok ? "imported" : "refused",
                state.ProgressDone, seconds, state.ProgressDone / seconds, peakMiB());
    std::printf("  message: %s\n", qPrintable(OldVersionImport::messageFor(outcome, import.counts())
                                                   .section(QLatin1Char('\n'), 0, 1)
                                                   .replace(u'\n', u' ')
                                                   .replace(QLatin1String("\r"), QString())));
    std::printf("result: %d %d %.3f %.1f\n", ok ? 1 : 0, state.ProgressDone, seconds, peakMiB());
    return 0;
}

// A stand-in for mdbread: the older version's tables, `contacts` rows in TelDef,
// each contact in one of ten groups (a million make some 100 MB of answer, within
// the reader's bound).
bool writeOldStandIn(const QString &path, int contacts)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write("#!/bin/sh\nprintf 'j\\t4\\nt\\tTelDef\\n'\n"
            "for c in id GsmNo Ad Soyad Adres Sehir Telefon Fax EMail DGun EvYil; do printf 'c\\tT\\t%s\\n' $c; done\n"
            "awk 'BEGIN{for(i=1;i<=" + QByteArray::number(contacts) + ";i++) printf \"r\\t=%d\\t=53%08d\\t=Ay\xc5\x9f" "e %d"
            "\\t=Y\xc4\xb1lmaz\\t=Cad. No:%d\\t=\xc4\xb0zmir\\t-\\t-\\t-\\t=01.02.1980"
            "\\t=15.06.2005\\n\", i, i, i, i % 300}'\n"
            "printf 't\\tGrup\\nc\\tV\\tid\\nc\\tT\\tGrup\\n'\n"
            "awk 'BEGIN{for(g=1;g<=10;g++) printf \"r\\t=%d\\t=Grup %d\\n\", g, g}'\n"
            "if [ $# -gt 3 ]; then\n"
            "printf 't\\tKisiGrup\\nc\\tV\\tid\\nc\\tV\\tkisiid\\nc\\tV\\tgrupid\\n'\n"
            "awk 'BEGIN{for(i=1;i<=" + QByteArray::number(contacts) + ";i++) printf \"r\\t=%d\\t=%d\\t=%d\\n\", i, i, i % 10 + 1}'\n"
            "fi\nprintf 'e\\n'\n");
    f.close();
    return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

struct ChildResult {
    bool imported = false;
    qint64 rows = 0;
    double seconds = 0;
    double peakMiB = 0;
    double stretchMs = 0; // the longest the window would have gone undrawn
};

ChildResult runChild(const QString &file, const QString &db, qint64 group, const QString &oldHelper = {})
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                oldHelper.isEmpty() ? QStringList{QStringLiteral("--import"), file, db, QString::number(group)}
                                    : QStringList{QStringLiteral("--import-old"), file, db, oldHelper});
    child.waitForFinished(-1);
    ChildResult r;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("result: ")) {
            const QList<QByteArray> f = line.mid(8).split(' ');
            r = {f.value(0) == "1", f.value(1).toLongLong(), f.value(2).toDouble(), f.value(3).toDouble(),
                 f.value(4).toDouble()};
        } else if (!line.isEmpty()) {
            std::printf("  %s\n", line.constData());
        }
    }
    std::fflush(stdout);
    return r;
}

bool emptyDatabase(const QString &path, qint64 *group)
{
    Db::setDatabasePath(path);
    QString error;
    if (!Db::OpenDatabase(&error))
        return false;
    const bool ok = Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO Grup (Grup) VALUES ('Kampanya')"));
    *group = Sql::lastInsertId(Db::DbConnection());
    Db::removeDbConnection();
    return ok;
}

// A workbook of one contact with 1,000,000 more (empty) entries in its package.
bool writeMillionEntries(const QString &path)
{
    const QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas."
                             "openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"1\"><c r=\"A1\" "
                             "t=\"inlineStr\"><is><t>GsmNo</t></is></c></row><row r=\"2\"><c r=\"A2\"><v>5321234567"
                             "</v></c></row></sheetData></worksheet>";
    if (!XlsxParts::writeWorkbook(path, {{QStringLiteral("S1"), sheet}}))
        return false;
    // Python's zipfile writes the counts past 65,535 as a zip64 directory end, as
    // other writers do (minizip's writer only keeps the lower 16 bits).
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import sys, zipfile\n"
                                                       "with zipfile.ZipFile(sys.argv[1], 'a') as z:\n"
                                                       "    for i in range(1000000): z.writestr('pad/%07d' % i, b'')\n"),
                  path});
    return python.waitForFinished(-1) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

// Every hostile workbook of the tests' table, and the package of a million
// entries, each imported in a child.
int hostileCases(const QString &dir, const QStringList &only)
{
    const QString scratch = QDir(dir).filePath(QStringLiteral("karalama.mdb"));
    qint64 group = 0;
    if (!emptyDatabase(scratch, &group))
        return 1;
    QStringList kinds = HostileBooks::kinds();
    kinds.append(QStringLiteral("million_entries"));
    if (!only.isEmpty())
        kinds = only;
    for (const QString &kind : std::as_const(kinds)) {
        const QString file = QDir(dir).filePath(kind + QStringLiteral(".xlsx"));
        QElapsedTimer writing;
        writing.start();
        if (!(kind == u"million_entries" ? writeMillionEntries(file) : HostileBooks::write(kind, file))) {
            std::fprintf(stderr, "writing %s failed\n", qPrintable(kind));
            return 1;
        }
        const double sizeMB = QFileInfo(file).size() / 1e6;
        std::printf("%s: %.2f MB (written in %.1f s)\n", qPrintable(kind), sizeMB, writing.elapsed() / 1000.0);
        std::fflush(stdout);
        const ChildResult r = runChild(file, scratch, 0);
        std::printf("  goals: %s in %.3f s (goal <= 2 s a 100 MB of file, at least 2 s), peak memory %.1f MiB "
                    "(goal <= 512 MiB), longest stretch without a yield %.0f ms (goal <= about 40 ms)\n",
                    r.imported ? "read" : "refused", r.seconds, r.peakMiB, r.stretchMs);
        std::fflush(stdout);
        QFile::remove(file);
    }
    return 0;
}

// Excel's longest sheet: a heading line and 1,048,575 contacts of twenty
// columns, written as libxlsxwriter writes a large sheet (inline strings).
bool writeLongest(const QString &path)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray tmp = QFile::encodeName(QFileInfo(path).absolutePath());
    options.tmpdir = const_cast<char *>(tmp.constData());
    options.use_zip64 = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Kişiler");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "dd.mm.yyyy");
    const char *headings[] = {"GsmNo", "Ad", "Soyad", "Adres", "Sehir", "Telefon", "Fax", "EMail", "DGun", "EvYil"};
    for (int c = 0; c < 10; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), headings[c], nullptr);
    for (int c = 10; c < 20; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), QStringLiteral("ötn.%1").arg(c - 9).toUtf8().constData(), nullptr);
    for (lxw_row_t r = 1; r < 1048576; ++r) {
        const int i = int(r);
        worksheet_write_number(sheet, r, 0, 5300000000.0 + i, nullptr);
        worksheet_write_string(sheet, r, 1, "Ayşe", nullptr);
        worksheet_write_string(sheet, r, 2, QStringLiteral("Yılmaz%1").arg(i % 97).toUtf8().constData(), nullptr);
        worksheet_write_string(sheet, r, 3, QStringLiteral("Atatürk Cad. No:%1").arg(i % 300).toUtf8().constData(), nullptr);
        worksheet_write_string(sheet, r, 4, "İzmir", nullptr);
        worksheet_write_string(sheet, r, 5, QStringLiteral("0232%1").arg(i % 10000000, 7, 10, QLatin1Char('0')).toUtf8().constData(), nullptr);
        worksheet_write_string(sheet, r, 7, QStringLiteral("kisi%1@ornek.com.tr").arg(i).toUtf8().constData(), nullptr);
        lxw_datetime birthday{1950 + i % 50, i % 12 + 1, i % 28 + 1, 0, 0, 0};
        worksheet_write_datetime(sheet, r, 8, &birthday, date);
        lxw_datetime wedding{2000 + i % 20, i % 12 + 1, i % 28 + 1, 0, 0, 0};
        worksheet_write_datetime(sheet, r, 9, &wedding, date);
        for (int c = 10; c < 20; ++c)
            worksheet_write_string(sheet, r, lxw_col_t(c), QStringLiteral("Değer %1-%2").arg(c).arg(i % 1000).toUtf8().constData(), nullptr);
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

// 150 MB of one-digit cells, fifty to a line.
bool writeDense(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray line;
    for (int c = 0; c < 50; ++c)
        line += QByteArray::number(c % 10) + (c < 49 ? ";" : "\r\n");
    QByteArray block;
    while (block.size() < (1 << 20))
        block += line;
    for (qint64 written = 0; written < qint64(150) * 1000 * 1000; written += block.size())
        if (f.write(block) != block.size())
            return false;
    return true;
}

// A text file as a Turkish PC writes it: a heading, then `lines` lines in the
// Windows code page, each with a capital followed by a mark ("Ş’", "İ…") that
// happens to be a valid UTF-8 pair.
bool writeTurkishPc(const QString &path, int lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray out("GsmNo;Ad\r\n");
    for (int i = 0; i < lines; ++i)
        out += Windows1254::encode(QStringLiteral("532%1;Sayın Şükrü, BEŞİKTAŞ’TAKİ mağazamızda İ…\r\n")
                                       .arg(i, 7, 10, QLatin1Char('0')));
    return f.write(out) == out.size();
}

// 30 sheets naming one part that inflates to 100 MB.
bool writeZipBomb(const QString &path)
{
    QByteArray rows;
    QByteArray row = "<row><c t=\"inlineStr\"><is><t>5321234567</t></is></c></row>";
    rows.reserve(100 << 20);
    while (rows.size() < (100 << 20))
        rows += row;
    const QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas."
                             "openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows
                             + "</sheetData></worksheet>";
    rows = QByteArray();
    QList<std::pair<QString, QByteArray>> sheets{{QStringLiteral("S1"), sheet}};
    if (!XlsxParts::writeWorkbook(path, sheets))
        return false;
    // The workbook names the one part thirty times.
    QByteArray workbook = XlsxParts::read(path, QStringLiteral("xl/workbook.xml"));
    QByteArray rels = XlsxParts::read(path, QStringLiteral("xl/_rels/workbook.xml.rels"));
    QByteArray moreSheets, moreRels;
    for (int i = 2; i <= 30; ++i) {
        const QByteArray n = QByteArray::number(i);
        moreSheets += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rIdB" + n + "\"/>";
        moreRels += "<Relationship Id=\"rIdB" + n + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                    "2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
    }
    workbook.replace("</sheets>", moreSheets + "</sheets>");
    rels.replace("</Relationships>", moreRels + "</Relationships>");
    QMap<QString, QByteArray> parts;
    for (const QString &name : {QStringLiteral("_rels/.rels"), QStringLiteral("xl/worksheets/sheet1.xml")})
        parts.insert(name, XlsxParts::read(path, name));
    parts.insert(QStringLiteral("xl/workbook.xml"), workbook);
    parts.insert(QStringLiteral("xl/_rels/workbook.xml.rels"), rels);
    QFile::remove(path);
    return XlsxParts::write(path, parts);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == u"--import")
        return importChild(args.at(2), args.at(3), args.at(4).toLongLong());
    if (args.size() == 3 && args.at(1) == u"--send-file")
        return sendFileChild(args.at(2));
    if (args.size() == 5 && args.at(1) == u"--import-old")
        return importOldChild(args.at(2), args.at(3), args.at(4));
    if (args.size() == 3 && args.at(1) == u"--write-hostile") {
        const QDir into(args.at(2));
        return writeDense(into.filePath(QStringLiteral("yogun.csv"))) && writeZipBomb(into.filePath(QStringLiteral("bomba.xlsx")))
                       && HostileBooks::write(QStringLiteral("sst_count"), into.filePath(QStringLiteral("metin-bombasi.xlsx")))
                       && HostileBooks::write(QStringLiteral("zeros_100MB"), into.filePath(QStringLiteral("sifir-100mb.xlsx")))
                       && HostileBooks::write(QStringLiteral("zeros_1GB"), into.filePath(QStringLiteral("sifir-1gb.xlsx")))
                       && HostileBooks::write(QStringLiteral("styles_bomb"), into.filePath(QStringLiteral("stil-bombasi.xlsx")))
                       && HostileBooks::write(QStringLiteral("styles_fonts"), into.filePath(QStringLiteral("yazitipi-bombasi.xlsx")))
                       && HostileBooks::write(QStringLiteral("workbook"), into.filePath(QStringLiteral("kitap-bombasi.xlsx")))
                       && HostileBooks::write(QStringLiteral("workbook_views"), into.filePath(QStringLiteral("kitap-gorunumleri.xlsx")))
                       && HostileBooks::write(QStringLiteral("dtd_inline"), into.filePath(QStringLiteral("varlik-bombasi.xlsx")))
                       && HostileBooks::write(QStringLiteral("deep_rows"), into.filePath(QStringLiteral("derin.xlsx")))
                       && HostileBooks::write(QStringLiteral("numbers"), into.filePath(QStringLiteral("sayilar.xlsx")))
                       && writeMillionEntries(into.filePath(QStringLiteral("milyon-girdi.xlsx")))
                   ? 0
                   : 1;
    }
    if (args.contains(QStringLiteral("--turkish-pc"))) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("kisiler-1254.csv"));
        const QString into = dir.filePath(QStringLiteral("bos.mdb"));
        qint64 group = 0;
        if (!writeTurkishPc(file, 20000) || !emptyDatabase(into, &group))
            return 1;
        std::printf("case: 20,000 lines in the Turkish code page (%.1f KB) into an empty phone book\n",
                    QFileInfo(file).size() / 1e3);
        std::fflush(stdout);
        const ChildResult r = runChild(file, into, group);
        std::printf("  goals: every row (%lld of 20,000)%s\n", r.rows, r.rows == 20000 ? "" : " -- ROWS LOST");
        std::printf("case: the same file through the send-from-file reading\n");
        std::fflush(stdout);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--send-file"), file});
        child.waitForFinished(-1);
        std::printf("  %s", child.readAllStandardOutput().constData());
        return 0;
    }
    const bool skipLarge = args.contains(QStringLiteral("--skip-large"));
    if (args.contains(QStringLiteral("--hostile"))) {
        QTemporaryDir hostile;
        return hostileCases(hostile.path(), args.mid(args.indexOf(QStringLiteral("--hostile")) + 1));
    }

    QTemporaryDir dir;
    const QString mdb = dir.filePath(QStringLiteral("data.mdb"));
    const QString copy = dir.filePath(QStringLiteral("baseline.mdb"));
    const QString xlsx = dir.filePath(QStringLiteral("kisiler.xlsx"));
    qputenv("TEXTORIA_HOME", dir.path().toUtf8());
    Db::setDatabasePath(mdb);
    QString error;
    qint64 group = 0;
    if (!Db::OpenDatabase(&error) || !seed(Db::DbConnection(), &group)) {
        std::fprintf(stderr, "seed failed: %s\n", qPrintable(error));
        return 1;
    }
    Db::removeDbConnection();
    if (!QFile::copy(mdb, copy) || !writeWorkbook(xlsx)) {
        std::fprintf(stderr, "set-up failed\n");
        return 1;
    }
    std::printf("case 1: %d contacts and a group in data.mdb; %s, %d rows x 20 columns, half the numbers stored\n",
                rows, qPrintable(QFileInfo(xlsx).fileName()), rows);
    std::fflush(stdout);
    const ChildResult engine = runChild(xlsx, mdb, group);

    // The baseline: the same rows in memory, into the copy, one autocommitted statement at a time.
    SpreadsheetReader reader;
    SpreadsheetReader::Table table;
    if (!reader.open(xlsx) || !reader.readSheet(0, &table))
        return 1;
    if (!Db::openConnection(QStringLiteral("baseline"), copy, &error)) {
        std::fprintf(stderr, "baseline: %s\n", qPrintable(error));
        return 1;
    }
    double baseSeconds = 0;
    if (!baseline(QSqlDatabase::database(QStringLiteral("baseline")), table.rows, group, &baseSeconds)) {
        std::fprintf(stderr, "baseline failed\n");
        return 1;
    }
    table = {};
    std::printf("  baseline: write %.3f s, %.0f rows/s (%.1f us a row)\n", baseSeconds, rows / baseSeconds,
                baseSeconds * 1e6 / rows);
    std::printf("  goals: file to summary %.3f s (goal <= 3 s); %.1f x faster than the baseline, file to summary "
                "against its writing alone (goal >= 10 x)\n",
                engine.seconds, baseSeconds / engine.seconds);
    std::fflush(stdout);

    if (!skipLarge) {
        const QString longest = dir.filePath(QStringLiteral("en-uzun.xlsx"));
        const QString empty = dir.filePath(QStringLiteral("bos.mdb"));
        qint64 emptyGroup = 0;
        QElapsedTimer writing;
        writing.start();
        if (!writeLongest(longest) || !emptyDatabase(empty, &emptyGroup)) {
            std::fprintf(stderr, "writing the longest sheet failed\n");
            return 1;
        }
        std::printf("case 2: 1,048,576 rows x 20 columns (%s, %.1f MB, written in %.1f s) into an empty phone book\n",
                    qPrintable(QFileInfo(longest).fileName()), QFileInfo(longest).size() / 1e6,
                    writing.elapsed() / 1000.0);
        std::fflush(stdout);
        const ChildResult r = runChild(longest, empty, emptyGroup);
        std::printf("  goals: %.0f rows/s (goal >= 40,000), peak memory %.1f MiB (goal <= 512 MiB)%s\n",
                    r.rows / r.seconds, r.peakMiB, r.rows == 1048575 ? "" : " -- NOT EVERY ROW IMPORTED");
        QFile::remove(longest);
    }

    const QString dense = dir.filePath(QStringLiteral("yogun.csv"));
    const QString bomb = dir.filePath(QStringLiteral("bomba.xlsx"));
    const QString strings = dir.filePath(QStringLiteral("metin-bombasi.xlsx"));
    const QString styles = dir.filePath(QStringLiteral("stil-bombasi.xlsx"));
    const QString fonts = dir.filePath(QStringLiteral("yazitipi-bombasi.xlsx"));
    const QString sheetList = dir.filePath(QStringLiteral("kitap-bombasi.xlsx"));
    const QString views = dir.filePath(QStringLiteral("kitap-gorunumleri.xlsx"));
    const QString scratch = dir.filePath(QStringLiteral("karalama.mdb"));
    qint64 scratchGroup = 0;
    if (!writeDense(dense) || !writeZipBomb(bomb) || !HostileBooks::write(QStringLiteral("sst_count"), strings)
        || !HostileBooks::write(QStringLiteral("styles_bomb"), styles)
        || !HostileBooks::write(QStringLiteral("styles_fonts"), fonts)
        || !HostileBooks::write(QStringLiteral("workbook"), sheetList)
        || !HostileBooks::write(QStringLiteral("workbook_views"), views) || !emptyDatabase(scratch, &scratchGroup)) {
        std::fprintf(stderr, "writing the hostile files failed\n");
        return 1;
    }
    int hostileCase = 3;
    const QMap<QString, const char *> inflating{{strings, " (shared strings inflating to 500 MB)"},
                                                {styles, " (cell formats inflating to 500 MB)"},
                                                {fonts, " (fonts inflating to 500 MB)"},
                                                {sheetList, " (a sheet list inflating to 200 MB)"},
                                                {views, " (window views inflating to 500 MB before the sheet list)"}};
    for (const QString &file : {dense, bomb, strings, styles, sheetList}) {
        std::printf("case %d: %s, %.1f MB%s\n", hostileCase++, qPrintable(QFileInfo(file).fileName()),
                    QFileInfo(file).size() / 1e6, inflating.value(file, ""));
        std::fflush(stdout);
        const ChildResult r = runChild(file, scratch, 0);
        std::printf("  goals: %s with the message in %.3f s (goal <= 10 s), peak memory %.1f MiB (goal <= 512 MiB)\n",
                    r.imported ? "IMPORTED, not refused," : "refused", r.seconds, r.peakMiB);
    }
    for (const QString &file : {fonts, views}) {
        std::printf("case %d: %s, %.1f MB%s\n", hostileCase++, qPrintable(QFileInfo(file).fileName()),
                    QFileInfo(file).size() / 1e6, inflating.value(file));
        std::fflush(stdout);
        const ChildResult r = runChild(file, scratch, 0);
        std::printf("  goals: %s in %.3f s (goal <= 2 s), peak memory %.1f MiB (goal <= 512 MiB)\n",
                    r.imported ? "read" : "REFUSED, not read,", r.seconds, r.peakMiB);
    }

    const QString standIn = dir.filePath(QStringLiteral("yerine-mdbread"));
    const QString oldFile = dir.filePath(QStringLiteral("eski.mdb"));
    const QString oldInto = dir.filePath(QStringLiteral("eskiden.mdb"));
    qint64 oldGroup = 0;
    if (!writeOldStandIn(standIn, 1000000) || !QFile(oldFile).open(QIODevice::WriteOnly)
        || !emptyDatabase(oldInto, &oldGroup)) {
        std::fprintf(stderr, "writing the old-version stand-in failed\n");
        return 1;
    }
    std::printf("case %d: the older version's phone book, 1,000,000 contacts in ten groups, through a stand-in helper\n",
                hostileCase);
    std::fflush(stdout);
    const ChildResult old = runChild(oldFile, oldInto, 0, standIn);
    std::printf("  goals: %.0f rows/s, peak memory %.1f MiB (goal <= 256 MiB)%s\n", old.rows / old.seconds, old.peakMiB,
                old.imported && old.rows == 1000000 ? "" : " -- NOT EVERY ROW IMPORTED");
    return 0;
}

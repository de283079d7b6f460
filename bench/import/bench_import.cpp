// The spreadsheet import of 100,000 contacts into a phone book of 100,000:
// from the file to the summary with the row rule, against the statements one
// row at a time, each committed on its own. Prints times, rows per second and
// peak memory.
#include "peakmemory.h"
#include "core/appstate.h"
#include "core/db/database.h"
#include "core/db/recordset.h"
#include "core/db/sqlutil.h"
#include "core/platform/prompt.h"
#include "core/sheets/spreadsheetexport.h"
#include "import/spreadsheetimport.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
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
    Db::CloseDatabase();
    if (!QFile::copy(mdb, copy) || !writeWorkbook(xlsx)) {
        std::fprintf(stderr, "set-up failed\n");
        return 1;
    }
    std::printf("set-up: %d contacts and a group in data.mdb; %s, %d rows x 20 columns, half the numbers stored\n",
                rows, qPrintable(QFile(xlsx).fileName().section(QLatin1Char('/'), -1)), rows);

    // The engine: from the file to the summary.
    resetPeak();
    Db::OpenDatabase();
    AppState state;
    QElapsedTimer total;
    total.start();
    SpreadsheetImport source;
    QString message;
    if (!source.open(xlsx) || !source.checkSheets(source.sheetNames(), &message)) {
        std::fprintf(stderr, "read failed: %s %s\n", qPrintable(source.errorText()), qPrintable(message));
        return 1;
    }
    const double readSeconds = total.elapsed() / 1000.0;
    QElapsedTimer write;
    write.start();
    if (!source.run(Db::DbConnection(), group, &state, {}, &message)) {
        std::fprintf(stderr, "import failed: %s\n", qPrintable(message));
        return 1;
    }
    const double writeSeconds = write.elapsed() / 1000.0;
    const double totalSeconds = total.elapsed() / 1000.0;
    std::printf("import: read %.3f s, write %.3f s, file to summary %.3f s, %.0f rows/s, peak memory %.1f MiB\n",
                readSeconds, writeSeconds, totalSeconds, rows / totalSeconds, peakMiB());
    std::printf("tally: %d duplicates, %d bad numbers, %d bad dates\n", source.tally().Duplicates,
                source.tally().BadNumbers, source.tally().BadDates);
    Db::removeDbConnection();

    // The baseline: the same rows in memory, into the copy, one autocommitted statement at a time.
    SpreadsheetImport again;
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
    std::printf("baseline: write %.3f s, %.0f rows/s (%.1f us a row)\n", baseSeconds, rows / baseSeconds,
                baseSeconds * 1e6 / rows);
    std::printf("writing: %.1f x faster than the baseline (goal >= 10 x); file to summary %.3f s (goal <= 3 s)\n",
                baseSeconds / writeSeconds, totalSeconds);
    return 0;
}

// Workbooks made to be hard on the reader, imported as the wizard imports them
// in a process whose address space is bounded to 512 MiB: each is refused with
// the message the user sees, or read, within a time that follows its size.
#include "importfixtures.h"
#include "../core/sheets/hostilebooks.h"

#include "core/db/database.h"
#include "core/sheets/spreadsheetreader.h"
#include "import/spreadsheetimport.h"
#include "support/addresslimit.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>

class TestHostileBooks : public QObject
{
    Q_OBJECT
private slots:
    void hostileWorkbooks_data();
    void hostileWorkbooks();
};

void TestHostileBooks::hostileWorkbooks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refusal"); // "" when the workbook is read
    QTest::addColumn<int>("contacts");     // what data.mdb holds afterwards
    QTest::addColumn<QString>("birthDate"); // of the one contact read, when its cell has a date style
    QTest::newRow("shared strings, count") << "sst_count" << "tooLarge" << 0 << "";
    QTest::newRow("shared strings, size") << "sst_size" << "tooLarge" << 0 << "";
    QTest::newRow("shared strings, one string") << "sst_one" << "tooLarge" << 0 << "";
    QTest::newRow("shared strings, one string in runs") << "sst_runs" << "tooLarge" << 0 << "";
    QTest::newRow("shared strings, one CDATA section") << "sst_cdata" << "tooLarge" << 0 << "";
    QTest::newRow("shared strings, one comment") << "sst_comment" << "tooLarge" << 0 << "";
    QTest::newRow("styles, bloated") << "styles" << "" << 1 << "18021982";
    QTest::newRow("styles, cell formats bomb") << "styles_bomb" << "tooLarge" << 0 << "";
    QTest::newRow("styles, fonts bomb") << "styles_fonts" << "" << 1 << "18021982";
    QTest::newRow("workbook part") << "workbook" << "tooLarge" << 0 << "";
    QTest::newRow("workbook part, views before the sheets") << "workbook_views" << "" << 1 << "19021986";
    QTest::newRow("workbook relationships") << "relationships" << "tooLarge" << 0 << "";
    QTest::newRow("zeros 100 MB") << "zeros_100MB" << "corrupt" << 0 << "";
    QTest::newRow("zeros 1 GB") << "zeros_1GB" << "corrupt" << 0 << "";
    QTest::newRow("many tiny sheets") << "many_sheets" << "" << 5000 << "";
    QTest::newRow("cut after the first look") << "cut" << "corrupt" << 498 << "";
    // A document type anywhere is damage, before any entity it declares grows.
    QTest::newRow("entity in a sheet's inline strings") << "dtd_inline" << "corrupt" << 0 << "";
    QTest::newRow("entity in the shared strings") << "dtd_sst" << "corrupt" << 0 << "";
    QTest::newRow("entity in the styles") << "dtd_styles" << "corrupt" << 0 << "";
    QTest::newRow("entity in the workbook part") << "dtd_workbook" << "corrupt" << 0 << "";
    QTest::newRow("entity in the workbook's relationships") << "dtd_rels" << "corrupt" << 0 << "";
    QTest::newRow("entity in the package's relationships") << "dtd_package_rels" << "corrupt" << 0 << "";
    QTest::newRow("document type naming no entity") << "dtd_unused" << "corrupt" << 0 << "";
    QTest::newRow("nested a million deep where rows are") << "deep_rows" << "corrupt" << 0 << "";
    QTest::newRow("nested a million deep before the rows") << "deep_head" << "corrupt" << 0 << "";
    QTest::newRow("numbers and dates as shown") << "numbers" << "" << 1 << "";
    // The rows before the one that holds no number stay; the box names it
    // and its cell.
    QTest::newRow("NaN in the fifth row") << "nan" << "notANumber A5" << 3 << "";
}

void TestHostileBooks::hostileWorkbooks()
{
    QFETCH(QString, kind);
    QFETCH(QString, refusal);
    QFETCH(int, contacts);
    QFETCH(QString, birthDate);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zor.xlsx"));
    QVERIFY(HostileBooks::write(kind, path));
    const qint64 fileSize = QFileInfo(path).size();
    QVERIFY2(fileSize < 4 << 20, qPrintable(QString::number(fileSize))); // nothing huge on disk

    const QString mdb = dir.filePath(QStringLiteral("data.mdb"));
    QProcess child;
    // The bound is on address space: keep the allocator from reserving an arena per thread.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("2"));
    child.setProcessEnvironment(env);
    // The hang guard counts the processor time the child takes, which a busy
    // machine does not stretch much, and leaves it a minute of it; how fast
    // each workbook goes is the benchmark's (bench_import --hostile).
    const ChildCpu cpu;
    child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/importunderlimit"),
                {QStringLiteral("512"), path, mdb, QStringLiteral("--cpu-seconds=60")});
    QVERIFY(child.waitForFinished(10 * 60 * 1000)); // only a child stopped without using the processor waits this long
    const double seconds = cpu.seconds();
    const QString said = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit,
             qPrintable(QStringLiteral("ended by a signal after %1 s of processor time").arg(seconds)));

    if (refusal.isEmpty()) {
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(said, QStringLiteral("Yükleme Tamamlandı"));
    } else {
        QCOMPARE(child.exitCode(), 1);
        const QString reason = refusal == u"tooLarge"                  ? SpreadsheetErrors::tooLarge(path)
                               : refusal == u"notANumber A5" ? SpreadsheetErrors::notANumber(path, QStringLiteral("S1"), {4, 0})
                                                             : SpreadsheetErrors::corrupt(path);
        if (kind == u"workbook" || kind == u"relationships" || kind == u"dtd_workbook" || kind == u"dtd_rels"
            || kind == u"dtd_package_rels") // refused as it opens, before a sheet is listed
            QCOMPARE(said, reason);
        else if (contacts == 0) // the cause first
            QCOMPARE(said, reason + QLatin1Char('\n') + SpreadsheetImport::noDataText() + QStringLiteral("\nS1"));
        else // rows were written before the cut: the summary counts them and names where it stopped
            QVERIFY2(said.startsWith(QStringLiteral("Aktarım yarıda kaldı: %1 kayıt").arg(contacts))
                         && said.contains(QStringLiteral("S1 : %1 kayıt").arg(contacts))
                         // the heading, the rows written, then the first row not written
                         && said.contains(QStringLiteral("S1 sayfası %1. satırdan itibaren okunamadı.").arg(contacts + 2))
                         && said.endsWith(reason),
                     qPrintable(said));
    }
    QVERIFY(Db::openConnection(QStringLiteral("zor"), mdb));
    {
        const QSqlDatabase db = QSqlDatabase::database(QStringLiteral("zor"));
        QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM TelDef")), contacts);
        if (!birthDate.isEmpty()) // the date style of the cell was read from the styles, its system from the workbook
            QCOMPARE(storedContact(db, QStringLiteral("5321234567")).value(8), birthDate);
        if (kind == u"numbers") // cf01..cf04: 15 significant digits, ten zeros, the last day, a number past it
            QCOMPARE(storedContact(db, QStringLiteral("5321234567")).mid(10, 4),
                     (QStringList{QStringLiteral("12345678901234600"), QStringLiteral("0000000042"),
                                  QStringLiteral("31.12.9999"), QStringLiteral("2958466")}));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("zor"));
    qInfo("%s: %.2f s of processor time, %lld bytes", qPrintable(kind), seconds, fileSize);
}

QTEST_GUILESS_MAIN(TestHostileBooks)
#include "tst_hostilebooks.moc"

/*
 * Tests the workbook export. Each test builds a RecordSet or a custom row source and runs
 * ExportToExcel or ExportToExcelAndShow with a ScriptedPrompt that records its boxes and a
 * RecordingShell that records open requests. It then reads the result back through
 * SpreadsheetReader or XlsxParts, or lists the folder, to check sheet splitting, cell types,
 * column widths, message texts and what is left on disk when writing fails or is stopped. The wait
 * box handed to the export writes its progress into the m_done and m_total members, and init
 * resets them to -1 before every test function. Helpers fork a child under a file-size limit and
 * list deleted-but-open files through /proc/self/fd. Some tests call SpreadsheetExport::isWhole,
 * fitFileName and GetExcelFileToSave directly.
 */
#include "core/platform/prompt.h"
#include "core/db/recordset.h"
#include "core/platform/shell.h"
#include "core/sheets/spreadsheetexport.h"
#include "core/sheets/spreadsheetreader.h"
#include "support/exportsteps.h"
#include "support/fulldisk.h"
#include "xlsxparts.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The closing lines of the failure boxes. Tests match them with endsWith, compare a whole line
// with them, or build an exact expected text from them, so the exporter's wording and these
// constants must change together.
const QString deleteFailed = QStringLiteral("Mevcut Excel dosyası silinemiyor");
const QString headingsFailed = QStringLiteral("Başlık bilgileri oluşturulamadı");
const QString readFailed = QStringLiteral("Excel dosyası okunamıyor. Dosya bozulmuş ya da silinmiş olabilir");
const QString showFailed = QStringLiteral("Oluşturulan Excel dosyası görüntülenemiyor");

// Rows numbered from 1 in their first field, so that every row read back can
// be told from its neighbours.
RecordSet numberedRows(int rows, int fields = 3)
{
    // Builds fields named Alan1…AlanN and rows numbered from 1. For example, numberedRows(2) gives
    // {"S1", 11, 12} and {"S2", 21, 22}.
    RecordSet records;
    for (int f = 0; f < fields; ++f)
        records.appendField(QStringLiteral("Alan%1").arg(f + 1));
    // The first field "S<r>" identifies a row. Later fields hold r*10+f as integers, so they are
    // written as numbers. With more than ten fields, values of neighbouring rows can coincide,
    // e.g. row 1 field 21 and row 2 field 11 both hold 30.
    for (int r = 1; r <= rows; ++r) {
        RecordSet::Row row;
        row << QStringLiteral("S%1").arg(r);
        for (int f = 1; f < fields; ++f)
            row << qlonglong(r) * 10 + f;
        records.appendRow(row);
    }
    return records;
}

// A Shell that notes how many boxes had been shown when it was asked to open.
class OrderShell : public RecordingShell
{
public:
    // Keeps only a reference, so the ScriptedPrompt must outlive the shell.
    explicit OrderShell(const ScriptedPrompt &prompt) : m_prompt(prompt) {}
    bool openFile(const QString &path) override
    {
        // Takes the count before handing on to RecordingShell, so the base class still records the
        // call. -1 stays if openFile is never reached.
        boxesBeforeOpen = int(m_prompt.shown.size());
        return RecordingShell::openFile(path);
    }
    int boxesBeforeOpen = -1;

private:
    const ScriptedPrompt &m_prompt;
};

// Runs work in a forked child whose files may not grow past limit bytes: with
// SIGXFSZ ignored a write past it fails with EFBIG, as on a full disk. Returns
// what work returned, or a null array when the child did not finish.
QByteArray inChildWithFileLimit(rlim_t limit, const std::function<QByteArray()> &work)
{
    // The pipe carries the child's result back. The parent reads to end of file, so the result may
    // be of any size.
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    // The child returns from this branch only through _exit. Its exit code tells the parent
    // whether every byte of the reply reached the pipe.
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Without this, exceeding RLIMIT_FSIZE raises SIGXFSZ, which by default ends the child.
        // Ignored, the write returns EFBIG and the export sees an ordinary write failure.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small{};
        // Starts from the current limits so that only the soft limit is lowered and the hard limit
        // stays as it was.
        getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = limit;
        // If the limit cannot be set, the reply is the literal text "no limit". It does not have
        // the caller's expected four parts, so the test fails instead of running without a limit.
        const QByteArray out = setrlimit(RLIMIT_FSIZE, &small) == 0 ? work() : QByteArray("no limit");
        qsizetype sent = 0;
        // Loops because write may take only part of the buffer. A failed or zero-byte write exits
        // with code 2, which the parent turns into a null result.
        while (sent < out.size()) {
            const ssize_t n = ::write(fds[1], out.constData() + sent, size_t(out.size() - sent));
            if (n <= 0)
                _exit(2);
            sent += n;
        }
        _exit(0); // nothing of the parent's (its temporary folder) is cleaned up here
    }
    ::close(fds[1]);
    QByteArray out;
    char buffer[4096];
    // Retries a read interrupted by a signal. Any other error stops reading, and the exit status
    // below then decides the result.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        out.append(buffer, n);
    }
    ::close(fds[0]);
    int status = 0;
    // A failed fork, a failed waitpid, a child ended by a signal or a non-zero exit code all
    // return a null array, which the caller reports as "the child did not finish".
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    // An empty reply is a null QByteArray, so it is replaced by a non-null empty one to keep
    // "finished with nothing" apart from "did not finish".
    return out.isNull() ? QByteArray("") : out;
}

// The files this process holds open that are no longer in any folder.
QStringList openButRemoved()
{
    QStringList files;
    // Each entry of /proc/self/fd is a symbolic link from a descriptor number to the file it
    // refers to.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        // readlink does not add a terminating NUL, so only its returned length n is used. A target
        // longer than the buffer comes back cut to 4096 bytes.
        const ssize_t n = readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
        const QString file = n > 0 ? QFile::decodeName(QByteArray(target, n)) : QString();
        // Linux adds " (deleted)" to the link target of an open file whose name has been removed.
        // The string kept is the old path plus that suffix, so callers can compare paths by
        // prefix.
        if (file.endsWith(u" (deleted)"))
            files << file;
    }
    return files;
}

} // namespace

// The Qt Test class. Private slots are the test functions, and a slot named with _data supplies
// rows for the slot of the same name.
class TestSpreadsheetExport : public QObject
{
    Q_OBJECT

    qint32 m_done = -1;
    // The export writes into these two counters through the wait box's pointers. init sets both to
    // -1 so a test can tell that progress was never touched, as fileThatCannotBeDeleted checks.
    qint32 m_total = -1;
    // A wait-box feed that only carries the two counters.
    SpreadsheetExport::WaitBox counters()
    {
        // Only the two counter pointers are set. The other callbacks of the wait box stay
        // default-constructed.
        SpreadsheetExport::WaitBox wait;
        wait.progressDone = &m_done;
        wait.progressTotal = &m_total;
        return wait;
    }
    // The same, the write run on `runner` as the program's wait box runs it:
    // the runner's stop is the export's.
    SpreadsheetExport::WaitBox onRunner(OffThread::Runner &runner)
    {
        SpreadsheetExport::WaitBox wait = counters();
        // Hands the export's work to the runner and blocks until it is done, so the export call
        // still returns only after writing ends. The lambdas hold the runner by reference, so the
        // returned WaitBox must not outlive it.
        wait.run = [&runner](const OffThread::Runner::Work &work) {
            runner.start(work);
            runner.wait();
        };
        // The export polls this to learn of a stop. It reads the same flag that requestStop sets
        // from the test's thread.
        wait.stopped = [&runner] { return runner.stopRequested(); };
        return wait;
    }

private slots:
    void init()
    {
        // Qt Test calls init before each test function and before each data row, so counters left
        // by an earlier test cannot satisfy a later comparison.
        m_done = -1;
        m_total = -1;
    }

    // Sheets hold 65535 data rows. For 150000 rows: 65535 + 65535 + 18930 = 150000. Zero rows
    // still gives one sheet, with no rows in it.
    void splitsIntoSheets_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("perSheet");
        QTest::newRow("noRows") << 0 << QList<int>{0};
        QTest::newRow("oneRow") << 1 << QList<int>{1};
        QTest::newRow("oneFullSheet") << 65535 << QList<int>{65535};
        QTest::newRow("oneRowOver") << 65536 << QList<int>{65535, 1};
        QTest::newRow("rows150000") << 150000 << QList<int>{65535, 65535, 18930};
    }

    void splitsIntoSheets()
    {
        QFETCH(int, rows);
        QFETCH(QList<int>, perSheet);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("liste.xlsx"));
        RecordSet records = numberedRows(rows);
        const QStringList headings{QStringLiteral("GsmNo"), QStringLiteral("Ad"), QStringLiteral("Soyad")};
        ScriptedPrompt prompt;

        // Success through ExportToExcel shows no box at all, and both counters end at the row
        // count.
        QVERIFY(ExportToExcel(records, path, headings, prompt, counters()));
        QVERIFY2(prompt.shown.isEmpty(), qPrintable(prompt.texts().join(u'|')));
        QCOMPARE(m_total, rows);
        QCOMPARE(m_done, rows);
        // The export leaves the record set's page size at a sheet's row count and reads it to the
        // end.
        QCOMPARE(records.pageSize(), 65535);
        QVERIFY(records.eof());

        SpreadsheetReader reader;
        QVERIFY2(reader.open(path), qPrintable(reader.errorText()));
        QStringList names;
        // Sheets are named Sayfa1, Sayfa2, … in order, one for each expected group of rows.
        for (int k = 1; k <= perSheet.size(); ++k)
            names << QStringLiteral("Sayfa%1").arg(k);
        QCOMPARE(reader.sheetNames(), names);

        // Runs across all sheets. With 65536 rows, the second sheet's only row must read S65536,
        // so a row lost or repeated at a boundary shows up here.
        int expected = 1;
        for (int k = 0; k < perSheet.size(); ++k) {
            SpreadsheetReader::Table table;
            QVERIFY2(reader.readSheet(k, &table), qPrintable(reader.errorText()));
            QCOMPARE(table.header, headings);
            QCOMPARE(table.rows.size(), perSheet.at(k));
            for (const QStringList &row : std::as_const(table.rows)) {
                // Every row in order, none lost or repeated at a sheet's edge.
                if (row.value(0) != QStringLiteral("S%1").arg(expected)
                    || row.value(2) != QString::number(qlonglong(expected) * 10 + 2))
                    QFAIL(qPrintable(QStringLiteral("row %1 reads %2").arg(expected).arg(row.join(u';'))));
                ++expected;
            }
        }
        // After the last sheet, the rows counted must equal the rows exported, including the
        // zero-row case.
        QCOMPARE(expected - 1, rows);
    }

    // Texts that a spreadsheet program could take as a formula or a function call, text that looks
    // like markup or an escape, a leading zero, and characters XML 1.0 cannot hold literally. Each
    // must come back exactly as given.
    void textStaysText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("sum") << QStringLiteral("=1+1");
        QTest::newRow("function") << QStringLiteral("=SUM(A1:A3)");
        QTest::newRow("plus") << QStringLiteral("+5321234567");
        QTest::newRow("at") << QStringLiteral("@HYPERLINK(\"x\")");
        QTest::newRow("markup") << QStringLiteral("<b>&amp;</b> \"Şükrü\"");
        QTest::newRow("leadingZero") << QStringLiteral("05321234567");
        QTest::newRow("controlCharacters") << QStringLiteral("a\x01" "b\tc\r\nd\x1f");
        // Text in the _xHHHH_ form must survive the round trip unchanged, so the writer cannot
        // pass such a sequence through as it is.
        QTest::newRow("readsLikeAnEscape") << QStringLiteral("_x0041_ and _x005F_");
    }

    void textStaysText()
    {
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("metin.xlsx"));
        RecordSet records;
        records.appendField(QStringLiteral("Mesaj"));
        records.appendRow({text});
        ScriptedPrompt prompt;
        QVERIFY(ExportToExcel(records, path, {QStringLiteral("Mesaj")}, prompt));

        // The raw sheet XML is inspected as well, because a formula element would be a formula
        // even if the reader happened to return the same text.
        const QByteArray sheet = XlsxParts::read(path, QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY(!sheet.isEmpty());
        // Both the bare "<f>" and "<f " with attributes are looked for.
        QVERIFY2(!sheet.contains("<f>") && !sheet.contains("<f "), sheet.constData());

        SpreadsheetReader reader;
        SpreadsheetReader::Table table;
        QVERIFY(reader.open(path));
        QVERIFY(reader.readSheet(0, &table));
        QCOMPARE(table.rows.size(), 1);
        QCOMPARE(table.rows.at(0).value(0), text);
    }

    void valuesKeepTheirTypes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tipler.xlsx"));
        RecordSet records;
        for (const char *name : {"Metin", "Tam", "Kesir", "Tarih", "Zaman", "Bos", "Mantik"})
            records.appendField(QString::fromLatin1(name));
        // One value of each kind: text with Turkish letters, a 10-digit integer, a fraction, a
        // date, a date-time, an empty QVariant and a boolean.
        records.appendRow({QStringLiteral("Çağrı Işık"), qlonglong(5321234567), 2.5, QDate(1980, 3, 15),
                           QDateTime(QDate(2024, 1, 2), QTime(13, 45, 10)), QVariant(), true});
        ScriptedPrompt prompt;
        QVERIFY(ExportToExcel(records, path, records.fieldNames(), prompt));

        const QByteArray sheet = XlsxParts::read(path, QStringLiteral("xl/worksheets/sheet1.xml"));
        // Numbers go in as numbers, not as text that looks like one.
        QVERIFY2(sheet.contains("<c r=\"B2\"><v>5321234567</v></c>"), sheet.constData());

        SpreadsheetReader reader;
        SpreadsheetReader::Table table;
        QVERIFY(reader.open(path));
        QVERIFY(reader.readSheet(0, &table));
        const QStringList row = table.rows.value(0);
        QCOMPARE(row.size(), 7);
        QCOMPARE(row.at(0), QStringLiteral("Çağrı Işık"));
        QCOMPARE(row.at(1), QStringLiteral("5321234567"));
        // The reader renders numbers with a decimal comma and dates as day.month.year, so these
        // strings show both the cell types and the reader's formatting.
        QCOMPARE(row.at(2), QStringLiteral("2,5"));
        QCOMPARE(row.at(3), QStringLiteral("15.03.1980"));
        QCOMPARE(row.at(4), QStringLiteral("02.01.2024 13:45:10"));
        // An empty QVariant gives no value, which the reader returns as a null QString, not an
        // empty one.
        QVERIFY(row.at(5).isNull());
        // The boolean is read back as the reader's word for true.
        QCOMPARE(row.at(6), QStringLiteral("DOĞRU"));
    }

    void headingsShorterThanFields()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("grup.xlsx"));
        // 22 fields but only 20 headings. The sheet must still be 22 columns wide, with the two
        // extra headings null.
        RecordSet records = numberedRows(2, 22);
        QStringList headings;
        for (int i = 0; i < 20; ++i)
            headings << QStringLiteral("B%1").arg(i + 1);
        ScriptedPrompt prompt;
        QVERIFY(ExportToExcel(records, path, headings, prompt));

        SpreadsheetReader reader;
        SpreadsheetReader::Table table;
        QVERIFY(reader.open(path));
        QVERIFY(reader.readSheet(0, &table));
        QCOMPARE(table.columnCount, 22);
        QCOMPARE(table.header.mid(0, 20), headings);
        QVERIFY(table.header.at(20).isNull() && table.header.at(21).isNull());
        // Row 2, field 22 holds 2*10+21 = 41, which shows that columns past the headings are
        // written too.
        QCOMPARE(table.rows.at(1).at(21), QStringLiteral("41")); // row 2, field 22
    }

    void columnsFittedToContents()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("genislik.xlsx"));
        RecordSet records;
        records.appendField(QStringLiteral("Kisa"));
        records.appendField(QStringLiteral("Uzun"));
        // The address is 38 characters long, and the first column holds only "ab" under a
        // one-letter heading.
        records.appendRow({QStringLiteral("ab"), QStringLiteral("Atatürk Caddesi No: 12 Daire 4 Kadıköy")});
        // 65536 rows make two sheets: 65535 rows, then one row, S65536.
        RecordSet second = numberedRows(65536, 2); // a second sheet fitted on its own
        ScriptedPrompt prompt;
        QVERIFY(ExportToExcel(records, path, {QStringLiteral("K"), QStringLiteral("U")}, prompt));

        const QByteArray sheet = XlsxParts::read(path, QStringLiteral("xl/worksheets/sheet1.xml"));
        // Captures a column's first index and its width from each <col> element.
        const QRegularExpression col(QStringLiteral("<col min=\"(\\d+)\" max=\"\\d+\" width=\"([0-9.]+)\""));
        QMap<int, double> widths;
        for (const auto &m : col.globalMatch(QString::fromUtf8(sheet)))
            widths.insert(m.captured(1).toInt(), m.captured(2).toDouble());
        // Exactly two <col> elements, one for each column.
        QVERIFY2(widths.size() == 2, sheet.left(600).constData());
        // The 38-character address gives a width from 38 up to, but not including, 45. The short
        // column stays under 5.
        QVERIFY2(widths.value(2) >= 38 && widths.value(2) < 45, qPrintable(QString::number(widths.value(2))));
        QVERIFY(widths.value(1) < 5);

        const QString path2 = dir.filePath(QStringLiteral("iki.xlsx"));
        // The one heading is 21 characters long, much longer than S65536.
        QVERIFY(ExportToExcel(second, path2, {QStringLiteral("Uzun bir başlık metni")}, prompt));
        const QByteArray sheet2 = XlsxParts::read(path2, QStringLiteral("xl/worksheets/sheet2.xml"));
        // Sheet 2's first column is fitted on its own and still starts at width 22, which the
        // heading explains. So sheet 2 also carries the heading and its own widths.
        QVERIFY2(sheet2.contains("<col min=\"1\" max=\"1\" width=\"22"), sheet2.left(600).constData());
    }

    void replacesAnExistingFile()
    {
        // The old file of 200000 bytes is larger than the new workbook. If the old file were
        // written over without truncating it, its size would stay at 200000 or more.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("eski.xlsx"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(200000, 'x'));
        }
        RecordSet records = numberedRows(3);
        ScriptedPrompt prompt;
        QVERIFY(ExportToExcel(records, path, {QStringLiteral("A")}, prompt));
        SpreadsheetReader reader;
        SpreadsheetReader::Table table;
        QVERIFY2(reader.open(path), qPrintable(reader.errorText()));
        QVERIFY(reader.readSheet(0, &table));
        QCOMPARE(table.rows.size(), 3);
        // A size under 200000 shows the old bytes are gone.
        QVERIFY(QFileInfo(path).size() < 200000);
    }

    // "Desktop/rapor.xlsx" a link to a file on a share: the share's file gets
    // the workbook (made beside it, its mode kept), the link stays a link; the
    // share full, its file keeps its bytes and the export says it failed.
    void exportThroughALink()
    {
        FullDisk share;
        QVERIFY(share.isValid());
        QTemporaryDir desktop;
        QVERIFY(desktop.isValid());
        const QString target = share.filePath(QStringLiteral("rapor.xlsx"));
        {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("eski rapor");
        }
        // Owner read and write plus group read. The new file must keep exactly this mode.
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const QString link = desktop.filePath(QStringLiteral("rapor.xlsx"));
        QVERIFY(QFile::link(target, link));
        RecordSet records = numberedRows(3);
        ScriptedPrompt prompt;
        QVERIFY(ExportToExcel(records, link, {QStringLiteral("A")}, prompt));
        QVERIFY(QFileInfo(link).isSymLink());
        SpreadsheetReader reader;
        SpreadsheetReader::Table table;
        QVERIFY2(reader.open(target), qPrintable(reader.errorText()));
        QVERIFY(reader.readSheet(0, &table));
        QCOMPARE(table.rows.size(), 3);
        // ReadUser and WriteUser describe the current user's access and depend on who runs the
        // test, so they are masked off before the owner, group and other bits are compared.
        QCOMPARE(QFile::permissions(target) & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        // Besides the link, nothing is left in the link's folder, hidden or otherwise.
        QCOMPARE(QDir(desktop.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("rapor.xlsx")});
        // The share's folder keeps only the target. Any temporary file made beside it was removed.
        QCOMPARE(QDir(share.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("rapor.xlsx")});

        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The good workbook is kept to compare against after the failing export.
        const QByteArray before = written.readAll();
        written.close();
        // FullDisk fills the share. The next export of 20000 rows then has no room to write.
        QVERIFY(share.fill());
        RecordSet more = numberedRows(20000);
        QVERIFY(!ExportToExcel(more, link, {QStringLiteral("A")}, prompt));
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The failed export left the target's earlier workbook byte for byte.
        QCOMPARE(written.readAll(), before);
        // Only the filler made by fill and the target remain. No partial file is left beside the
        // target.
        QCOMPARE(QDir(share.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral(".filler"), QStringLiteral("rapor.xlsx")}));
    }

    void failedWriteKeepsOldFile()
    {
        // A workbook the writer refuses part-way (more columns than a sheet has):
        // the file it was to replace stays as it was, and nothing is left beside it.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rapor.xlsx"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("eski dosya");
        old.close();
        RecordSet records = numberedRows(3);
        QStringList headings;
        // 20000 headings give 20000 columns. The writer refuses a count this high.
        for (int i = 0; i < 20000; ++i)
            headings << QStringLiteral("B%1").arg(i);
        ScriptedPrompt prompt;
        RecordingShell shell;
        bool written = true;
        // A default wait box is passed. The written flag starts true so that its being cleared is
        // what the test observes.
        QVERIFY(!ExportToExcelAndShow(records, path, headings, prompt, shell, {}, &written));
        QVERIFY(!written);
        // One critical box, the shell never asked to open anything, and the old content and folder
        // listing unchanged.
        QCOMPARE(prompt.shown.size(), 1);
        QCOMPARE(prompt.shown.at(0).icon, Prompt::Icon::Critical);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("eski dosya"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("rapor.xlsx")});
        QVERIFY(shell.calls.isEmpty());
    }

    void fileThatCannotBeDeleted()
    {
        // A file of a read-only file system stays whoever runs the test.
        const QString path = QStringLiteral("/proc/version");
        // Runs only where /proc is mounted. Elsewhere the test is skipped, not failed.
        if (!QFileInfo(path).isFile())
            QSKIP("no /proc here");
        // Keeps the current content to check that the failed export left it as it was.
        const QByteArray before = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        RecordSet records = numberedRows(2);
        ScriptedPrompt prompt;
        RecordingShell shell;
        QVERIFY(!ExportToExcelAndShow(records, path, {QStringLiteral("A")}, prompt, shell, counters()));
        QCOMPARE(prompt.shown.size(), 1);
        QCOMPARE(prompt.shown.at(0).title, QStringLiteral("Uyarı"));
        QCOMPARE(prompt.shown.at(0).icon, Prompt::Icon::Critical);
        // The box ends with the delete-failed line and names the path, so the user can tell which
        // file is in the way.
        QVERIFY(prompt.shown.at(0).text.endsWith(QLatin1Char('\n') + deleteFailed));
        QVERIFY(prompt.shown.at(0).text.contains(path));
        QVERIFY(shell.calls.isEmpty());
        QCOMPARE(m_done, -1); // nothing was started
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    void unwritablePath_data()
    {
        QTest::addColumn<bool>("show");
        QTest::newRow("ExportToExcel") << false;
        QTest::newRow("ExportToExcelAndShow") << true;
    }

    void unwritablePath()
    {
        QFETCH(bool, show);
        QTemporaryDir dir;
        // The parent folder does not exist, so the workbook cannot be created. The same checks run
        // for both entry points.
        const QString path = dir.filePath(QStringLiteral("olmayan klasör/liste.xlsx"));
        RecordSet records = numberedRows(5);
        ScriptedPrompt prompt;
        RecordingShell shell;
        bool closed = false;
        SpreadsheetExport::WaitBox wait;
        // Records whether the export closed the wait box itself.
        wait.close = [&] { closed = true; };
        const bool ok = show ? ExportToExcelAndShow(records, path, {QStringLiteral("A")}, prompt, shell, wait)
                             : ExportToExcel(records, path, {QStringLiteral("A")}, prompt, wait);
        QVERIFY(!ok);
        QCOMPARE(prompt.shown.size(), 1);
        const ScriptedPrompt::Shown &box = prompt.shown.at(0);
        QCOMPARE(box.title, QStringLiteral("Uyarı"));
        QCOMPARE(box.icon, Prompt::Icon::Critical);
        // The box has exactly two lines: the first names the file and says it could not be made,
        // the second is the headings-failed text.
        const QStringList lines = box.text.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).contains(QStringLiteral("liste.xlsx")) && lines.at(0).contains(QStringLiteral("oluşturulamadı")),
                 qPrintable(lines.at(0)));
        QCOMPARE(lines.at(1), headingsFailed);
        QVERIFY(!QFile::exists(path));
        QVERIFY(shell.calls.isEmpty());
        QVERIFY(!closed); // the wait box is the caller's to close after a failure
    }

    void showAnnouncesThenOpens()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rapor.xlsx"));
        RecordSet records = numberedRows(4);
        ScriptedPrompt prompt;
        // The shell notes how many boxes had been shown when it was asked to open the file.
        OrderShell shell(prompt);
        int boxesWhenClosed = -1;
        QStringList steps;
        SpreadsheetExport::WaitBox wait;
        // Records how many boxes had been shown when the wait box was closed, to check the order
        // of events.
        wait.close = [&] { boxesWhenClosed = int(prompt.shown.size()); };
        wait.setStep = [&](const QString &s) { steps << s; };

        QVERIFY(ExportToExcelAndShow(records, path, {QStringLiteral("A")}, prompt, shell, wait));
        // The wait box is closed before any box is shown. The completion box comes next, and the
        // file is opened only after it, because boxesBeforeOpen is 1.
        QCOMPARE(boxesWhenClosed, 0);
        QCOMPARE(prompt.shown.size(), 1);
        QCOMPARE(prompt.shown.at(0).text, QStringLiteral("Excel Dosyasına Veri Aktarımı Tamamlanmıştır"));
        QCOMPARE(prompt.shown.at(0).title, QStringLiteral("Kestrum Yöneticisi"));
        QCOMPARE(prompt.shown.at(0).icon, Prompt::Icon::Information);
        QCOMPARE(shell.boxesBeforeOpen, 1);
        QCOMPARE(shell.calls.size(), 1);
        QCOMPARE(shell.calls.at(0).kind, QStringLiteral("file"));
        QCOMPARE(shell.calls.at(0).target, path);
        QVERIFY(QFile::exists(path));
        // Four step texts in order for a one-sheet export: sheet 1's records, its saving, the
        // sheet names, then the headings.
        QCOMPARE(steps, (QStringList{QStringLiteral("Sayfa 1 kayıtları oluşturuluyor..."),
                                     QStringLiteral("Sayfa 1 kaydediliyor..."),
                                     QStringLiteral("Sayfa adları oluşturuluyor..."),
                                     QStringLiteral("Sayfa başlık bilgileri ekleniyor...")}));
    }

    void waitBoxFeed()
    {
        QTemporaryDir dir;
        // 65536 rows of one field give two sheets: 65535 rows and then one.
        RecordSet records = numberedRows(65536, 1);
        ScriptedPrompt prompt;
        QStringList events;
        SpreadsheetExport::WaitBox wait = counters();
        wait.setStep = [&](const QString &s) { events << s; };
        // Each event records the counters at that moment, so the order of setting the counters and
        // starting the timer can be checked.
        wait.startProgressTimer = [&] { events << QStringLiteral("timer on %1/%2").arg(m_done).arg(m_total); };
        wait.stopProgressTimer = [&] { events << QStringLiteral("timer off %1").arg(m_done); };
        QVERIFY(ExportToExcel(records, dir.filePath(QStringLiteral("iki.xlsx")), {QStringLiteral("A")}, prompt, wait));
        // The timer runs for the first sheet only; the counters are set before it starts.
        QCOMPARE(events.mid(0, 4), (QStringList{QStringLiteral("timer on 0/65536"),
                                                QStringLiteral("Sayfa 1 kayıtları oluşturuluyor..."),
                                                QStringLiteral("timer off 65535"),
                                                QStringLiteral("Sayfa 1 kaydediliyor...")}));
        // The timer is started once in the whole export. It stops with 65535 rows done, the end of
        // sheet 1.
        QCOMPARE(events.count(QStringLiteral("timer on 0/65536")), 1);
        // Sheet 2 is still saved, after the four first-sheet events.
        QVERIFY(events.indexOf(QStringLiteral("Sayfa 2 kaydediliyor...")) > 4);
    }

    void halfWrittenFileIsRemoved()
    {
        // The rows are in; while the workbook file is being written the file
        // system refuses more (a file-size limit, set at the last step, stands in
        // for a full disk): the export fails and leaves no half-written file.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("liste.xlsx"));
        RecordSet records = numberedRows(20000);
        ScriptedPrompt prompt;

        // Without ignoring SIGXFSZ, writing past the limit would end the whole test process
        // instead of making the write fail.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        bool limited = false;
        SpreadsheetExport::WaitBox wait = counters();
        // The limit is set only when the headings step begins, after the rows have gone out, so
        // only the final workbook write meets it.
        wait.setStep = [&](const QString &step) {
            if (step == u"Sayfa başlık bilgileri ekleniyor...") {
                // Copies the old limits so that only the soft limit drops to 2 KiB and the hard
                // limit stays. The hard limit is needed to raise the soft limit again afterwards.
                rlimit small = old;
                small.rlim_cur = 2 * 1024;
                limited = setrlimit(RLIMIT_FSIZE, &small) == 0;
            }
        };
        const bool exported = ExportToExcel(records, path, {QStringLiteral("GsmNo")}, prompt, wait);
        // The limit and the handler are restored before any check, because a failing QVERIFY
        // returns at once and would otherwise leave the process limited.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        // Confirms that the limit really was in force, so the failure below comes from it.
        QVERIFY(limited);
        QVERIFY2(!exported, qPrintable(QString::number(QFileInfo(path).size())));
        QCOMPARE(prompt.shown.size(), 1);
        // The export fails with one box and removes the partial workbook.
        QVERIFY(!QFile::exists(path));

        // The same export without the limit writes the whole file, well over it.
        ScriptedPrompt again;
        // Unlimited, the same rows give a file over 2 KiB. So the limit, not the data, made the
        // first run fail.
        QVERIFY(ExportToExcel(records, path, {QStringLiteral("GsmNo")}, again, counters()));
        QVERIFY(QFileInfo(path).size() > 2 * 1024);
    }

    void shortTemporaryWriteIsCaught()
    {
        // The rows of a sheet go through a temporary file before they are
        // zipped. A limit under that file's size but over the finished
        // workbook's lets the workbook be written whole from a temporary file
        // cut short: the export must see that, keep the old file and say so.
        QTemporaryDir dir;
        // 70000 rows give two sheets. A sample export first measures the zipped size and the first
        // sheet's unzipped size.
        RecordSet records = numberedRows(70000);
        const QStringList headings{QStringLiteral("GsmNo"), QStringLiteral("Ad"), QStringLiteral("Soyad")};
        const QString sample = dir.filePath(QStringLiteral("tam.xlsx"));
        ScriptedPrompt first;
        QVERIFY(ExportToExcel(records, sample, headings, first));
        const qint64 zipSize = QFileInfo(sample).size();
        const qint64 sheetSize = XlsxParts::read(sample, QStringLiteral("xl/worksheets/sheet1.xml")).size();
        // The limit must lie strictly between the two sizes. For example, a 400,000-byte zip and a
        // 1,500,000-byte sheet give max(800,000, 750,000) = 800,000.
        const qint64 limit = std::max(2 * zipSize, sheetSize / 2);
        QVERIFY2(zipSize < limit && limit < sheetSize,
                 qPrintable(QStringLiteral("zip %1, sheet %2").arg(zipSize).arg(sheetSize)));
        // The sample is removed so that the final folder listing holds only the target.
        QVERIFY(QFile::remove(sample));

        const QString path = dir.filePath(QStringLiteral("liste.xlsx"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("eski dosya");
        }
        // The sample export read the record set to its end, so it is rewound for the real run.
        records.setPosition(0);
        // The file-size limit applies to a whole process, so the export runs in a child. The
        // parent is never limited, even if a check fails.
        const QByteArray reply = inChildWithFileLimit(rlim_t(limit), [&] {
            ScriptedPrompt prompt;
            RecordingShell shell;
            bool written = true;
            // Everything the parent needs comes back as text: ok, written, the number of shell
            // calls, and each box as icon|title|text.
            const bool ok = ExportToExcelAndShow(records, path, headings, prompt, shell, {}, &written);
            QStringList seen;
            for (const ScriptedPrompt::Shown &box : std::as_const(prompt.shown))
                seen << QString::number(int(box.icon)) + u'|' + box.title + u'|' + box.text;
            // Fields are joined with \x1e and boxes with '#'. This works because none of the
            // expected texts contain those characters.
            return QStringList{QString::number(ok), QString::number(written), QString::number(shell.calls.size()),
                               seen.join(u'#')}
                .join(u'\x1e')
                .toUtf8();
        });
        QVERIFY2(!reply.isNull(), "the child did not finish");
        const QStringList parts = QString::fromUtf8(reply).split(u'\x1e');
        QCOMPARE(parts.size(), 4);
        // The export failed, reported the file as not written, and asked the shell for nothing.
        QCOMPARE(parts.at(0), QStringLiteral("0"));
        QCOMPARE(parts.at(1), QStringLiteral("0"));
        QCOMPARE(parts.at(2), QStringLiteral("0"));
        const QStringList boxes = parts.at(3).split(u'#');
        QCOMPARE(boxes.size(), 1);
        // One critical box: a first line naming the quoted path in native separators, then the
        // read-failed line.
        QCOMPARE(boxes.at(0), QString::number(int(Prompt::Icon::Critical)) + QStringLiteral("|Uyarı|\"")
                                  + QDir::toNativeSeparators(path)
                                  + QStringLiteral("\" dosyası yazılamadı. Diskte yer kalmamış olabilir.\n")
                                  + readFailed);
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        // The old file kept its bytes, and no temporary file was left in the folder.
        QCOMPARE(old.readAll(), QByteArray("eski dosya"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("liste.xlsx")});
    }

    void temporaryFilesBesideTheTarget()
    {
        // While the rows are written, the sheet's temporary file is open in the
        // target's folder (already removed from it), not in /tmp; afterwards the
        // folder holds the workbook alone.
        QTemporaryDir dir;
        // The target lives in its own subfolder, so any path under it can be told from other files
        // the process holds.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("hedef")));
        const QString folder = dir.filePath(QStringLiteral("hedef"));
        RecordSet records = numberedRows(1000);
        QStringList removedButOpen;
        // What an earlier case of this process left open is not this export's.
        const QStringList before = openButRemoved();
        SpreadsheetExport::WaitBox wait;
        wait.setStep = [&](const QString &step) {
            // The snapshot is taken as sheet 1 starts being saved, while its row file is still
            // open.
            if (step == u"Sayfa 1 kaydediliyor...") {
                removedButOpen = openButRemoved();
                // removeOne takes out one entry for each earlier file, so a second open of the
                // same name would still count as new.
                for (const QString &earlier : before)
                    removedButOpen.removeOne(earlier);
            }
        };
        ScriptedPrompt prompt;
        QVERIFY(ExportToExcel(records, folder + QStringLiteral("/liste.xlsx"), {QStringLiteral("A")}, prompt, wait));
        // At least one removed file is open at that moment, and every such file lies in the
        // target's folder.
        QVERIFY(!removedButOpen.isEmpty());
        for (const QString &file : std::as_const(removedButOpen))
            QVERIFY2(file.startsWith(folder + u'/'), qPrintable(file));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("liste.xlsx")});
    }

    void failureClosesTemporaryFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("columns");
        // Two ways to fail: too many columns, and a missing folder.
        QTest::newRow("tooManyColumns") << QStringLiteral("liste.xlsx") << 20000;
        QTest::newRow("noSuchFolder") << QStringLiteral("olmayan/liste.xlsx") << 1;
    }

    void failureClosesTemporaryFiles()
    {
        // A failed export must not hold on to the disk space its rows took.
        QFETCH(QString, file);
        QFETCH(int, columns);
        QTemporaryDir dir;
        RecordSet records = numberedRows(2000);
        QStringList headings;
        for (int i = 0; i < columns; ++i)
            headings << QStringLiteral("B%1").arg(i);
        const QStringList before = openButRemoved();
        ScriptedPrompt prompt;
        QVERIFY(!ExportToExcel(records, dir.filePath(file), headings, prompt));
        QCOMPARE(prompt.shown.size(), 1);
        // After the failure, the set of removed-but-open files is what it was before, so the
        // temporary files were closed.
        QCOMPARE(openButRemoved(), before);
    }

    void emptyLinesPassTheCheck()
    {
        // Lines without a value get no row element in the file; the check counts
        // the lines written, not the records.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bos.xlsx"));
        RecordSet records;
        records.appendField(QStringLiteral("A"));
        records.appendField(QStringLiteral("B"));
        // A null QVariant and an empty QString both count as no value.
        records.appendRow({QVariant(), QString()});
        records.appendRow({QStringLiteral("dolu"), QVariant()});
        records.appendRow({QVariant(), QVariant()});
        ScriptedPrompt prompt;
        // With both headings empty, only the row holding "dolu" has a value. So isWhole is given
        // one line for the one sheet.
        QVERIFY(ExportToExcel(records, path, {QString(), QString()}, prompt));
        QVERIFY2(prompt.shown.isEmpty(), qPrintable(prompt.texts().join(u'|')));
        QVERIFY(SpreadsheetExport::isWhole(path, {1}));
    }

    void wholeWorkbook_data()
    {
        QTest::addColumn<QList<QByteArray>>("sheets");
        QTest::addColumn<QList<qint64>>("rows");
        QTest::addColumn<bool>("whole");
        // A minimal sheet's opening up to <sheetData>, which the cases below complete or cut.
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                "<sheetData>";
        // Three rows. The first row's text unescapes to "<row a", which must not be counted as a
        // fourth row.
        const QByteArray three = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&lt;row a</t></is></c></row>"
                                 "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row><row r=\"3\"><c r=\"A3\"><v>2</v></c></row>";
        const QByteArray tail = "</sheetData></worksheet>";
        const QByteArray one = head + "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + tail;
        using B = QList<QByteArray>;
        using R = QList<qint64>;
        QTest::newRow("whole") << B{head + three + tail} << R{3} << true;
        QTest::newRow("twoSheets") << B{head + three + tail, one} << R{3, 1} << true;
        // A line break after the root element still leaves the sheet whole.
        QTest::newRow("lineBreakAtTheEnd") << B{head + three + tail + "\r\n"} << R{3} << true;
        // <rowBreaks> starts with the same letters as <row> but is not a row, so the count stays
        // 3.
        QTest::newRow("rowBreaksAreNoRows") << B{head + three + "</sheetData><rowBreaks count=\"0\"/></worksheet>"}
                                           << R{3} << true;
        // A sheet cut short after its last row, or inside its closing tag, is not whole even
        // though every row is there.
        QTest::newRow("cutAfterARow") << B{head + three} << R{3} << false;
        QTest::newRow("cutInATag") << B{head + three + "</sheetData></works"} << R{3} << false;
        QTest::newRow("cutShortInTheSecondSheet") << B{head + three + tail, one.left(one.size() - 1)} << R{3, 1}
                                                  << false;
        // An empty part claiming zero rows is not whole. A sheet with no content at all fails.
        QTest::newRow("empty") << B{QByteArray()} << R{0} << false;
        // Too many or too few rows, and too many or too few sheets, all fail against the expected
        // counts.
        QTest::newRow("rowMissing") << B{head + three + tail} << R{4} << false;
        QTest::newRow("rowTooMany") << B{head + three + tail} << R{2} << false;
        QTest::newRow("sheetMissing") << B{head + three + tail} << R{3, 1} << false;
        QTest::newRow("sheetTooMany") << B{head + three + tail, one} << R{3} << false;
        // Row tags around the edge of the blocks the check reads in.
        for (int shift = -5; shift <= 1; ++shift) {
            const QByteArray start = head + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>";
            const QByteArray close = "</t></is></c></row>";
            // Sized so that the first row ends, and the second row's tag begins, at byte 262,144 +
            // shift, i.e. from 5 bytes before 256 KiB to 1 byte after it.
            const qsizetype fill = 256 * 1024 + shift - start.size() - close.size();
            // Rows are named rowAtBlockEdge0 to rowAtBlockEdge6. Every one must count 2 rows and
            // be whole.
            QTest::addRow("rowAtBlockEdge%d", shift + 5)
                << B{start + QByteArray(fill, 'x') + close + "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row>" + tail}
                << R{2} << true;
        }
    }

    void wholeWorkbook()
    {
        QFETCH(QList<QByteArray>, sheets);
        QFETCH(QList<qint64>, rows);
        QFETCH(bool, whole);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kitap.xlsx"));
        QList<std::pair<QString, QByteArray>> named;
        for (const QByteArray &sheet : std::as_const(sheets))
            named.append({SpreadsheetExport::sheetName(int(named.size()) + 1), sheet});
        QVERIFY(XlsxParts::writeWorkbook(path, named));
        // isWhole takes one expected row count per sheet, in sheet order.
        QCOMPARE(SpreadsheetExport::isWhole(path, std::vector<qint64>(rows.cbegin(), rows.cend())), whole);
    }

    void damagedPackage_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("workbookPartCut") << QStringLiteral("cut");
        QTest::newRow("byteChanged") << QStringLiteral("flip");
        QTest::newRow("zipCut") << QStringLiteral("truncate");
        QTest::newRow("notAZip") << QStringLiteral("text");
        QTest::newRow("sheetClaimsMore") << QStringLiteral("claim");
    }

    void damagedPackage()
    {
        // Damage outside the sheets' text counts as much as damage in it.
        QFETCH(QString, damage);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kitap.xlsx"));
        // 3000 records plus the heading row give the 3001 lines the check expects.
        RecordSet records = numberedRows(3000);
        ScriptedPrompt prompt;
        QVERIFY(ExportToExcel(records, path, {QStringLiteral("A")}, prompt));
        // The file is whole before it is damaged, so the failure below comes from the damage.
        QVERIFY(SpreadsheetExport::isWhole(path, {3001}));

        QFile file(path);
        if (damage == u"cut") {
            // Every part is read out and the package is written again, with only workbook.xml
            // shortened by 3 bytes.
            QMap<QString, QByteArray> parts;
            for (const QString &name : {QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
                                        QStringLiteral("xl/_rels/workbook.xml.rels"),
                                        QStringLiteral("xl/worksheets/sheet1.xml"), QStringLiteral("xl/styles.xml"),
                                        QStringLiteral("xl/workbook.xml")})
                parts.insert(name, XlsxParts::read(path, name));
            QVERIFY(parts.value(QStringLiteral("xl/workbook.xml")).endsWith("</workbook>"));
            parts[QStringLiteral("xl/workbook.xml")].chop(3);
            QVERIFY(file.remove());
            QVERIFY(XlsxParts::write(path, parts));
            // The sheet part still ends properly, so only the workbook part is damaged.
            QVERIFY(XlsxParts::read(path, QStringLiteral("xl/worksheets/sheet1.xml")).endsWith("</worksheet>"));
        } else if (damage == u"claim") {
            // Every byte as written, but the sheet's headers promise more of them.
            const QByteArray sheet = XlsxParts::read(path, QStringLiteral("xl/worksheets/sheet1.xml"));
            // The sheet's bytes and checksum stay true, but its declared size is one byte larger.
            QVERIFY(XlsxParts::declare(path, QStringLiteral("xl/worksheets/sheet1.xml"), quint32(sheet.size() + 1),
                                       XlsxParts::checksum(sheet)));
        } else {
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            // Damage to the whole file: one middle byte XOR 0x5a, the last 100 bytes dropped, or
            // plain text in place of a zip.
            if (damage == u"flip")
                bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x5a);
            else if (damage == u"truncate")
                bytes.chop(100);
            else
                bytes = "eski dosya";
            // Empties the file and rewinds before writing, so the damaged bytes are the whole
            // file.
            QVERIFY(file.resize(0));
            QVERIFY(file.seek(0));
            QCOMPARE(file.write(bytes), bytes.size());
            file.close();
        }
        QVERIFY(!SpreadsheetExport::isWhole(path, {3001}));
    }

    void fitFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<QString>("fitted");
        // A star that takes 3 bytes in UTF-8.
        const QString star(QChar(0x2B50));
        QTest::newRow("short stays") << "liste.xlsx" << 255 << "liste.xlsx";
        // 250 + 5 = 255 bytes fits as it is. With 300 letters, the stem is cut to 250 so the name
        // stays at 255.
        QTest::newRow("exactly 255") << QString(250, u'a') + ".xlsx" << 255 << QString(250, u'a') + ".xlsx";
        QTest::newRow("ascii cut") << QString(300, u'a') + ".xlsx" << 255 << QString(250, u'a') + ".xlsx";
        // 90 stars take 275 bytes. 83 stars give 249 + 5 = 254 bytes, and 84 stars would give 257.
        QTest::newRow("3-byte letters") << star.repeated(90) + ".xlsx" << 255 << star.repeated(83) + ".xlsx";
        // Two-byte letters: 125*2 + 5 = 255 bytes exactly.
        QTest::newRow("2-byte letters") << QString("ş").repeated(200) + ".xlsx" << 255
                                        << QString("ş").repeated(125) + ".xlsx";
        // A flag is two code points of four bytes each: never half a flag.
        QTest::newRow("flags") << QString("🇹🇷").repeated(40) + ".xlsx" << 255 << QString("🇹🇷").repeated(31) + ".xlsx";
        QTest::newRow("no extension") << QString(300, u'b') << 255 << QString(255, u'b');
        // Only ".xlsx" is kept as the extension: 95 + 5 = 100 bytes.
        QTest::newRow("dotted name") << QString(300, u'c') + ".rapor.xlsx" << 100 << QString(95, u'c') + ".xlsx";
        // A tail of 300 characters is not treated as an extension. The whole name is cut to 2 +
        // 253 = 255 bytes.
        QTest::newRow("long tail is no extension") << "a." + QString(300, u'd') << 255 << "a." + QString(253, u'd');
        // A budget of 242 bytes: 79 stars make 237 + 5 = 242 bytes, and 80 stars would make 245.
        QTest::newRow("temporary room") << star.repeated(80) + ".xlsx" << 255 - 13 << star.repeated(79) + ".xlsx";
    }

    void fitFileName()
    {
        QFETCH(QString, name);
        QFETCH(int, maxBytes);
        QFETCH(QString, fitted);
        QCOMPARE(SpreadsheetExport::fitFileName(name, maxBytes), fitted);
        // Each expected result fits its own budget, checked in UTF-8 bytes.
        QVERIFY(fitted.toUtf8().size() <= maxBytes);
    }

    // A name the file system takes whose temporary name it would not: the
    // file is written under its own name and nothing else is left.
    void longNameWritten()
    {
        QTemporaryDir dir;
        // 83*3 + 5 = 254 bytes fits a 255-byte name limit. A longer temporary name derived from it
        // might not.
        const QString name = QString(QChar(0x2B50)).repeated(83) + QStringLiteral(".xlsx"); // 254 bytes
        const QString path = dir.filePath(name);
        RecordSet records = numberedRows(3);
        ScriptedPrompt prompt;
        QVERIFY2(ExportToExcel(records, path, {QStringLiteral("A")}, prompt), qPrintable(prompt.texts().join(u'|')));
        QVERIFY(prompt.shown.isEmpty());
        // Only the workbook, under its own name, remains in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }

    // A name past what the file system takes (a program that asked for it,
    // not the save dialog, which cuts it itself): the file is written under
    // the name cut, and that file is the one opened; no message grown
    // without bound, no freeze.
    void longNameCut()
    {
        QTemporaryDir dir;
        const QString star(QChar(0x2B50));
        // 100 stars make 305 bytes, over the limit. fitFileName's rule cuts them to 83 stars, 254
        // bytes.
        const QString path = dir.filePath(star.repeated(100) + QStringLiteral(".xlsx"));
        RecordSet records = numberedRows(3);
        ScriptedPrompt prompt;
        RecordingShell shell;
        QVERIFY2(ExportToExcelAndShow(records, path, {QStringLiteral("A")}, prompt, shell),
                 qPrintable(prompt.texts().join(u'|').left(2000)));
        const QString cut = star.repeated(83) + QStringLiteral(".xlsx");
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{cut});
        QCOMPARE(shell.calls.size(), 1);
        // The shell is asked to open the cut name, the file actually written, not the name asked
        // for.
        QCOMPARE(shell.calls.at(0).target, dir.filePath(cut));
    }

    void stoppedWriteLeavesNothing_data()
    {
        QTest::addColumn<int>("stopAfter");
        QTest::addColumn<bool>("replacing");
        // 1000 stops inside the first sheet. 70000 stops inside the second, with an older file in
        // place.
        QTest::newRow("first sheet") << 1000 << false;
        QTest::newRow("second sheet, replacing") << 70000 << true;
    }

    // The runner's stop, asked for while the rows are written: no box, no
    // file, no temporary file, no temporary file held open; an older file of
    // that name stays as it was.
    void stoppedWriteLeavesNothing()
    {
        QFETCH(int, stopAfter);
        QFETCH(bool, replacing);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("liste.xlsx"));
        if (replacing) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("eski") == 4);
        }
        RecordSet records = numberedRows(100000, 2);
        ScriptedPrompt prompt;
        RecordingShell shell;
        OffThread::Runner runner;
        // The write runs on the runner's thread, so the stop below can come from this thread while
        // rows are being written.
        SpreadsheetExport::WaitBox wait = onRunner(runner);
        // The stop comes from the GUI thread, as "Vazgeç" does, once the
        // row `stopAfter` has been handed to the writer.
        class StopAt final : public SpreadsheetExport::RowSource
        {
        public:
            StopAt(RecordSet &records, OffThread::Runner &runner, int at) : m_rows(records), m_runner(runner), m_at(at) {}
            int fieldCount() const override { return m_rows.fieldCount(); }
            qint64 rowCount() const override { return m_rows.rowCount(); }
            bool next(RecordSet::Row &row) override
            {
                // next runs on the runner's thread. A blocking queued call makes the test's thread
                // run requestStop, and the writer waits until it has. This would deadlock if next
                // ran on the runner object's own thread, which is why onRunner is used.
                if (++m_given == m_at)
                    QMetaObject::invokeMethod(&m_runner, [this] { m_runner.requestStop(); },
                                              Qt::BlockingQueuedConnection);
                return m_rows.next(row);
            }

        private:
            SpreadsheetExport::RecordSetRows m_rows;
            OffThread::Runner &m_runner;
            int m_at;
            int m_given = 0;
        };
        // The row source is made when the export opens its rows. Here it ignores the job and the
        // error pointer.
        const SpreadsheetExport::OpenRows rows = [&](OffThread::Job &, QString *) {
            return std::make_unique<StopAt>(records, runner, stopAfter);
        };
        const QStringList openBefore = openButRemoved();
        bool written = true;
        QVERIFY(!ExportToExcelAndShow(rows, path, {QStringLiteral("A")}, prompt, shell, wait, &written));
        QVERIFY(!written);
        QVERIFY(runner.stopRequested());
        // The export stops within 1000 rows of the request: m_done ends between stopAfter-1 and
        // stopAfter+999.
        QVERIFY2(m_done >= stopAfter - 1 && m_done < stopAfter + 1000, qPrintable(QString::number(m_done)));
        QVERIFY2(prompt.shown.isEmpty(), qPrintable(prompt.texts().join(u'|')));
        QVERIFY(shell.calls.isEmpty());
        // Without an old file the folder is empty. With one, it holds only that file, unchanged.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 replacing ? QStringList{QStringLiteral("liste.xlsx")} : QStringList{});
        if (replacing) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("eski"));
        }
        QCOMPARE(openButRemoved(), openBefore);
    }

    void stopAtEveryStep_data()
    {
        // Shared with everyStepReached's steps: adds the rows with the step and occurrence columns
        // this test fetches.
        addEveryStepRows();
    }

    // "Vazgeç" (the runner's stop, from the GUI thread) at every step up to
    // the last one that changes the user's file: the old file byte-identical,
    // the call says not written, no box, nothing opened, nothing of the new
    // file left on the disk or held open. Unstopped, the same export writes.
    void stopAtEveryStep()
    {
        QFETCH(SpreadsheetExport::Step, step);
        QFETCH(int, occurrence);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("liste.xlsx"));
        // 14 bytes, including a NUL and 0xFF, so any rewrite or re-encoding would show in the
        // comparison.
        const QByteArray old("eski dosya \x00\xff", 14);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
        }
        // 5000 rows past one sheet, so every step, including the second sheet's, can be reached.
        RecordSet records = numberedRows(SpreadsheetExport::RowsPerSheet + 5000, 2);
        ScriptedPrompt prompt;
        RecordingShell shell;
        OffThread::Runner runner;
        // Asks the runner to stop when the given step is reached for the given time.
        const StepTrigger trigger(step, occurrence, [&runner] { runner.requestStop(); });
        const QStringList openBefore = openButRemoved();
        bool written = true;
        QVERIFY(!ExportToExcelAndShow(records, path, {QStringLiteral("A")}, prompt, shell, onRunner(runner), &written));
        QVERIFY(trigger.fired());
        QVERIFY(!written);
        QVERIFY2(prompt.shown.isEmpty(), qPrintable(prompt.texts().join(u'|')));
        QVERIFY(shell.calls.isEmpty());
        // The folder holds only the old file, byte for byte. No new file or temporary file
        // remains, and nothing extra is held open.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("liste.xlsx")});
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), old);
        QCOMPARE(openButRemoved(), openBefore);
        // No later step was begun once the stop was heard.
        QCOMPARE(trigger.steps().last(), step);
    }

    // The steps an export goes through, in order, when nothing stops it.
    void everyStepReached()
    {
        using Step = SpreadsheetExport::Step;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("liste.xlsx"));
        RecordSet records = numberedRows(SpreadsheetExport::RowsPerSheet + 5000, 2);
        ScriptedPrompt prompt;
        RecordingShell shell;
        OffThread::Runner runner;
        // The trigger's action does nothing. It is used here only for its record of the steps
        // begun.
        const StepTrigger trigger(Step::Replace, 2, [] {});
        QVERIFY(ExportToExcelAndShow(records, path, {QStringLiteral("A")}, prompt, shell, onRunner(runner)));
        // Two sheets give two SheetRows/SheetSaved pairs, followed by names, headings, assembly,
        // the check and the replacement.
        QCOMPARE(trigger.steps(), (QList<Step>{Step::OpenRows, Step::SheetRows, Step::SheetSaved, Step::SheetRows,
                                               Step::SheetSaved, Step::SheetNames, Step::SheetHeadings,
                                               Step::Assembly, Step::Check, Step::Replace}));
        QCOMPARE(shell.calls.size(), 1);
    }

    // Rows that fail to read part-way: the failure named, no file left.
    void rowsThatFailToRead()
    {
        // Claims 100 rows but gives only values 1 to 40. The 41st call fails and sets an error
        // text.
        class Failing final : public SpreadsheetExport::RowSource
        {
        public:
            int fieldCount() const override { return 1; }
            qint64 rowCount() const override { return 100; }
            bool next(RecordSet::Row &row) override
            {
                if (m_n == 40) {
                    m_error = QStringLiteral("Veritabanı dosyası bozuk.");
                    return false;
                }
                row = {++m_n};
                return true;
            }
            QString error() const override { return m_error; }

        private:
            int m_n = 0;
            QString m_error;
        };
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("liste.xlsx"));
        ScriptedPrompt prompt;
        // The row factory is passed straight to ExportToExcel, with no record set involved.
        QVERIFY(!ExportToExcel([](OffThread::Job &, QString *) { return std::make_unique<Failing>(); }, path, {QStringLiteral("A")},
                               prompt));
        QCOMPARE(prompt.shown.size(), 1);
        // The box carries the source's own error text.
        QVERIFY2(prompt.shown.at(0).text.contains(QStringLiteral("Veritabanı dosyası bozuk.")),
                 qPrintable(prompt.shown.at(0).text));
        // Nothing at all is left in the folder, neither the workbook nor a temporary file.
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    void showFailsWhenNothingOpensTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rapor.xlsx"));
        RecordSet records = numberedRows(1);
        ScriptedPrompt prompt;
        RecordingShell shell;
        // The shell reports that it could not open the file.
        shell.result = false;
        QVERIFY(!ExportToExcelAndShow(records, path, {QStringLiteral("A")}, prompt, shell));
        // Two boxes: the completion box first, then a critical one ending with the show-failed
        // line.
        QCOMPARE(prompt.shown.size(), 2);
        QCOMPARE(prompt.shown.at(1).title, QStringLiteral("Uyarı"));
        QCOMPARE(prompt.shown.at(1).icon, Prompt::Icon::Critical);
        QVERIFY(prompt.shown.at(1).text.endsWith(QLatin1Char('\n') + showFailed));
        QVERIFY(QFile::exists(path)); // the file itself was written
    }

    void saveDialog_data()
    {
        // Names are typed relative to a fresh folder; "" cancels the dialog.
        // Each step the user sees: "save" (the dialog), "replace" or "create" (its questions).
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("steps");
        using L = QStringList;
        // Columns: each name typed, files already present, answers to the questions in order, the
        // path expected back, and the boxes seen.
        QTest::newRow("cancelled") << L{""} << L{} << QList<bool>{} << QString() << L{"save"};
        QTest::newRow("new name, extension added") << L{"liste"} << L{} << QList<bool>{true} << "liste.xlsx"
                                                   << L{"save", "create"};
        QTest::newRow("new name with extension") << L{"liste.xlsx"} << L{} << QList<bool>{true} << "liste.xlsx"
                                                 << L{"save", "create"};
        QTest::newRow("creation refused, then cancelled")
            << L{"liste", ""} << L{} << QList<bool>{false} << QString() << L{"save", "create", "save"};
        // With its extension typed the dialog itself asked before replacing.
        QTest::newRow("existing file, extension typed") << L{"liste.xlsx"} << L{"liste.xlsx"} << QList<bool>{}
                                                        << "liste.xlsx" << L{"save"};
        QTest::newRow("existing file, extension added")
            << L{"liste"} << L{"liste.xlsx"} << QList<bool>{true} << "liste.xlsx" << L{"save", "replace"};
        QTest::newRow("replacing refused, another name")
            << L{"liste", "yeni"} << L{"liste.xlsx"} << QList<bool>{false, true} << "yeni.xlsx"
            << L{"save", "replace", "save", "create"};
        QTest::newRow("dotted folder") << L{"a.b/liste"} << L{} << QList<bool>{true} << "a.b/liste.xlsx"
                                       << L{"save", "create"};
        // 252 bytes typed: the extension would take it past 255, the name is cut for it.
        const QString stars = QString(QChar(0x2B50)).repeated(84);
        // 84 stars take 252 bytes, and adding ".xlsx" would make 257. One star is dropped, giving
        // 83*3 + 5 = 254.
        QTest::newRow("extension past 255 bytes") << L{stars} << L{} << QList<bool>{true}
                                                  << stars.chopped(1) + ".xlsx" << L{"save", "create"};
    }

    void saveDialog()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, existing);
        QFETCH(QList<bool>, answers);
        QFETCH(QString, result);
        QFETCH(QStringList, steps);
        QTemporaryDir dir;
        // The folder with a dot in its name. The extension must still be added to the file name
        // inside it.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("a.b")));
        // Present files are created empty. Only their existence matters to the dialog's questions.
        for (const QString &name : existing) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        ScriptedPrompt prompt;
        // An empty typed name is queued as a null path, which cancels the dialog.
        for (const QString &name : typed)
            prompt.queuePath(name.isEmpty() ? QString() : dir.filePath(name));
        for (bool yes : answers)
            prompt.queueAnswer(yes ? Prompt::Answer::Yes : Prompt::Answer::No);

        // A cancelled dialog returns a null path. Otherwise the result is the full path in the
        // fresh folder.
        QCOMPARE(GetExcelFileToSave(prompt), result.isEmpty() ? QString() : dir.filePath(result));

        QStringList seen;
        for (const ScriptedPrompt::Shown &box : std::as_const(prompt.shown)) {
            QCOMPARE(box.title, QStringLiteral("Save As"));
            // A dialog box's recorded text is compared exactly, and the box is counted as "save".
            if (box.kind == QLatin1String("save")) {
                QCOMPARE(box.text, QStringLiteral("/|Microsoft Excel Dosyaları (*.xlsx)"));
                seen << QStringLiteral("save");
                continue;
            }
            QCOMPARE(box.kind, QStringLiteral("message"));
            QCOMPARE(box.buttons, Prompt::Buttons::YesNo);
            // A question is told apart by its ending: the replace question has a warning icon and
            // starts with the path, any other is the create question with a question icon.
            if (box.text.endsWith(QStringLiteral(" zaten var.\nDeğiştirmek istiyor musunuz?"))) {
                QCOMPARE(box.icon, Prompt::Icon::Warning);
                QVERIFY(box.text.startsWith(dir.filePath(QStringLiteral("liste.xlsx"))));
                seen << QStringLiteral("replace");
            } else {
                QVERIFY2(box.text.endsWith(QStringLiteral("\nBu dosya yok.\nDosya oluşturulsun mu?")),
                         qPrintable(box.text));
                QCOMPARE(box.icon, Prompt::Icon::Question);
                seen << QStringLiteral("create");
            }
        }
        // The boxes seen must match the expected steps in number and order.
        QCOMPARE(seen, steps);
    }
};

// Creates a QCoreApplication with no GUI and runs the test functions on the main thread. That
// thread owns the runner that the blocking queued call reaches.
QTEST_GUILESS_MAIN(TestSpreadsheetExport)
#include "tst_spreadsheetexport.moc"

// .xls workbooks through the reader and the helper program the programs use:
// long texts over continuation records read as xlrd reads them, containers
// whose sector chains loop refused as damaged, a password known from the
// container's directory or the workbook's password record only.
#include "core/sheets/cellformat.h"
#include "core/sheets/spreadsheetreader.h"
#include "import/spreadsheetimport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Debian's Python modules belong to this interpreter, not to whichever
// python3 comes first on PATH.
const QString debianPython = QStringLiteral("/usr/bin/python3");
const QString fixtures = QStringLiteral(TEXTORIA_XLS_FIXTURES);

// Runs the fixture script; its standard output, or a failure with why.
bool runFixtures(const QStringList &args, QByteArray *out, QString *why)
{
    QProcess p;
    p.start(debianPython, QStringList{fixtures} + args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *why = QStringLiteral("%1 %2: %3").arg(fixtures, args.join(u' '), QString::fromUtf8(p.readAllStandardError()));
        return false;
    }
    *out = p.readAllStandardOutput();
    return true;
}

struct XlrdCell {
    int sheet, row, column;
    QString text; // as our reader shows it
    bool number = false; // xlrd read a number: NaN or an infinity when text is empty
};

// What xlrd reads, shown as our reader shows a cell: texts as the script
// shows them (dates, padded numbers, booleans and errors among them), other
// numbers in their digits.
QList<XlrdCell> xlrdCells(const QByteArray &answer)
{
    QList<XlrdCell> cells;
    for (const QByteArray &line : answer.split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() != 4)
            continue;
        XlrdCell cell{f[0].toInt(), f[1].toInt(), f[2].toInt(), {}};
        if (f[3].startsWith('"')) {
            cell.text = QJsonDocument::fromJson("[" + f[3] + "]").array().at(0).toString();
        } else {
            cell.number = true;
            if (f[3] != "nan" && f[3] != "inf" && f[3] != "-inf")
                cell.text = CellFormat::numberText(f[3].toDouble());
        }
        cells.append(cell);
    }
    return cells;
}

// The first cell xlrd read as a number that is none; nullptr when none.
const XlrdCell *firstNotANumber(const QList<XlrdCell> &cells)
{
    for (const XlrdCell &cell : cells)
        if (cell.number && cell.text.isEmpty())
            return &cell;
    return nullptr;
}

} // namespace

class TestXlsRead : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes a fixture of that kind (a name ending in .xlsx: a .xlsx
    // workbook); its path, or the empty text with why.
    QString fixture(const QString &kind, QString *why)
    {
        const QString path = m_dir.filePath(kind.endsWith(QStringLiteral(".xlsx")) ? kind : kind + QStringLiteral(".xls"));
        QByteArray ignored;
        return runFixtures({QStringLiteral("write"), kind, path}, &ignored, why) ? path : QString();
    }

    // Writes a fixture of that kind to *path, and *expected what xlrd reads
    // in it, or in a fixture of the kind xlrdReads; why it could not, or empty.
    QString fixtureRead(const QString &kind, const QString &xlrdReads, QString *path, QList<XlrdCell> *expected)
    {
        QString why;
        *path = fixture(kind, &why);
        const QString xlrdPath = xlrdReads == kind ? *path : fixture(xlrdReads, &why);
        QByteArray answer;
        if (path->isEmpty() || xlrdPath.isEmpty() || !runFixtures({QStringLiteral("cells"), xlrdPath}, &answer, &why))
            return why;
        *expected = xlrdCells(answer);
        return {};
    }

private slots:
    // Every cell xlrd reads, read the same through the helper, and no other.
    // Where xlrd cannot read a fixture at all (a format record cut inside a
    // two-byte character, or before its count), the cells are those xlrd
    // reads in its twin whose record is whole: the format decides nothing for
    // them beyond general.
    void agreesWithXlrd_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("xlrdReads");
        QTest::addColumn<int>("cells");
        QTest::newRow("20,000 letters") << "letters" << "letters" << 1;
        QTest::newRow("10,000 ş beside a number") << "sh-number" << "sh-number" << 2;
        QTest::newRow("10,000 ş alone") << "sh-alone" << "sh-alone" << 1;
        QTest::newRow("two-byte then one-byte over CONTINUE") << "switching" << "switching" << 3;
        QTest::newRow("a cell reading EncryptedPackage") << "text-cell-marker" << "text-cell-marker" << 3;
        QTest::newRow("65,536 rows") << "rows-65536" << "rows-65536" << 2 * 65536;
        QTest::newRow("Excel 5/95 in the Turkish code page") << "biff5" << "biff5" << 4;
        QTest::newRow("a small workbook in the mini stream") << "small" << "small" << 2;
        // 3 | 2 | 02.01.2009, a text over STRING, a boolean, an error, an empty
        // text (no value), 0x0206 and 0x0006 beside them, STRING after SHRFMLA.
        QTest::newRow("formulas numbered 0x0406 and 0x0206") << "formula-ids" << "formula-ids" << 12;
        QTest::newRow("format record one character short of its count") << "format-short" << "format-short" << 164;
        QTest::newRow("format record whole") << "format-whole" << "format-whole" << 164;
        QTest::newRow("Excel 5/95 format record short of its count") << "biff5-format-short" << "biff5-format-short" << 4;
        QTest::newRow("format record cut in a two-byte character") << "format-wide" << "format-whole" << 164;
        QTest::newRow("format record without its count") << "format-count" << "format-whole" << 164;
        QTest::newRow("format record without its id") << "format-id" << "format-whole" << 164;
        QTest::newRow("formats of zeros alone, by xlwt") << "zero-format" << "zero-format" << 10;
        QTest::newRow("an office's formats, by xlwt") << "office-formats" << "office-formats" << 60;
    }

    void agreesWithXlrd()
    {
        QFETCH(QString, kind);
        QFETCH(QString, xlrdReads);
        QFETCH(int, cells);
        QString path;
        QList<XlrdCell> expected;
        const QString why = fixtureRead(kind, xlrdReads, &path, &expected);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QCOMPARE(expected.size(), cells); // xlrd read the fixture as written

        SpreadsheetReader reader;
        QVERIFY2(reader.open(path), qPrintable(reader.errorText()));
        QCOMPARE(reader.format(), SpreadsheetReader::Format::Xls);
        QList<SpreadsheetReader::Table> tables;
        for (int s = 0; s < reader.sheetNames().size(); ++s) {
            SpreadsheetReader::Table table;
            QVERIFY2(reader.readSheet(s, &table), qPrintable(reader.errorText()));
            tables.append(table);
        }
        const auto at = [&](int sheet, int row, int column) {
            const SpreadsheetReader::Table &t = tables.value(sheet);
            return row == 0 ? t.header.value(column) : t.rows.value(row - 1).value(column);
        };
        int ours = 0;
        for (const SpreadsheetReader::Table &t : std::as_const(tables)) {
            for (const QString &c : t.header)
                ours += !c.isNull();
            for (const QStringList &r : t.rows)
                for (const QString &c : r)
                    ours += !c.isNull();
        }
        for (const XlrdCell &cell : expected) {
            const QString text = at(cell.sheet, cell.row, cell.column);
            if (text != cell.text)
                QFAIL(qPrintable(QStringLiteral("sheet %1 row %2 column %3: %4 characters \"%5...\", xlrd %6 \"%7...\"")
                                     .arg(cell.sheet)
                                     .arg(cell.row)
                                     .arg(cell.column)
                                     .arg(text.size())
                                     .arg(text.left(12))
                                     .arg(cell.text.size())
                                     .arg(cell.text.left(12))));
        }
        QCOMPARE(ours, int(expected.size()));
    }

    // Each kind of cell record as the reader shows it: numbers in their
    // digits, booleans and errors as Excel words them, a formula by its last
    // result (its text continued with a switch of width), dates by the
    // workbook's own format and a built-in one, in its 1904 calendar.
    void cellKinds()
    {
        QString why;
        const QString path = fixture(QStringLiteral("kinds"), &why);
        QVERIFY2(!path.isEmpty(), qPrintable(why));
        SpreadsheetReader reader;
        QVERIFY2(reader.open(path), qPrintable(reader.errorText()));
        SpreadsheetReader::Table table;
        QVERIFY2(reader.readSheet(0, &table), qPrintable(reader.errorText()));
        QCOMPARE(table.header, (QStringList{QStringLiteral("5321234567"), QStringLiteral("42"), QStringLiteral("1,5"),
                                            QStringLiteral("7"), QStringLiteral("8")}));
        QCOMPARE(table.rows.size(), 3);
        QCOMPARE(table.rows.at(0), (QStringList{QStringLiteral("DOĞRU"), QStringLiteral("#DIV/0!"), QStringLiteral("12,5"),
                                                QStringLiteral("YANLIŞ"), QString(6000, u'ü')}));
        QCOMPARE(table.rows.at(1), (QStringList{QStringLiteral("15.03.1980"), QStringLiteral("15.03.1980 12:00:00")}));
        QCOMPARE(table.rows.at(2), (QStringList{QStringLiteral("Eski etiket"), QStringLiteral("Zengin")}));
    }

    // A number that is none (a NaN with its sign bit or without, an infinity
    // either way; in a NUMBER or RK record or as a formula's last result, or
    // in a .xlsx sheet as writers spell it) is a damaged cell, alike in both
    // formats: the sheet is not taken whole, the lines above it are handed on
    // as xlrd reads them, and the reason names the sheet, the row and the cell.
    void notANumber_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("xlrdReads"); // a .xlsx workbook: the .xls of the same cells
        QTest::addColumn<QString>("sheet");
        const QString contacts = QStringLiteral("Kişiler");
        QTest::newRow("NaN") << "nan" << "nan" << contacts;
        QTest::newRow("NaN with its sign bit") << "nan-signed" << "nan-signed" << contacts;
        QTest::newRow("infinity") << "inf" << "inf" << contacts;
        QTest::newRow("negative infinity") << "-inf" << "-inf" << contacts;
        QTest::newRow("infinity in an RK record") << "inf-rk" << "inf-rk" << "S1";
        QTest::newRow("NaN as the result of a 0x0406 formula") << "nan-formula" << "nan-formula" << "S1";
        QTest::newRow(".xlsx: NaN") << "nan.xlsx" << "nan" << contacts;
        QTest::newRow(".xlsx: -nan") << "nan-signed.xlsx" << "nan-signed" << contacts;
        QTest::newRow(".xlsx: Infinity") << "inf.xlsx" << "inf" << contacts;
        QTest::newRow(".xlsx: -inf") << "-inf.xlsx" << "-inf" << contacts;
    }

    void notANumber()
    {
        QFETCH(QString, kind);
        QFETCH(QString, xlrdReads);
        QFETCH(QString, sheet);
        QString path;
        QList<XlrdCell> expected;
        const QString why = fixtureRead(kind, xlrdReads, &path, &expected);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        const XlrdCell *bad = firstNotANumber(expected);
        QVERIFY(bad); // xlrd read the number that is none where it was written
        const QString reason = SpreadsheetErrors::notANumber(path, sheet, {bad->row, bad->column});
        QVERIFY2(reason.contains(QStringLiteral("\"%1\" sayfasının %2. satırındaki").arg(sheet).arg(bad->row + 1)),
                 qPrintable(reason));

        SpreadsheetReader reader;
        QVERIFY2(reader.open(path), qPrintable(reader.errorText()));
        QCOMPARE(reader.sheetNames().value(0), sheet);
        SpreadsheetReader::Table table;
        QVERIFY(!reader.readSheet(0, &table));
        QCOMPARE(reader.failure(), SpreadsheetReader::Failure::NotANumber);
        QCOMPARE(reader.errorText(), reason);

        QMap<std::pair<int, int>, QString> handed;
        const bool read = reader.readRows(0, [&](int line, QStringList &row) {
            for (int c = 0; c < row.size(); ++c)
                if (!row.at(c).isNull())
                    handed.insert({line, c}, row.at(c));
            return true;
        });
        QVERIFY(!read);
        QCOMPARE(reader.errorText(), reason);
        QMap<std::pair<int, int>, QString> above;
        for (const XlrdCell &cell : expected)
            if (cell.row < bad->row)
                above.insert({cell.row, cell.column}, cell.text);
        QVERIFY(above.size() > 2);
        QCOMPARE(handed, above);
    }

    // A container whose tables cannot be followed is damaged, said at once,
    // and nothing of it is imported; a password is known from the
    // container's directory or the workbook's password record.
    void refusedFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("password");
        QTest::newRow("workbook chain loops back in its middle") << "loop-middle" << false;
        QTest::newRow("directory chain points at itself") << "loop-directory" << false;
        QTest::newRow("mini chain loops back") << "loop-mini" << false;
        QTest::newRow("chain leaves the allocation table") << "chain-off-file" << false;
        QTest::newRow("workbook password record") << "filepass" << true;
        QTest::newRow("encrypted package, directory past 9 MB") << "encrypted-late" << true;
    }

    void refusedFiles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, password);
        QString why;
        const QString path = fixture(kind, &why);
        QVERIFY2(!path.isEmpty(), qPrintable(why));
        const QString expected = password ? SpreadsheetErrors::passwordProtected(path) : SpreadsheetErrors::corrupt(path);
        SpreadsheetReader reader;
        QVERIFY(!reader.open(path));
        QCOMPARE(reader.errorText(), expected);
        QVERIFY(reader.sheetNames().isEmpty());
        // The import wizard opens it the same way: no sheet to choose, the cause said.
        SpreadsheetImport import;
        QVERIFY(!import.open(path));
        QCOMPARE(import.errorText(), expected);
    }
};

QTEST_MAIN(TestXlsRead)
#include "tst_xlsread.moc"

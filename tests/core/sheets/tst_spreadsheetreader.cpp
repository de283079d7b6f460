#include "core/sheets/sendfile.h"
#include "core/sheets/spreadsheetreader.h"
#include "core/sheets/textsheet.h"
#include "core/sheets/xlsxscanner.h"
#include "core/sheets/zipreader.h"
#include "core/text/textcodec.h"
#include "hostilebooks.h"
#include "support/seededrun.h"
#include "textmodel.h"
#include "xlsxparts.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <csignal>
#include <ctime>
#include <unistd.h>

namespace {

// Debian's Python modules belong to this interpreter, not to whichever
// python3 comes first on PATH.
const QString debianPython = QStringLiteral("/usr/bin/python3");

// What every pass of the text reader makes of a file read in blocks of the
// given size: the survey, the rows as text, the glance and the rows as bytes.
struct TextReading {
    bool surveyed = false;
    qint64 lines = 0;
    int columns = 0;
    std::vector<int> undecoded;
    bool rowsRead = false;
    QList<QStringList> rows;
    bool glanced = false;
    qint64 counted = 0;
    bool straight = false;
    bool straightRead = false;
    QList<QStringList> straightRows;
    bool operator==(const TextReading &) const = default;
    QByteArray describe() const
    {
        QByteArray text = "surveyed " + QByteArray::number(surveyed) + ", " + QByteArray::number(lines) + " lines, "
                          + QByteArray::number(columns) + " wide, undecoded";
        for (const int line : undecoded)
            text += " " + QByteArray::number(line);
        text += ", rows read " + QByteArray::number(rowsRead) + ", glance " + QByteArray::number(glanced) + " "
                + QByteArray::number(counted) + ", straight " + QByteArray::number(straight) + " read "
                + QByteArray::number(straightRead) + ", rows";
        for (const QStringList &row : rows)
            text += " [" + row.join(u'|').toUtf8().toPercentEncoding() + "]";
        text += ", as bytes";
        for (const QStringList &row : straightRows)
            text += " [" + row.join(u'|').toUtf8().toPercentEncoding() + "]";
        return text;
    }
};
TextReading readText(const QString &path, const SpreadsheetReader::TextOptions &text, qsizetype block)
{
    TextReading reading;
    SpreadsheetReader::Options options;
    options.textBlockBytes = block;
    SpreadsheetReader reader(options);
    SpreadsheetReader::SheetShape shape;
    reading.surveyed = reader.openText(path, text) && reader.surveySheet(0, &shape);
    reading.lines = shape.lines;
    reading.columns = shape.columns;
    reading.undecoded = reader.undecodedLines();
    if (reading.surveyed)
        reading.rowsRead = reader.readRows(0, [&reading](int line, QStringList &row) {
            reading.rows << (QStringList{QString::number(line)} + row);
            return true;
        });
    SpreadsheetReader quick(options);
    reading.glanced = quick.openText(path, text) && quick.surveyTextLines(&reading.counted);
    reading.straight = reading.glanced && quick.readsUtf8Straight();
    if (reading.straight)
        reading.straightRead = quick.readUtf8Rows([&reading](int line, const std::vector<QByteArrayView> &cells) {
            QStringList row{QString::number(line)};
            for (const QByteArrayView cell : cells)
                row << QString::fromUtf8(cell);
            reading.straightRows << row;
            return true;
        });
    return reading;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Runs a Python script that writes a fixture; the empty text on success, else why not.
QString runPython(const QString &script, const QStringList &args)
{
    if (!QFileInfo::exists(debianPython))
        return QStringLiteral("no %1").arg(debianPython);
    QProcess p;
    p.start(debianPython, QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString::fromUtf8(p.readAllStandardError());
    return {};
}

QByteArray sheetXml(const QByteArray &rows, const QByteArray &prefix = {})
{
    const QByteArray p = prefix.isEmpty() ? QByteArray() : prefix + ':';
    const QByteArray ns = prefix.isEmpty() ? "xmlns" : "xmlns:" + prefix;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<" + p + "worksheet " + ns
           + "=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><" + p + "dimension ref=\"A1\"/><" + p
           + "sheetData>" + rows + "</" + p + "sheetData><" + p + "pageMargins left=\"0.7\"/></" + p + "worksheet>";
}

// A sheet of `count` rows (a number, a name, a number with a fraction in
// column C) whose C cell in row `badRow` (1-based) holds a NaN.
QByteArray nanSheetXml(int count, int badRow)
{
    QByteArray rows;
    for (int r = 1; r <= count; ++r) {
        const QByteArray n = QByteArray::number(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + QByteArray::number(5320000000LL + r)
                + "</v></c><c r=\"B" + n + "\" t=\"inlineStr\"><is><t>Ki\xc5\x9fi " + n + "</t></is></c><c r=\"C" + n
                + "\"><v>" + (r == badRow ? QByteArray("NaN") : QByteArray::number(r) + ".25") + "</v></c></row>";
    }
    return sheetXml(rows);
}

const QByteArray stylesXml =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"[$-41F]dd\\.mm\\.yyyy\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"#,##0.00 &quot;TL&quot;\"/></numFmts>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
    "<cellXfs count=\"5\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
    "<xf numFmtId=\"22\"/></cellXfs></styleSheet>";

// Peak resident memory since the last reset, in MiB.
double peakMemoryMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void putWord(QByteArray &bytes, qsizetype at, quint32 value)
{
    qToLittleEndian<quint32>(value, bytes.data() + at);
}

// A compound file laid out as a writer may lay it out, its directory last:
// the streams' sectors (each stream in sectors of its own, however small),
// the allocation table, the table's extension past 109 sectors, then one
// directory sector (the root and up to three streams). With loopingDirectory
// the directory's chain leads back to itself.
QByteArray compoundFile(const QList<std::pair<QString, QByteArray>> &streams, bool loopingDirectory = false)
{
    constexpr quint32 size = 512, perTable = size / 4, end = 0xFFFFFFFE, free = 0xFFFFFFFF;
    std::vector<quint32> fat;
    QByteArray data;
    QList<quint32> firsts;
    for (const auto &[name, bytes] : streams) {
        const auto first = quint32(fat.size());
        const quint32 n = std::max<quint32>(1, quint32((bytes.size() + size - 1) / size));
        for (quint32 i = 0; i < n; ++i)
            fat.push_back(i + 1 < n ? first + i + 1 : end);
        QByteArray padded = bytes;
        padded.resize(qsizetype(n) * size, '\0');
        data += padded;
        firsts.append(first);
    }
    const auto dataSectors = quint32(fat.size());
    quint32 tables = 1, extensions = 0;
    for (;; ++tables) {
        extensions = tables > 109 ? (tables - 109 + perTable - 2) / (perTable - 1) : 0;
        if (perTable * tables >= dataSectors + tables + extensions + 1)
            break;
    }
    const quint32 firstExtension = dataSectors + tables, directory = firstExtension + extensions;
    fat.insert(fat.end(), tables, 0xFFFFFFFD);
    fat.insert(fat.end(), extensions, 0xFFFFFFFC);
    fat.push_back(loopingDirectory ? directory : end);
    fat.resize(std::size_t(tables) * perTable, free);

    QByteArray out(size, '\0');
    out.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    qToLittleEndian<quint16>(0x3E, out.data() + 0x18);
    qToLittleEndian<quint16>(3, out.data() + 0x1A);
    qToLittleEndian<quint16>(0xFFFE, out.data() + 0x1C);
    qToLittleEndian<quint16>(9, out.data() + 0x1E);
    qToLittleEndian<quint16>(6, out.data() + 0x20);
    putWord(out, 0x2C, tables);
    putWord(out, 0x30, directory);
    putWord(out, 0x38, 4096);
    putWord(out, 0x3C, end);
    putWord(out, 0x44, extensions ? firstExtension : end);
    putWord(out, 0x48, extensions);
    for (quint32 i = 0; i < 109; ++i)
        putWord(out, 0x4C + 4 * i, i < tables ? dataSectors + i : free);
    out += data;
    QByteArray table(qsizetype(tables) * size, '\0');
    for (std::size_t i = 0; i < fat.size(); ++i)
        putWord(table, qsizetype(i) * 4, fat[i]);
    out += table;
    for (quint32 e = 0; e < extensions; ++e) {
        QByteArray sector(size, '\0');
        for (quint32 i = 0; i < perTable - 1; ++i) {
            const quint32 t = 109 + e * (perTable - 1) + i;
            putWord(sector, 4 * i, t < tables ? dataSectors + t : free);
        }
        putWord(sector, 4 * (perTable - 1), e + 1 < extensions ? firstExtension + e + 1 : end);
        out += sector;
    }
    QByteArray entries(size, '\0');
    const auto entry = [&entries](int i, const QString &name, quint8 type, quint32 first, quint32 length, quint32 right,
                                  quint32 child) {
        const qsizetype at = qsizetype(i) * 128;
        for (qsizetype c = 0; c < name.size(); ++c)
            qToLittleEndian<quint16>(name.at(c).unicode(), entries.data() + at + 2 * c);
        qToLittleEndian<quint16>(quint16((name.size() + 1) * 2), entries.data() + at + 0x40);
        entries[at + 0x42] = char(type);
        entries[at + 0x43] = 1;
        putWord(entries, at + 0x44, 0xFFFFFFFF);
        putWord(entries, at + 0x48, right);
        putWord(entries, at + 0x4C, child);
        putWord(entries, at + 0x74, first);
        putWord(entries, at + 0x78, length);
    };
    entry(0, QStringLiteral("Root Entry"), 5, end, 0, 0xFFFFFFFF, streams.isEmpty() ? 0xFFFFFFFF : 1);
    for (int i = 0; i < std::min<int>(3, int(streams.size())); ++i)
        entry(i + 1, streams.at(i).first, 2, firsts.at(i), quint32(streams.at(i).second.size()),
              i + 1 < streams.size() ? quint32(i + 2) : 0xFFFFFFFF, 0xFFFFFFFF);
    out += entries;
    return out;
}

SpreadsheetReader::Table readFirst(const QString &path, QString *error = nullptr)
{
    SpreadsheetReader reader;
    SpreadsheetReader::Table table;
    if (!reader.open(path) || !reader.readSheet(0, &table)) {
        if (error)
            *error = reader.errorText();
    }
    return table;
}

} // namespace

class TestSpreadsheetReader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString file(const QString &name) const { return m_dir.filePath(name); }

    // The send-from-file pages' reading of a text file, side by side with the
    // reader's full survey and its rows: the same outcome, rows and
    // undecodable lines. `counted` is what the pages heard of its lines.
    struct AsSurveyed {
        bool surveyed = false;
        SpreadsheetReader::SheetShape shape;
        qint64 counted = -1;
        std::vector<int> undecoded;
        qint64 straightRows = 0; // rows handed on as their UTF-8 bytes
    };
    AsSurveyed readAsSurveyed(const QString &path, const QByteArray &separator, const QByteArray &what)
    {
        AsSurveyed out;
        const SpreadsheetReader::TextOptions text{QString::fromLatin1(separator), 2, !separator.isEmpty()};
        SpreadsheetReader reader;
        if (!reader.openText(path, text)) {
            QTest::qFail(what.constData(), __FILE__, __LINE__);
            return out;
        }
        out.surveyed = reader.surveySheet(0, &out.shape);
        QList<QStringList> expected;
        if (out.surveyed && !reader.readRows(0, [&](int, QStringList &row) {
                expected << row;
                return true;
            })) {
            QTest::qFail(what.constData(), __FILE__, __LINE__);
            return out;
        }
        QList<QStringList> rows;
        SendFileTable::Stream to;
        to.lines = [&](qint64 n) { out.counted = n; };
        to.row = [&](QStringList &row) {
            rows << row;
            return true;
        };
        const SendFileTable::Outcome outcome =
            SendFileTable::stream(path, false, {QString::fromLatin1(separator), 2}, to, &out.undecoded);
        const SendFileTable::Outcome wanted = !out.surveyed ? SendFileTable::Outcome::CannotOpen
                                              : expected.isEmpty() && out.undecoded.empty()
                                                  ? SendFileTable::Outcome::EmptyTextFile
                                                  : SendFileTable::Outcome::Read;
        [&] {
            QVERIFY2(outcome == wanted, what.constData());
            QVERIFY2(out.undecoded == reader.undecodedLines(), what.constData());
            if (!out.surveyed)
                return;
            QVERIFY2(rows.size() == expected.size(),
                     (what + ": " + QByteArray::number(rows.size()) + " rows, the survey's "
                      + QByteArray::number(expected.size()))
                         .constData());
            for (qsizetype i = 0; i < rows.size(); ++i)
                QVERIFY2(rows.at(i) == expected.at(i), (what + ", row " + QByteArray::number(i)).constData());
            // Room and progress: never fewer lines than the survey counts.
            QVERIFY2(out.counted >= out.shape.lines, what.constData());
        }();
        if (QTest::currentTestFailed())
            return out;
        // The same reading taking a clean UTF-8 file's rows as their bytes:
        // the same rows, each cell's bytes being its text.
        QList<QStringList> straight;
        SendFileTable::Stream bytes;
        bytes.row = [&](QStringList &row) {
            straight << row;
            return true;
        };
        bool asText = true; // every cell's bytes valid UTF-8 without a NUL
        bytes.utf8Row = [&](const std::vector<QByteArrayView> &cells) {
            QStringList row;
            for (const QByteArrayView cell : cells) {
                QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
                row << (cell.isEmpty() ? QString() : utf8.decode(cell));
                asText = asText && !utf8.hasError() && !cell.contains('\0');
            }
            straight << row;
            ++out.straightRows;
            return true;
        };
        std::vector<int> undecoded;
        const SendFileTable::Outcome straightOutcome =
            SendFileTable::stream(path, false, {QString::fromLatin1(separator), 2}, bytes, &undecoded);
        [&] {
            QVERIFY2(straightOutcome == outcome && asText, what.constData());
            QVERIFY2(undecoded == out.undecoded, what.constData());
            if (!out.surveyed)
                return;
            QVERIFY2(straight.size() == expected.size(),
                     (what + ": " + QByteArray::number(straight.size()) + " rows as bytes, the survey's "
                      + QByteArray::number(expected.size()))
                         .constData());
            for (qsizetype i = 0; i < straight.size(); ++i)
                QVERIFY2(straight.at(i) == expected.at(i),
                         (what + ", row " + QByteArray::number(i) + " as bytes: "
                          + straight.at(i).join(u'|').toUtf8().toPercentEncoding() + " for "
                          + expected.at(i).join(u'|').toUtf8().toPercentEncoding())
                             .constData());
        }();
        return out;
    }

private slots:
    void xlsxCellKinds()
    {
        const QByteArray sst =
            "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"3\" uniqueCount=\"3\">"
            "<si><t>GsmNo</t></si><si><t>Mesaj</t></si>"
            "<si><r><rPr><b/></rPr><t>Kalın </t></r><r><t xml:space=\"preserve\">ve düz</t></r>"
            "<rPh sb=\"0\" eb=\"1\"><t>ふりがな</t></rPh></si></sst>";
        const QByteArray rows =
            "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
            "<row r=\"2\"><c r=\"A2\"><v>5321234567</v></c><c r=\"B2\" t=\"s\"><v>2</v></c>"
            "<c r=\"C2\" t=\"inlineStr\"><is><t>Şükrü &amp; Işıl</t></is></c></row>"
            "<row r=\"3\"><c r=\"A3\" s=\"1\"><v>29295</v></c><c r=\"B3\" s=\"2\"><v>45292</v></c>"
            "<c r=\"C3\" s=\"3\"><v>1234.5</v></c><c r=\"D3\" s=\"4\"><v>45292.5</v></c></row>"
            // Row 4 is absent: an empty line between data lines.
            "<row r=\"5\"><c r=\"B5\" t=\"b\"><v>0</v></c><c r=\"C5\" t=\"e\"><v>#N/A</v></c>"
            "<c r=\"D5\" t=\"str\"><f>A2&amp;\"x\"</f><v>5321234567x</v></c><c r=\"E5\"><v>5.3212345670000001E9</v></c></row>"
            "<row r=\"6\"><c r=\"A6\" t=\"d\"><v>1980-03-15T00:00:00</v></c><c r=\"B6\"><v>-0.25</v></c></row>"
            // Formatted but empty cells after the last value are no rows.
            "<row r=\"7\"><c r=\"A7\" s=\"1\"/></row><row r=\"9\"><c r=\"B9\" t=\"inlineStr\"><is><t></t></is></c></row>";
        const QString path = file(QStringLiteral("kinds.xlsx"));
        QVERIFY(XlsxParts::writeWorkbook(path, {{QStringLiteral("Gönderim"), sheetXml(rows)}}, sst, stylesXml));

        SpreadsheetReader reader;
        QVERIFY2(reader.open(path), qPrintable(reader.errorText()));
        QCOMPARE(reader.format(), SpreadsheetReader::Format::Xlsx);
        QCOMPARE(reader.sheetNames(), QStringList{QStringLiteral("Gönderim")});
        SpreadsheetReader::Table table;
        QVERIFY2(reader.readSheet(QStringLiteral("Gönderim"), &table), qPrintable(reader.errorText()));
        QCOMPARE(table.columnCount, 5);
        QCOMPARE(table.header, (QStringList{QStringLiteral("GsmNo"), QStringLiteral("Mesaj"), {}, {}, {}}));
        QCOMPARE(table.rows.size(), 5);
        // Rows are as long as their last value; the heading is as wide as the table.
        QCOMPARE(table.rows.at(0), (QStringList{QStringLiteral("5321234567"), QStringLiteral("Kalın ve düz"),
                                                QStringLiteral("Şükrü & Işıl")}));
        QCOMPARE(table.rows.at(1), (QStringList{QStringLiteral("15.03.1980"), QStringLiteral("01.01.2024"),
                                                QStringLiteral("1234,5"), QStringLiteral("01.01.2024 12:00:00")}));
        QVERIFY(table.rows.at(2).isEmpty());
        QVERIFY(table.rows.at(2).value(0).isNull());
        QCOMPARE(table.rows.at(3), (QStringList{{}, QStringLiteral("YANLIŞ"), QStringLiteral("#N/A"),
                                                QStringLiteral("5321234567x"), QStringLiteral("5321234567")}));
        QVERIFY(table.rows.at(3).at(0).isNull());
        QCOMPARE(table.rows.at(4), (QStringList{QStringLiteral("15.03.1980"), QStringLiteral("-0,25")}));
    }

    // A number cell's text as the workbook shows it, by the byte scanner and by
    // the XML reader (a prefix sends the sheet to it); "" for a number that is
    // none, which refuses the sheet naming its cell.
    void xlsxNumbersAsShown_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("style"); // 1: a date, 2: ten zeros, 3: four zeros, 4: built-in "0"
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QString>("shown");
        QTest::newRow("15 digits") << QByteArray("999999999999999") << 0 << false << "999999999999999";
        QTest::newRow("16 digits: 15 kept") << QByteArray("1234567890123456") << 0 << false << "1234567890123460";
        QTest::newRow("17 digits: 15 kept") << QByteArray("12345678901234567") << 0 << false << "12345678901234600";
        QTest::newRow("17 digits, negative") << QByteArray("-12345678901234567") << 0 << false << "-12345678901234600";
        QTest::newRow("17 digits, rounded up") << QByteArray("99999999999999999") << 0 << false << "100000000000000000";
        QTest::newRow("17 digits as written in E notation")
            << QByteArray("1.2345678901234567E16") << 0 << false << "12345678901234600";
        QTest::newRow("ten zeros") << QByteArray("532123456") << 2 << false << "0532123456";
        QTest::newRow("ten zeros, all ten digits") << QByteArray("5321234567") << 2 << false << "5321234567";
        QTest::newRow("four zeros, a fraction rounded") << QByteArray("41.5") << 3 << false << "0042";
        QTest::newRow("four zeros, negative") << QByteArray("-7") << 3 << false << "-0007";
        QTest::newRow("built-in whole numbers, a fraction rounded") << QByteArray("1234.5678") << 4 << false << "1235";
        QTest::newRow("built-in whole numbers, a phone number") << QByteArray("5321234567") << 4 << false << "5321234567";
        QTest::newRow("last day of 9999") << QByteArray("2958465") << 1 << false << "31.12.9999";
        QTest::newRow("the day after 9999") << QByteArray("2958466") << 1 << false << "2958466";
        QTest::newRow("last second of 9999 rounded up") << QByteArray("2958465.999999999") << 1 << false
                                                        << "2958466";
        QTest::newRow("last day of 9999, 1904 system") << QByteArray("2957003") << 1 << true << "31.12.9999";
        QTest::newRow("the day after 9999, 1904 system") << QByteArray("2957004") << 1 << true << "2957004";
        QTest::newRow("day 0 of the 1900 system") << QByteArray("0") << 1 << false << "0";
        QTest::newRow("first day of 1900") << QByteArray("1") << 1 << false << "01.01.1900";
        QTest::newRow("NaN") << QByteArray("NaN") << 0 << false << "";
        QTest::newRow("infinity") << QByteArray("INF") << 0 << false << "";
        QTest::newRow("negative infinity, date style") << QByteArray("-inf") << 1 << false << "";
        QTest::newRow("NaN, ten zeros") << QByteArray("nan") << 2 << false << "";
        QTest::newRow("infinity as .NET and Java spell it") << QByteArray("-Infinity") << 0 << false << "";
        QTest::newRow("infinity as newer .NET spells it") << QByteArray("\xe2\x88\x9e") << 0 << false << "";
        QTest::newRow("NaN as the Windows C runtime spells it") << QByteArray("-1.#IND") << 3 << false << "";
        QTest::newRow("NaN as C spells it with its sign bit") << QByteArray("-nan") << 0 << false << "";
    }

    void xlsxNumbersAsShown()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, style);
        QFETCH(bool, date1904);
        QFETCH(QString, shown);
        const QByteArray styles =
            "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
            "<numFmts count=\"2\"><numFmt numFmtId=\"166\" formatCode=\"0000000000\"/>"
            "<numFmt numFmtId=\"167\" formatCode=\"0000;-0000\"/></numFmts>"
            "<cellXfs count=\"5\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"166\"/><xf numFmtId=\"167\"/>"
            "<xf numFmtId=\"1\"/></cellXfs></styleSheet>";
        for (const QByteArray prefix : {QByteArray(), QByteArray("x")}) {
            const QByteArray p = prefix.isEmpty() ? QByteArray() : prefix + ':';
            const QByteArray rows = "<" + p + "row r=\"1\"><" + p + "c r=\"A1\" t=\"inlineStr\"><" + p + "is><" + p
                                    + "t>No</" + p + "t></" + p + "is></" + p + "c></" + p + "row><" + p + "row r=\"2\"><"
                                    + p + "c r=\"A2\" s=\"" + QByteArray::number(style) + "\"><" + p + "v>" + value + "</" + p
                                    + "v></" + p + "c></" + p + "row>";
            const QString path = file(QStringLiteral("sayi%1.xlsx").arg(QString::fromLatin1(prefix)));
            QVERIFY(XlsxParts::writeWorkbook(path, {{QStringLiteral("S"), sheetXml(rows, prefix)}}, {}, styles,
                                             date1904 ? "<workbookPr date1904=\"1\"/>" : QByteArray()));
            QString error;
            const SpreadsheetReader::Table table = readFirst(path, &error);
            if (shown.isEmpty()) { // a damaged cell, named
                QCOMPARE(error, SpreadsheetErrors::notANumber(path, QStringLiteral("S"), {1, 0}));
            } else {
                QVERIFY2(error.isEmpty(), qPrintable(error));
                QCOMPARE(table.rows, (QList<QStringList>{{shown}}));
            }
        }
    }

    void xlsxWithoutReferencesAndWithPrefix()
    {
        // Rows and cells without r attributes, elements under a prefix, 1904 dates.
        const QByteArray rows = "<x:row><x:c t=\"inlineStr\"><x:is><x:t>No</x:t></x:is></x:c></x:row>"
                                "<x:row><x:c><x:v>5051234567</x:v></x:c><x:c s=\"1\"><x:v>0</x:v></x:c></x:row>"
                                "<x:row><x:c r=\"C3\"><x:v>7</x:v></x:c></x:row>";
        const QString path = file(QStringLiteral("prefix.xlsx"));
        QVERIFY(XlsxParts::writeWorkbook(path, {{QStringLiteral("S"), sheetXml(rows, "x")}}, {}, stylesXml,
                                         "<workbookPr date1904=\"1\"/>"));
        QString error;
        const SpreadsheetReader::Table table = readFirst(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(table.header, (QStringList{QStringLiteral("No"), {}, {}}));
        QCOMPARE(table.rows, (QList<QStringList>{{QStringLiteral("5051234567"), QStringLiteral("01.01.1904")},
                                                 {{}, {}, QStringLiteral("7")}}));
    }

    void xlsxSlicesAgreeWithWholeSheet_data()
    {
        QTest::addColumn<QString>("rowOrder");
        QTest::addColumn<bool>("cdata");
        QTest::addColumn<bool>("parallel");
        QTest::newRow("numbered_rows") << "numbered" << false << true;
        QTest::newRow("numbered_rows_backwards") << "backwards" << false << true;
        QTest::newRow("rows_without_numbers") << "unnumbered" << false << false;
        QTest::newRow("row_tags_inside_CDATA") << "numbered" << true << false;
    }

    // With four workers and small slices a sheet is read in slices on several
    // threads and gives what one thread gives; rows without numbers, or a
    // slice that is no well-formed XML, make the reader take the rest of the
    // sheet in one stream.
    void xlsxSlicesAgreeWithWholeSheet()
    {
        QFETCH(QString, rowOrder);
        QFETCH(bool, cdata);
        QFETCH(bool, parallel);
        const int count = 2000;
        QList<QByteArray> rows;
        for (int r = 1; r <= count; ++r) {
            const QByteArray n = QByteArray::number(r);
            rows += (rowOrder != u"unnumbered" ? "<row r=\"" + n + "\">" : QByteArray("<row>"))
                    + "<c t=\"inlineStr\"><is><t>satır " + n
                    + (cdata ? QByteArray(" <![CDATA[<row r=\"1\">]]>") : QByteArray(" &lt;row r=\"1\"&gt;"))
                    + "</t></is></c><c><v>" + n + "</v></c></row>";
        }
        if (rowOrder == u"backwards")
            std::reverse(rows.begin(), rows.end());
        const QString path = file(QStringLiteral("dilim-%1-%2.xlsx").arg(rowOrder).arg(cdata));
        QVERIFY(XlsxParts::writeWorkbook(path, {{QStringLiteral("Büyük"), sheetXml(rows.join())}}));

        SpreadsheetReader::Options sliced;
        sliced.workers = 4;
        sliced.minSliceBytes = 4096;
        SpreadsheetReader::Options single;
        single.workers = 1;
        SpreadsheetReader::Table slicedTable;
        SpreadsheetReader::Table wholeTable;
        SpreadsheetReader reader(sliced);
        QVERIFY2(reader.open(path) && reader.readSheet(0, &slicedTable), qPrintable(reader.errorText()));
        QCOMPARE(reader.lastSliceCount() > 1, parallel);
        QVERIFY(parallel || reader.lastSliceCount() == 1);
        SpreadsheetReader one(single);
        QVERIFY2(one.open(path) && one.readSheet(0, &wholeTable), qPrintable(one.errorText()));
        QCOMPARE(one.lastSliceCount(), 1);

        QCOMPARE(slicedTable.rows.size(), count - 1);
        QCOMPARE(slicedTable.rows, wholeTable.rows);
        QCOMPARE(slicedTable.header, wholeTable.header);
        // Backwards rows are placed by their numbers, unnumbered ones in document order.
        for (int i = 0; i < slicedTable.rows.size(); ++i) {
            const QStringList &row = slicedTable.rows.at(i);
            if (row.value(0) != QStringLiteral("satır %1 <row r=\"1\">").arg(i + 2) || row.value(1) != QString::number(i + 2))
                QFAIL(qPrintable(QStringLiteral("line %1 reads %2").arg(i + 2).arg(row.join(u'|'))));
        }
    }

    // A NaN deep in a sheet read in slices on several threads, or in one
    // stream: the lines before it are handed on in order, none after, and
    // the reason names the sheet, the row and the cell; a first look that
    // must count every row (no dimension) takes the sheet all the same, so
    // that an import takes the rows above as it does after a dimension.
    void xlsxNotANumberDeepInSheet_data()
    {
        QTest::addColumn<int>("workers");
        QTest::addColumn<bool>("dimension");
        QTest::newRow("slices on four threads, dimension") << 4 << true;
        QTest::newRow("slices on four threads, no dimension") << 4 << false;
        QTest::newRow("one thread, no dimension") << 1 << false;
    }

    void xlsxNotANumberDeepInSheet()
    {
        QFETCH(int, workers);
        QFETCH(bool, dimension);
        constexpr int count = 3000;
        constexpr int badRow = 2500; // 1-based, as the sheet numbers it
        QByteArray xml = nanSheetXml(count, badRow);
        if (dimension) // else "A1", which the rows belie: they are counted
            xml.replace("<dimension ref=\"A1\"/>", "<dimension ref=\"A1:C" + QByteArray::number(count) + "\"/>");
        const QString path = file(QStringLiteral("nan-%1-%2.xlsx").arg(workers).arg(dimension));
        QVERIFY(XlsxParts::writeWorkbook(path, {{QStringLiteral("Büyük"), xml}}));
        const QString reason = SpreadsheetErrors::notANumber(path, QStringLiteral("Büyük"), {badRow - 1, 2});
        QVERIFY2(reason.contains(QStringLiteral("\"Büyük\" sayfasının 2500. satırındaki C2500 hücresinde")),
                 qPrintable(reason));

        SpreadsheetReader::Options options;
        options.workers = workers;
        options.minSliceBytes = 4096;
        SpreadsheetReader reader(options);
        QVERIFY(reader.open(path));
        SpreadsheetReader::SheetShape shape;
        QVERIFY2(reader.surveySheet(0, &shape), qPrintable(reader.errorText()));
        QVERIFY(shape.hasData);
        QVERIFY(shape.lines >= badRow);
        QList<int> lines;
        const bool read = reader.readRows(0, [&](int line, QStringList &row) {
            if (row.value(2) != QStringLiteral("%1,25").arg(line + 1))
                return false;
            lines.append(line);
            return true;
        });
        QVERIFY(!read);
        QCOMPARE(reader.failure(), SpreadsheetReader::Failure::NotANumber);
        QCOMPARE(reader.errorText(), reason);
        QCOMPARE(lines.size(), badRow - 1);
        QCOMPARE(lines.first(), 0);
        QCOMPARE(lines.last(), badRow - 2);
        QVERIFY(std::is_sorted(lines.begin(), lines.end()));
        if (workers > 1)
            QVERIFY(reader.lastSliceCount() > 1);
        SpreadsheetReader::Table table;
        QVERIFY(!reader.readSheet(0, &table));
        QCOMPARE(reader.errorText(), reason);
    }

    // The same damaged number in a column past those the caller reads: the
    // sheet comes whole, that cell empty, on slices and in one stream alike.
    void xlsxNotANumberPastUsedColumns_data() { xlsxNotANumberDeepInSheet_data(); }

    void xlsxNotANumberPastUsedColumns()
    {
        QFETCH(int, workers);
        QFETCH(bool, dimension);
        constexpr int count = 3000;
        constexpr int badRow = 2500;
        QByteArray xml = nanSheetXml(count, badRow);
        if (dimension)
            xml.replace("<dimension ref=\"A1\"/>", "<dimension ref=\"A1:C" + QByteArray::number(count) + "\"/>");
        const QString path = file(QStringLiteral("nan-unread-%1-%2.xlsx").arg(workers).arg(dimension));
        QVERIFY(XlsxParts::writeWorkbook(path, {{QStringLiteral("Büyük"), xml}}));

        SpreadsheetReader::Options options;
        options.workers = workers;
        options.minSliceBytes = 4096;
        options.usedColumns = 2;
        SpreadsheetReader reader(options);
        QVERIFY(reader.open(path));
        SpreadsheetReader::SheetShape shape;
        QVERIFY2(reader.surveySheet(0, &shape), qPrintable(reader.errorText()));
        QCOMPARE(shape.lines, count);
        QList<int> lines;
        const bool read = reader.readRows(0, [&](int line, QStringList &row) {
            if (row.value(1) != QStringLiteral("Kişi %1").arg(line + 1))
                return false;
            if (row.value(2) != (line + 1 == badRow ? QString() : QStringLiteral("%1,25").arg(line + 1)))
                return false;
            lines.append(line);
            return true;
        });
        QVERIFY2(read, qPrintable(reader.errorText()));
        QCOMPARE(lines.size(), count);
        QVERIFY(std::is_sorted(lines.begin(), lines.end()));
        if (workers > 1)
            QVERIFY(reader.lastSliceCount() > 1);
    }

    void xlsxRowsAndReferences_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QList<QStringList>>("expected");

        auto cell = [](const char *ref, const char *value) {
            return "<c r=\"" + QByteArray(ref) + "\" t=\"inlineStr\"><is><t>" + value + "</t></is></c>";
        };
        QTest::newRow("row_after_higher_row")
            << QByteArray("<row r=\"3\">" + cell("A3", "üç") + "</row><row r=\"1\">" + cell("A1", "bir") + "</row>"
                          "<row r=\"2\">" + cell("B2", "iki") + "</row>")
            << QStringList{"bir", {}} << QList<QStringList>{{{}, "iki"}, {"üç"}};
        QTest::newRow("absolute_references")
            << QByteArray("<row r=\"1\">" + cell("$A$1", "No") + cell("$B$1", "Ad") + "</row><row r=\"2\">"
                          + cell("$B$2", "Ali") + cell("A$2", "532") + cell("$C2", "x") + "</row>")
            << QStringList{"No", "Ad", {}} << QList<QStringList>{{"532", "Ali", "x"}};
        QTest::newRow("cells_out_of_order_in_a_row")
            << QByteArray("<row r=\"1\">" + cell("C1", "c") + cell("A1", "a") + "</row>")
            << QStringList{"a", {}, "c"} << QList<QStringList>{};
        QTest::newRow("numbered_then_unnumbered_row")
            << QByteArray("<row r=\"4\">" + cell("A4", "dört") + "</row><row><c t=\"inlineStr\"><is><t>beş</t></is></c></row>")
            << QStringList{{}} << QList<QStringList>{{}, {}, {"dört"}, {"beş"}};
    }

    // Rows are placed by their numbers and cells by their references, in
    // whatever order and with whatever $ signs they come.
    void xlsxRowsAndReferences()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QStringList, header);
        QFETCH(QList<QStringList>, expected);
        const QString path = file(QStringLiteral("sira.xlsx"));
        QVERIFY(XlsxParts::writeWorkbook(path, {{QStringLiteral("S"), sheetXml(rows)}}));
        QString error;
        const SpreadsheetReader::Table table = readFirst(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(table.header, header);
        QCOMPARE(table.rows, expected);
    }

    void xlsxSheetsInWorkbookOrder()
    {
        const QString path = file(QStringLiteral("order.xlsx"));
        const QByteArray one = sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>h</t></is></c></row>");
        QVERIFY(XlsxParts::writeWorkbook(path, {{QStringLiteral("Zeta"), one}, {QStringLiteral("Alfa"), sheetXml({})},
                                                {QStringLiteral("Şube"), one}}));
        SpreadsheetReader reader;
        QVERIFY(reader.open(path));
        QCOMPARE(reader.sheetNames(), (QStringList{QStringLiteral("Zeta"), QStringLiteral("Alfa"), QStringLiteral("Şube")}));
        SpreadsheetReader::Table table;
        QVERIFY(reader.readSheet(QStringLiteral("Alfa"), &table));
        QVERIFY(table.rows.isEmpty());
        QVERIFY(table.header.isEmpty());
        QVERIFY(reader.readSheet(2, &table));
        QCOMPARE(table.header, QStringList{QStringLiteral("h")});
        QVERIFY(table.rows.isEmpty());
        QVERIFY(!reader.readSheet(QStringLiteral("Yok"), &table));
        QCOMPARE(reader.errorText(), SpreadsheetErrors::noSheet(QStringLiteral("Yok")));
    }

    void xlsFixture()
    {
        const QString path = file(QStringLiteral("liste.xls"));
        const QString script = QStringLiteral(R"(
import sys, datetime, xlwt
wb = xlwt.Workbook(encoding='utf-8')
ws = wb.add_sheet('Kişiler')
date = xlwt.easyxf(num_format_str='DD.MM.YYYY')
stamp = xlwt.easyxf(num_format_str='DD.MM.YYYY HH:MM:SS')
for c, h in enumerate(['GsmNo', 'Ad', 'DGun', 'Tutar', 'Zaman']):
    ws.write(0, c, h)
ws.write(1, 0, '5321234567'); ws.write(1, 1, 'Şükrü Çağlar'); ws.write(1, 2, datetime.date(1980, 3, 15), date)
ws.write(1, 3, 2.5); ws.write(1, 4, datetime.datetime(2024, 1, 2, 13, 45, 10), stamp)
ws.write(2, 0, 5321234567); ws.write(2, 1, 'İlk satır')
ws.write(4, 3, 7)
ws.write(4, 4, 'EncryptedPackageş')
wb.add_sheet('Boş')
wb.save(sys.argv[1])
)");
        const QString why = runPython(script, {path});
        if (!why.isEmpty())
            QFAIL(qPrintable(QStringLiteral("python3-xlwt is not usable: ") + why));

        SpreadsheetReader reader;
        QVERIFY2(reader.open(path), qPrintable(reader.errorText()));
        QCOMPARE(reader.format(), SpreadsheetReader::Format::Xls);
        QCOMPARE(reader.sheetNames(), (QStringList{QStringLiteral("Kişiler"), QStringLiteral("Boş")}));
        SpreadsheetReader::Table table;
        QVERIFY2(reader.readSheet(0, &table), qPrintable(reader.errorText()));
        QCOMPARE(table.header, (QStringList{QStringLiteral("GsmNo"), QStringLiteral("Ad"), QStringLiteral("DGun"),
                                            QStringLiteral("Tutar"), QStringLiteral("Zaman")}));
        QCOMPARE(table.rows.size(), 4);
        QCOMPARE(table.rows.at(0), (QStringList{QStringLiteral("5321234567"), QStringLiteral("Şükrü Çağlar"),
                                                QStringLiteral("15.03.1980"), QStringLiteral("2,5"),
                                                QStringLiteral("02.01.2024 13:45:10")}));
        // A number typed as a number reads as the same digits as one typed as text.
        QCOMPARE(table.rows.at(1).mid(0, 2), (QStringList{QStringLiteral("5321234567"), QStringLiteral("İlk satır")}));
        QVERIFY(table.rows.at(2).isEmpty());
        // A cell's text (in UTF-16, as the name of the stream of a protected package is written) is no protection.
        QCOMPARE(table.rows.at(3), (QStringList{{}, {}, {}, QStringLiteral("7"), QStringLiteral("EncryptedPackageş")}));

        QVERIFY(reader.readSheet(QStringLiteral("Boş"), &table));
        QVERIFY(table.rows.isEmpty());
    }

    void textFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<int>("maxColumns");
        QTest::addColumn<QList<QStringList>>("rows");

        const QString number = QStringLiteral("5321234567");
        const QString text = QStringLiteral("Merhaba Şükrü, ığüşöç İĞÜŞÖÇ");
        const QByteArray utf8 = text.toUtf8();
        const QByteArray cp1254 = Windows1254::encode(text);
        const QList<QStringList> two{{number, text}, {QStringLiteral("5051112233"), QStringLiteral("ikinci")}};

        QTest::newRow("CRLF_UTF-8") << QByteArray("5321234567;" + utf8 + "\r\n5051112233;ikinci\r\n") << ";" << 2 << two;
        QTest::newRow("LF_UTF-8") << QByteArray("5321234567;" + utf8 + "\n5051112233;ikinci\n") << ";" << 2 << two;
        QTest::newRow("no_last_break_UTF-8") << QByteArray("5321234567;" + utf8 + "\r\n5051112233;ikinci") << ";" << 2 << two;
        QTest::newRow("UTF-8_with_mark") << QByteArray("\xEF\xBB\xBF" "5321234567;" + utf8 + "\n5051112233;ikinci") << ";" << 2 << two;
        QTest::newRow("CRLF_Windows-1254") << QByteArray("5321234567;" + cp1254 + "\r\n5051112233;ikinci\r\n") << ";" << 2 << two;
        QTest::newRow("LF_Windows-1254") << QByteArray("5321234567;" + cp1254 + "\n5051112233;ikinci") << ";" << 2 << two;
        QTest::newRow("mixed_breaks") << QByteArray("5321234567;" + utf8 + "\r\n5051112233;ikinci\n") << ";" << 2 << two;
        QTest::newRow("double_bar_keeps_later_bars")
            << QByteArray("5321234567||a||b|c\r\n") << "||" << 2 << QList<QStringList>{{number, QStringLiteral("a||b|c")}};
        QTest::newRow("second_semicolon_stays_in_text")
            << QByteArray("5321234567;a;b\n") << ";" << 2 << QList<QStringList>{{number, QStringLiteral("a;b")}};
        QTest::newRow("every_separator") << QByteArray("a#b#c\nd\n") << "#" << 0
                                         << QList<QStringList>{{"a", "b", "c"}, {"d"}};
        QTest::newRow("no_separator_or_no_text")
            << QByteArray("5321234567\r\n5321234567;\r\n") << ";" << 2 << QList<QStringList>{{number}, {number}};
        QTest::newRow("whole_lines") << QByteArray("+90 (532) 123-45-67\r\n\r\n0532.123.45.67")
                                     << "" << 0
                                     << QList<QStringList>{{QStringLiteral("+90 (532) 123-45-67")}, {}, {QStringLiteral("0532.123.45.67")}};
        QTest::newRow("empty_file") << QByteArray() << ";" << 2 << QList<QStringList>{};
        QTest::newRow("only_a_break") << QByteArray("\r\n") << ";" << 2 << QList<QStringList>{{}};
        QTest::newRow("CR_only_old_Mac") << QByteArray("5321234567;" + utf8 + "\r5051112233;ikinci\r") << ";" << 2 << two;
        QTest::newRow("CR_only_empty_lines_kept")
            << QByteArray("a\r\rb") << "" << 0 << QList<QStringList>{{"a"}, {}, {"b"}};
        QTest::newRow("CR_then_CRLF") << QByteArray("a\r\r\nb\n") << "" << 0 << QList<QStringList>{{"a"}, {}, {"b"}};
    }

    void textFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, separator);
        QFETCH(int, maxColumns);
        QFETCH(QList<QStringList>, rows);
        const QString path = file(QStringLiteral("mesaj.txt"));
        QVERIFY(writeFile(path, bytes));
        SpreadsheetReader reader;
        QVERIFY2(reader.openText(path, {separator, maxColumns}), qPrintable(reader.errorText()));
        QCOMPARE(reader.format(), SpreadsheetReader::Format::Text);
        QCOMPARE(reader.sheetNames(), QStringList{QStringLiteral("mesaj.txt")});
        SpreadsheetReader::Table table;
        QVERIFY2(reader.readSheet(0, &table), qPrintable(reader.errorText()));
        QVERIFY(table.header.isEmpty());
        QCOMPARE(table.rows, rows);
    }

    void csvByContentAndName()
    {
        const QString csv = file(QStringLiteral("liste.csv"));
        QVERIFY(writeFile(csv, "5321234567,Ali\r\n"));
        SpreadsheetReader reader;
        QVERIFY(reader.open(csv, {QStringLiteral(","), 0}));
        QCOMPARE(reader.format(), SpreadsheetReader::Format::Text);
        SpreadsheetReader::Table table;
        QVERIFY(reader.readSheet(0, &table));
        QCOMPARE(table.rows, (QList<QStringList>{{QStringLiteral("5321234567"), QStringLiteral("Ali")}}));

        // A workbook named .txt is still a workbook when opened by content...
        const QString disguised = file(QStringLiteral("aslinda.txt"));
        QVERIFY(XlsxParts::writeWorkbook(disguised, {{QStringLiteral("S"), sheetXml({})}}));
        QVERIFY(reader.open(disguised));
        QCOMPARE(reader.format(), SpreadsheetReader::Format::Xlsx);
        // ...and text when the caller says it is text.
        QVERIFY(reader.openText(disguised, {QStringLiteral(";"), 2}));
        QCOMPARE(reader.format(), SpreadsheetReader::Format::Text);
    }

    void badFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("kind");

        const QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        const auto protectedPackage = [](qsizetype packageBytes, bool looping) {
            return compoundFile({{QStringLiteral("EncryptionInfo"), QByteArray(200, '\x04')},
                                 {QStringLiteral("EncryptedPackage"), QByteArray(packageBytes, '\x5a')}},
                                looping);
        };
        // The name in the bytes of a stream, as a text cell holds it, names no stream.
        QByteArray named;
        for (char c : QByteArrayLiteral("EncryptedPackage"))
            named.append(c).append('\0');

        QTest::newRow("missing") << "yok.xlsx" << QByteArray() << "missing";
        QTest::newRow("not_a_workbook") << "metin.xlsx" << QByteArray("GsmNo;Mesaj\r\n") << "corrupt";
        QTest::newRow("empty_.xlsx") << "bos.xlsx" << QByteArray() << "corrupt";
        QTest::newRow("damaged_zip") << "kirik.xlsx" << QByteArray("PK\x03\x04garbage-garbage-garbage") << "corrupt";
        QTest::newRow("damaged_.xls") << "kirik.xls" << (ole + QByteArray(3000, '\x7f')) << "corrupt";
        QTest::newRow("encrypted_.xlsx") << "sifreli.xlsx" << protectedPackage(8192, false) << "password";
        // The package before the directory: the directory lies past the first 12 MB.
        QTest::newRow("encrypted_.xlsx, directory after 12 MB")
            << "buyuk-sifreli.xlsx" << protectedPackage(12 << 20, false) << "password";
        QTest::newRow("directory whose chain loops")
            << "dongu.xlsx" << protectedPackage(8192, true) << "corrupt";
        QTest::newRow("the name only in a stream's bytes")
            << "adi-icinde.xls" << compoundFile({{QStringLiteral("Workbook"), named.repeated(64)}}) << "corrupt";
        // The same container without that stream, no workbook.
        QTest::newRow("container_without_workbook")
            << "bos.xls" << compoundFile({{QStringLiteral("Other"), QByteArray(4096, '\x5a')}}) << "corrupt";
    }

    void badFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, kind);
        const QString path = file(name);
        if (kind != QLatin1String("missing"))
            QVERIFY(writeFile(path, bytes));
        SpreadsheetReader reader;
        QVERIFY(!reader.open(path));
        const QString expected = kind == QLatin1String("missing")   ? SpreadsheetErrors::missing(path)
                                 : kind == QLatin1String("corrupt") ? SpreadsheetErrors::corrupt(path)
                                                                    : SpreadsheetErrors::passwordProtected(path);
        QCOMPARE(reader.errorText(), expected);
        QVERIFY(reader.sheetNames().isEmpty());
        SpreadsheetReader::Table table;
        QVERIFY(!reader.readSheet(0, &table));
    }

    void lockedFile()
    {
        if (::geteuid() == 0)
            QSKIP("file permissions do not stop the superuser");
        const QString path = file(QStringLiteral("kilitli.xls"));
        QVERIFY(writeFile(path, "x"));
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        SpreadsheetReader reader;
        QVERIFY(!reader.open(path));
        QCOMPARE(reader.errorText(), SpreadsheetErrors::unreadable(path));
    }

    void damagedSheets_data()
    {
        QTest::addColumn<QByteArray>("sheet");
        QTest::newRow("unclosed_elements") << QByteArray("<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></row>");
        QTest::newRow("shared_string_out_of_range")
            << sheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>");
        QTest::newRow("row_beyond_any_sheet")
            << sheetXml("<row r=\"2000000000\"><c r=\"A2000000000\"><v>1</v></c></row>");
        QTest::newRow("not_XML") << QByteArray("\x01\x02 PK garbage");
        QTest::newRow("row_number_zero") << sheetXml("<row r=\"0\"><c><v>1</v></c></row>");
        QTest::newRow("row_number_not_a_number") << sheetXml("<row r=\"x\"><c><v>1</v></c></row>");
        QTest::newRow("reference_to_row_zero") << sheetXml("<row r=\"1\"><c r=\"A0\"><v>1</v></c></row>");
        QTest::newRow("reference_past_last_column") << sheetXml("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>");
        QTest::newRow("reference_without_row") << sheetXml("<row r=\"1\"><c r=\"$B$\"><v>1</v></c></row>");
    }

    void damagedSheets()
    {
        QFETCH(QByteArray, sheet);
        const QString path = file(QStringLiteral("bozuk.xlsx"));
        QVERIFY(XlsxParts::writeWorkbook(path, {{QStringLiteral("S"), sheet}}));
        SpreadsheetReader reader;
        QVERIFY2(reader.open(path), qPrintable(reader.errorText()));
        SpreadsheetReader::Table table;
        QVERIFY(!reader.readSheet(0, &table));
        QCOMPARE(reader.errorText(), SpreadsheetErrors::corrupt(path));
        QVERIFY(table.rows.isEmpty());
    }

    // A sheet part whose headers misstate its size or checksum: minizip checks
    // the checksum only once the declared size has come, so a part that ends
    // early must count as damaged on its own.
    void misdeclaredParts_data()
    {
        QTest::addColumn<int>("sizeDelta");
        QTest::addColumn<quint32>("crcFlip");
        QTest::addColumn<bool>("readable");
        QTest::newRow("asWritten") << 0 << 0u << true;
        QTest::newRow("wrongChecksum") << 0 << 1u << false;
        QTest::newRow("claimsLess") << -10 << 0u << false;
        QTest::newRow("claimsMore") << 100 << 0u << false;
        QTest::newRow("claimsMoreWithWrongChecksum") << 100 << 1u << false;
    }

    void misdeclaredParts()
    {
        QFETCH(int, sizeDelta);
        QFETCH(quint32, crcFlip);
        QFETCH(bool, readable);
        const QString path = file(QStringLiteral("beyan.xlsx"));
        const QByteArray sheet = sheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
        QVERIFY(XlsxParts::writeWorkbook(path, {{QStringLiteral("S"), sheet}}));
        QVERIFY(XlsxParts::declare(path, QStringLiteral("xl/worksheets/sheet1.xml"), quint32(sheet.size() + sizeDelta),
                                   XlsxParts::checksum(sheet) ^ crcFlip));
        SpreadsheetReader reader;
        QVERIFY2(reader.open(path), qPrintable(reader.errorText()));
        SpreadsheetReader::Table table;
        QCOMPARE(reader.readSheet(0, &table), readable);
        if (readable)
            QCOMPARE(table.header, QStringList{QStringLiteral("1")});
        else
            QCOMPARE(reader.errorText(), SpreadsheetErrors::corrupt(path));
    }

    void farCells_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<int>("columnCount");

        auto cell = [](const QByteArray &ref) { return "<c r=\"" + ref + "\"><v>1</v></c>"; };
        QTest::newRow("A1_and_XFD1048576")
            << QByteArray("<row r=\"1\">" + cell("A1") + "</row><row r=\"1048576\">" + cell("XFD1048576") + "</row>")
            << true << 0 << 0;
        QByteArray everyRow;
        for (int r = 1; r <= 3000; ++r) {
            const QByteArray n = QByteArray::number(r);
            everyRow += "<row r=\"" + n + "\">" + cell("A" + n) + cell("XFD" + n) + "</row>";
        }
        QTest::newRow("A_and_XFD_in_every_row") << everyRow << true << 0 << 0;
        QTest::newRow("one_cell_at_XFD20000") << QByteArray("<row r=\"20000\">" + cell("XFD20000") + "</row>") << false
                                              << 19999 << 16384;
        QByteArray strayBelow;
        for (int r = 1; r <= 50; ++r)
            strayBelow += "<row r=\"" + QByteArray::number(r) + "\">" + cell("A" + QByteArray::number(r)) + "</row>";
        strayBelow += "<row r=\"5000\">" + cell("Z5000") + "</row>";
        QTest::newRow("stray_cell_far_below") << strayBelow << false << 4999 << 26;
    }

    // Cells far apart cost memory for the cells only: a table whose rows would
    // cost far more than the cells present is refused with a clear message.
    void farCells()
    {
        QFETCH(QByteArray, rows);
        QFETCH(bool, refused);
        QFETCH(int, rowCount);
        QFETCH(int, columnCount);
        const QString path = file(QStringLiteral("uzak.xlsx"));
        QVERIFY(XlsxParts::writeWorkbook(path, {{QStringLiteral("S"), sheetXml(rows)}}));
        QVERIFY(QFileInfo(path).size() < 100 * 1024);
        resetPeakMemory();
        const double before = peakMemoryMiB();
        SpreadsheetReader reader;
        SpreadsheetReader::Table table;
        QVERIFY2(reader.open(path), qPrintable(reader.errorText()));
        QCOMPARE(reader.readSheet(0, &table), !refused);
        QVERIFY2(peakMemoryMiB() - before < 200, qPrintable(QString::number(peakMemoryMiB() - before)));
        if (refused) {
            QCOMPARE(reader.failure(), SpreadsheetReader::Failure::TooSpread);
            QCOMPARE(reader.errorText(), SpreadsheetErrors::tooSpread(path));
            QVERIFY(table.rows.isEmpty());
            return;
        }
        QCOMPARE(table.rows.size(), rowCount);
        QCOMPARE(table.columnCount, columnCount);
        QCOMPARE(table.rows.last().size(), columnCount);
        QCOMPARE(table.rows.last().last(), QStringLiteral("1"));
    }

    void wideTextFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("maxColumns");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("rowCount");

        const QByteArray wideThenEmpty = QByteArray(100000, ';') + QByteArray(100000, '\n');
        QTest::newRow("separators_then_empty_lines") << wideThenEmpty << 0 << true << 0;
        QTest::newRow("same_cut_into_two_columns") << wideThenEmpty << 2 << false << 100000;
        QTest::newRow("empty_lines_only") << QByteArray(2000000, '\r') << 2 << true << 0;
        QTest::newRow("widest_workbook_line") << QByteArray(16383, ';') + "x\n" << 0 << false << 1;
    }

    void wideTextFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, maxColumns);
        QFETCH(bool, refused);
        QFETCH(int, rowCount);
        const QString path = file(QStringLiteral("genis.csv"));
        QVERIFY(writeFile(path, bytes));
        resetPeakMemory();
        const double before = peakMemoryMiB();
        SpreadsheetReader reader;
        SpreadsheetReader::Table table;
        QVERIFY(reader.openText(path, {QStringLiteral(";"), maxColumns}));
        QCOMPARE(reader.readSheet(0, &table), !refused);
        QVERIFY2(peakMemoryMiB() - before < 200, qPrintable(QString::number(peakMemoryMiB() - before)));
        if (refused) {
            QCOMPARE(reader.errorText(), SpreadsheetErrors::tooSpread(path));
            return;
        }
        QCOMPARE(table.rows.size(), rowCount);
    }

    // The body of a sheet is found however its bytes arrive, each byte looked
    // at once: a name that is no start tag of sheetData is passed over, and
    // the tag counts only once its '>' (not one in a quoted value) has come.
    void bodyFoundAsBytesArrive_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QByteArray>("rowTag");
        QTest::newRow("plain") << sheetXml("<row r=\"1\"/>") << QByteArray("<row");
        QTest::newRow("prefix") << sheetXml("<x:row r=\"1\"/>", "x") << QByteArray("<x:row");
        QTest::newRow("name_in_a_value_first")
            << QByteArray("<worksheet><sheetPr codeName=\"sheetData\"/><sheetData a=\"1\"><row/></sheetData></worksheet>")
            << QByteArray("<row");
        QTest::newRow("empty_then_full")
            << QByteArray("<worksheet><sheetData/><sheetData><row/></sheetData></worksheet>") << QByteArray("<row");
        QTest::newRow("name_after_a_colon_in_a_value")
            << QByteArray("<worksheet><sheetPr codeName=\"x:sheetData\"/><sheetData><row/></sheetData></worksheet>")
            << QByteArray("<row");
        QTest::newRow("longer_name_first")
            << QByteArray("<worksheet><sheetDataX/><sheetData><row/></sheetData></worksheet>") << QByteArray("<row");
        QTest::newRow("quoted_gt_in_the_tag")
            << QByteArray("<worksheet><sheetData a=\"x>y\" b='>'><row/></sheetData></worksheet>") << QByteArray("<row");
    }

    void bodyFoundAsBytesArrive()
    {
        QFETCH(QByteArray, document);
        QFETCH(QByteArray, rowTag);
        const qsizetype body = document.indexOf("<" + rowTag.mid(1));
        for (const int step : {1, 3, 7, 4096}) {
            XlsxScanner::BodyFinder finder;
            XlsxScanner::SheetLayout layout;
            QByteArray arrived;
            bool found = false;
            for (qsizetype at = 0; !found && at < document.size(); at += step) {
                arrived += document.mid(at, step);
                found = finder.find(arrived, &layout);
                // Found as soon as the tag has come whole, not before.
                QCOMPARE(found, arrived.size() >= body);
            }
            QVERIFY(found);
            QCOMPARE(layout.bodyStart, body);
            QCOMPARE(layout.rowTag, rowTag);
        }
    }

    // Entries are found by name from one walk of the directory: exactly, or
    // without case (the first in the package then), among thousands.
    void entriesByName()
    {
        const QString path = file(QStringLiteral("adlar.zip"));
        QMap<QString, QByteArray> parts{{QStringLiteral("A.txt"), "1"}, {QStringLiteral("a.txt"), "2"}};
        for (int i = 0; i < 3000; ++i)
            parts.insert(QStringLiteral("d/%1.txt").arg(i), QByteArray::number(i));
        QVERIFY(XlsxParts::write(path, parts));
        QCOMPARE(XlsxParts::read(path, QStringLiteral("a.txt")), QByteArray("2"));
        QCOMPARE(XlsxParts::read(path, QStringLiteral("A.txt")), QByteArray("1"));
        QCOMPARE(XlsxParts::read(path, QStringLiteral("d/2999.txt")), QByteArray("2999"));
        QVERIFY(XlsxParts::read(path, QStringLiteral("D/2999.TXT")).isEmpty());
        ZipReader zip(path);
        QVERIFY(zip.locate(QStringLiteral("D/2999.TXT"), Qt::CaseInsensitive));
        QCOMPARE(zip.name(), QStringLiteral("d/2999.txt"));
        QVERIFY(zip.locate(QStringLiteral("A.TXT"), Qt::CaseInsensitive));
        QCOMPARE(zip.name(), QStringLiteral("A.txt"));
        QVERIFY(!zip.locate(QStringLiteral("b.txt"), Qt::CaseInsensitive));
        // Names that differ only in case are one entry.
        QCOMPARE(zip.entryCount(), 3001);
        QVERIFY(zip.contains(QStringLiteral("D/2999.TXT")));
        QVERIFY(!zip.contains(QStringLiteral("d/3000.txt")));
    }

    // Row starts are looked for only in bytes not yet searched.
    void rowStartsInNewBytes()
    {
        const QByteArray bytes = "<row r=\"1\"><c/></row><row r=\"2\"><c/></row>   ";
        const qsizetype second = bytes.indexOf("<row r=\"2\"");
        QCOMPARE(XlsxScanner::lastRowStart(bytes, "<row", 0), second);
        QCOMPARE(XlsxScanner::lastRowStart(bytes, "<row", second), second);
        QCOMPARE(XlsxScanner::lastRowStart(bytes, "<row", second + 1), -1);
        QCOMPARE(XlsxScanner::lastRowStart(bytes.left(second + 4), "<row", 0), -1); // the byte after the tag is to come
    }

    // The window the reader is given stays drawn while a part inflates:
    // styles of some 27 MB take several turns of the caller's yield.
    void yieldsWhileInflating()
    {
        const QString path = file(QStringLiteral("stiller.xlsx"));
        QVERIFY(HostileBooks::write(QStringLiteral("styles"), path));
        int yields = 0;
        SpreadsheetReader::Options options;
        options.yield = [&yields] { ++yields; };
        SpreadsheetReader reader(options);
        QVERIFY(reader.open(path));
        SpreadsheetReader::SheetShape shape;
        QVERIFY2(reader.surveySheet(0, &shape), qPrintable(reader.errorText()));
        QVERIFY(shape.hasData);
        QVERIFY2(yields > 0, "no yield while 27 MB inflated");
    }

    // Lines of UTF-8 text, with or without the file's mark, a mark's character
    // inside a line, NULs, every line ending and a last line
    // with or without one, in files small and larger than a block of the
    // reader: every row is the line's own text cut at its first separator,
    // in order. TEXT_LINES_SEED replays a run.
    void utf8LinesReadAsWritten()
    {
        const QByteArray given = qgetenv("TEXT_LINES_SEED");
        const quint32 seed = given.isEmpty() ? QRandomGenerator::global()->generate() : given.toUInt();
        qInfo("TEXT_LINES_SEED=%u", seed);
        QRandomGenerator random(seed);
        const QString letters = QStringLiteral("abcçdefgğhıijklmnoöprsştuüvyzABCÇDEFGĞHIİJKLMNOÖPRSŞTUÜVYZ0123 ");
        const char *const ends[] = {"\r\n", "\n", "\r"};
        for (int round = 0; round < 6; ++round) {
            const bool big = round % 3 == 2; // past the reader's block of a few MB
            const int lines = big ? 60000 + int(random.bounded(20000)) : 1 + int(random.bounded(300));
            const bool mark = random.bounded(2) == 0;
            const bool lastEnds = random.bounded(2) == 0;
            QByteArray bytes = mark ? QByteArray("\xEF\xBB\xBF") : QByteArray();
            QList<QStringList> expected;
            QByteArray lastEnd; // the line break last written
            for (int i = 0; i < lines; ++i) {
                QString line;
                const int length = big ? 60 + int(random.bounded(100)) : int(random.bounded(200));
                for (int c = 0; c < length; ++c) {
                    const quint32 pick = random.bounded(100);
                    if (pick == 0 && c > 0)
                        line += QChar(0xFEFF); // the mark's character, inside the text
                    else if (pick == 1)
                        line += QString::fromUcs4(U"\U0001F600");
                    else if (pick == 2)
                        line += QChar(u'\0');
                    else if (pick < 8)
                        line += QLatin1Char(';');
                    else
                        line += letters.at(random.bounded(letters.size()));
                }
                bytes += line.toUtf8();
                // A line blank but for NULs (which no cell keeps) after a lone CR
                // must not end at LF (that would be one CR LF), and a blank last
                // line is there only when it ends.
                const bool blank = QString(line).remove(QChar(u'\0')).isEmpty();
                const bool afterCr = blank && lastEnd == "\r";
                if (i + 1 < lines || lastEnds || blank) {
                    const char *end = ends[random.bounded(3)];
                    lastEnd = afterCr && end[0] == '\n' ? "\r" : end;
                    bytes += lastEnd;
                }
                line.remove(QChar(u'\0'));
                QStringList row;
                const qsizetype cut = line.indexOf(u';');
                row << (cut < 0 ? line : line.left(cut));
                if (cut >= 0)
                    row << line.mid(cut + 1);
                for (QString &cell : row)
                    if (cell.isEmpty())
                        cell = QString();
                while (!row.isEmpty() && row.constLast().isNull())
                    row.removeLast();
                expected << row;
            }
            const QString path = file(QStringLiteral("satirlar-%1.txt").arg(round));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
            f.close();
            SpreadsheetReader reader;
            SpreadsheetReader::TextOptions text;
            text.separator = QStringLiteral(";");
            text.maxColumns = 2;
            QVERIFY(reader.open(path, text));
            SpreadsheetReader::SheetShape shape;
            QVERIFY2(reader.surveySheet(0, &shape), qPrintable(reader.errorText()));
            int at = 0;
            bool same = true;
            QByteArray first;
            QVERIFY(reader.readRows(0, [&](int line, QStringList &row) {
                if (same && (line != at || at >= expected.size() || row != expected.at(at))) {
                    same = false;
                    first = "line " + QByteArray::number(line) + " (expected " + QByteArray::number(at) + "): "
                            + row.join(u'|').toUtf8().toPercentEncoding() + " for "
                            + expected.value(at).join(u'|').toUtf8().toPercentEncoding();
                }
                ++at;
                return true;
            }));
            const QByteArray what = "round " + QByteArray::number(round) + ", seed " + QByteArray::number(seed) + ": "
                                    + first;
            QVERIFY2(same, what.constData());
            QCOMPARE(at, expected.size());
        }
    }

    // The send-from-file pages' reading of a text file, which takes its
    // encoding and line count from the bytes alone where they settle it, gives
    // the rows, in order, and the undecodable lines that the reader's full
    // survey and reading give: over encodings (UTF-8 with and without its
    // mark, UTF-16 LE and BE, a Turkish PC's code page, the two pasted
    // together, a C1 control, a code page line that is valid UTF-8), line
    // endings (CR LF, LF, lone CR, mixed; a last line with or without one; a
    // CR LF cut by the reader's block edge), quoting (none, separators and
    // line breaks inside, doubled, never closed), separators and sizes. Where
    // the bytes settle it the line count is the survey's, or more only for a
    // quoted cell's breaks. A clean UTF-8 file's rows handed on as their bytes
    // are those same rows too. SEND_LINES_SEED replays a run.
    // Files of almost nothing, read as their bytes and as their text alike.
    void sendFileBytesOfAlmostNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("separator");
        QTest::newRow("empty") << QByteArray() << QByteArray(";");
        QTest::newRow("a mark") << QByteArray("\xEF\xBB\xBF") << QByteArray(";");
        QTest::newRow("two marks") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF") << QByteArray(",");
        QTest::newRow("a NUL") << QByteArray(1, '\0') << QByteArray("|");
        QTest::newRow("a mark, a NUL, a CR") << QByteArray("\xEF\xBB\xBF\0\r", 5) << QByteArray("||");
        QTest::newRow("CR NUL LF") << QByteArray("\r\0\n", 3) << QByteArray("#");
        QTest::newRow("a separator") << QByteArray("||") << QByteArray("||");
        QTest::newRow("quotes alone") << QByteArray("\"\"") << QByteArray(";");
        QTest::newRow("a mark inside") << QByteArray("5321234567;\xEF\xBB\xBF") << QByteArray(";");
        QTest::newRow("half a separator") << QByteArray("5321234567|") << QByteArray("||");
    }
    void sendFileBytesOfAlmostNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, separator);
        const QString path = file(QStringLiteral("az.txt"));
        QVERIFY(writeFile(path, bytes));
        readAsSurveyed(path, separator, QTest::currentDataTag());
    }

    // A clean UTF-8 file read as its bytes gives the rows its decoded text
    // gives, whatever its lines hold: NULs, byte order marks (the file's,
    // one beginning a line, one inside a cell, one cut by the reader's block
    // edge), characters of one to four bytes (Turkish letters, a no-break
    // space, full-width and Arabic digits, an emoji), numbers as people write
    // them, quotes, every separator and line end, a last line with and
    // without its break. SEND_BYTES_SEED replays a run.
    void sendFileBytesAsTheirText()
    {
        const QByteArray given = qgetenv("SEND_BYTES_SEED");
        const quint32 seed = given.isEmpty() ? QRandomGenerator::global()->generate() : given.toUInt();
        qInfo("SEND_BYTES_SEED=%u", seed);
        QRandomGenerator random(seed);
        const char *const separators[] = {";", ",", "|", "||", "#", ""};
        const char *const ends[] = {"\r\n", "\n", "\r", "\r\0\n"};
        const QByteArray mark("\xEF\xBB\xBF");
        const QByteArray nul(1, '\0');
        // What a cell's bytes are made of.
        const QList<QByteArray> pieces = {"a", "Z", "5", "0", "9", " ", "+90", "(", ")", "-", ".", "ç", "Ğ", "İ",
                                          "ı", "ş", "\xC2\xA0", "\xE2\x80\x99", "\xEF\xBC\x95", "\xD9\xA3",
                                          "\xF0\x9F\x98\x80", nul, mark, "\"\"", "\""};
        constexpr qint64 edge = 4 << 20; // the reader's block
        for (int round = 0; round < 40; ++round) {
            const QByteArray separator = separators[random.bounded(6)];
            const bool quotes = random.bounded(2) == 0;
            // A lone quote inside a cell leaves a line's quotes odd: most
            // files hold none, as the bytes then settle nothing.
            const qsizetype kinds = random.bounded(4) == 0 ? pieces.size() : pieces.size() - 1;
            const bool big = round % 20 == 19;
            const int lines = big ? 120000 : 1 + int(random.bounded(60));
            QByteArray bytes = random.bounded(3) == 0 ? mark : QByteArray();
            bool filled = false;
            for (int i = 0; i < lines; ++i) {
                QByteArray line;
                if (random.bounded(6) == 0)
                    line += random.bounded(2) == 0 ? mark : nul;
                const int cells = 1 + int(random.bounded(3));
                for (int c = 0; c < cells; ++c) {
                    if (c > 0)
                        line += separator;
                    QByteArray cell;
                    if (c == 0 && random.bounded(2) == 0) {
                        // A number: its prefix, ten digits, now and then a sign between.
                        static const char *const prefixes[] = {"", "0", "+90", "90", "+90 (", "0090"};
                        cell += prefixes[random.bounded(6)];
                        for (int d = 0; d < 10; ++d) {
                            cell += d == 0 ? '5' : char('0' + random.bounded(10));
                            if (random.bounded(8) == 0)
                                cell += pieces.at(random.bounded(kinds));
                        }
                    } else {
                        const int length = int(random.bounded(big ? 30 : 14));
                        for (int k = 0; k < length; ++k)
                            cell += pieces.at(random.bounded(random.bounded(3) == 0 ? kinds : 16));
                    }
                    if (quotes && random.bounded(4) == 0)
                        cell = '"' + cell + separator + cell + '"';
                    line += cell;
                }
                bytes += line;
                if (i + 1 < lines || random.bounded(2) == 0)
                    bytes += ends[random.bounded(4)];
                if (big && !filled && bytes.size() > edge - 4000) {
                    // A line up to the edge, then what the edge cuts: a mark
                    // beginning the next line, or what stands between a CR
                    // and its LF (NULs, a mark), cut after its first bytes.
                    static const QByteArray between[] = {nul, mark, nul + nul, nul + mark, mark + nul};
                    const QByteArray &inside = between[random.bounded(5)];
                    const bool lineMark = random.bounded(3) == 0;
                    const qsizetype before = lineMark ? 1 : 1 + random.bounded(inside.size());
                    const QByteArray next = lineMark ? "\n" + mark : "\r" + inside + "\n";
                    bytes += QByteArray(edge - bytes.size() - before - 1, 'x') + next + "5321234567" + separator + "x\n";
                    QCOMPARE(bytes.mid(edge - before - 1, next.size()), next);
                    filled = true;
                }
            }
            const QString path = file(QStringLiteral("baytlar-%1.txt").arg(round));
            QVERIFY(writeFile(path, bytes));
            const QByteArray what = "round " + QByteArray::number(round) + " (separator '" + separator
                                    + "', quotes " + QByteArray::number(quotes) + "), seed " + QByteArray::number(seed);
            const AsSurveyed read = readAsSurveyed(path, separator, what);
            if (QTest::currentTestFailed())
                return;
        }
    }

    void sendFileLinesAsSurveyed()
    {
        const QByteArray given = qgetenv("SEND_LINES_SEED");
        const quint32 seed = given.isEmpty() ? QRandomGenerator::global()->generate() : given.toUInt();
        qInfo("SEND_LINES_SEED=%u", seed);
        QRandomGenerator random(seed);
        enum Encoding { Utf8, Utf8Marked, Utf16Le, Utf16Be, CodePage, Pasted, WithC1, CodePageValidUtf8, Encodings };
        enum Quoting { NoQuotes, Quoted, QuotedBreaks, Unclosed, Quotings };
        const char *const separators[] = {";", ",", "|", "||", "#", ""};
        const char *const ends[] = {"\r\n", "\n", "\r"};
        // Turkish letters as UTF-8 and as the code page writes them.
        const char *const utf8Letters[] = {"ç", "ğ", "ı", "ö", "ş", "ü", "Ç", "Ğ", "İ", "Ö", "Ş", "Ü"};
        const char codePageLetters[] = "\xE7\xF0\xFD\xF6\xFE\xFC\xC7\xD0\xDD\xD6\xDE\xDC";
        constexpr qint64 edge = 4 << 20; // the reader's block
        for (int round = 0; round < 48; ++round) {
            const auto encoding = Encoding(round < Encodings ? round : int(random.bounded(int(Encodings))));
            const auto quoting = Quoting(random.bounded(int(Quotings)));
            const QByteArray separator = separators[random.bounded(6)];
            const int ending = int(random.bounded(4)); // 3: mixed
            const bool lastEnds = random.bounded(2) == 0;
            const bool big = round % 16 == 15; // past the block, a CR LF cut by its edge
            const int lines = big ? 160000 : 1 + int(random.bounded(200));
            bool filled = false;       // up to the block's edge
            bool codePageByte = false; // a letter no UTF-8 reads
            bool openQuote = false;    // a line ends inside a quote (an odd number of them)
            QByteArray bytes = encoding == Utf8Marked ? QByteArray("\xEF\xBB\xBF") : QByteArray();
            for (int i = 0; i < lines; ++i) {
                const bool codePageLine = encoding == CodePage || (encoding == Pasted && i >= lines / 2);
                QByteArray line;
                const int cells = 1 + int(random.bounded(3));
                for (int c = 0; c < cells; ++c) {
                    if (c > 0)
                        line += separator;
                    QByteArray cell;
                    const int length = int(random.bounded(big ? 40 : 12));
                    for (int k = 0; k < length; ++k) {
                        const quint32 pick = random.bounded(10);
                        if (pick < 3) {
                            const int l = int(random.bounded(12));
                            cell += codePageLine ? QByteArray(1, codePageLetters[l]) : QByteArray(utf8Letters[l]);
                            codePageByte = codePageByte || codePageLine;
                        } else {
                            cell += char('a' + random.bounded(26));
                        }
                    }
                    if (encoding == WithC1 && random.bounded(40) == 0)
                        cell += "\xC2\x85";
                    if (encoding == CodePageValidUtf8 && random.bounded(40) == 0)
                        cell += "KO\xC7\xB4UN"; // KOÇ´UN on a Turkish PC
                    if (quoting != NoQuotes && random.bounded(3) == 0) {
                        QByteArray inside = cell + separator + "\"\"" + cell;
                        if (quoting == QuotedBreaks)
                            inside += ends[random.bounded(3)] + cell;
                        cell = '"' + inside + (quoting == Unclosed ? "" : "\"");
                        openQuote = openQuote || (!separator.isEmpty() && quoting != Quoted);
                    }
                    line += cell;
                }
                bytes += line;
                if (i + 1 < lines || lastEnds)
                    bytes += ends[ending == 3 ? random.bounded(3) : ending];
                if (big && !filled && bytes.size() > edge - 4000) {
                    // Filled up to the edge with a line whose CR LF it cuts.
                    bytes += QByteArray(edge - 1 - bytes.size(), 'x') + "\r\n";
                    QCOMPARE(bytes.at(edge - 1), '\r');
                    filled = true;
                }
            }
            QVERIFY2(filled == big, qPrintable(QStringLiteral("round %1 of %2 bytes, seed %3: a big file reaches the "
                                                              "block's edge")
                                                   .arg(round)
                                                   .arg(bytes.size())
                                                   .arg(seed)));
            if (encoding == Utf16Le || encoding == Utf16Be) {
                QStringEncoder wide(encoding == Utf16Le ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
                                    QStringEncoder::Flag::WriteBom);
                bytes = wide.encode(QString::fromUtf8(bytes));
            }
            const QString path = file(QStringLiteral("gonderim-%1.txt").arg(round));
            QVERIFY(writeFile(path, bytes));
            const QByteArray what = "round " + QByteArray::number(round) + " (encoding " + QByteArray::number(encoding)
                                    + ", quoting " + QByteArray::number(quoting) + ", separator '" + separator
                                    + "', ending " + QByteArray::number(ending) + "), seed " + QByteArray::number(seed);

            const SpreadsheetReader::TextOptions text{QString::fromLatin1(separator), 2, !separator.isEmpty()};
            const AsSurveyed read = readAsSurveyed(path, separator, what);
            if (QTest::currentTestFailed())
                return;
            if (!read.surveyed)
                continue;
            const SpreadsheetReader::SheetShape &shape = read.shape;
            const qint64 counted = read.counted;

            // Whether the bytes settled it: only a clean UTF-8 file whose
            // lines end outside quotes, counted as the survey counts.
            TextSheet::Decoding decoding;
            qint64 glanced = 0;
            const bool settled = TextSheet::glance(path, text, {}, &decoding, &glanced) == TextSheet::Glance::Settled;
            const bool clean = encoding == Utf8 || encoding == Utf8Marked;
            if (clean && !openQuote)
                QVERIFY2(settled, what.constData());
            if (encoding == Utf16Le || encoding == Utf16Be || codePageByte || openQuote)
                QVERIFY2(!settled, what.constData());
            if (settled) {
                QVERIFY2(decoding.wholeUtf8 && decoding.markedUtf8 == (encoding == Utf8Marked), what.constData());
                QVERIFY2(read.undecoded.empty(), what.constData());
                QCOMPARE(counted, glanced);
                QCOMPARE(glanced, shape.lines);
                // Its rows came as their bytes (a separator the page offers is ASCII).
                QVERIFY2(read.straightRows > 0 || shape.lines == 0, what.constData());
            } else {
                QCOMPARE(counted, shape.lines);
                QVERIFY2(read.straightRows == 0, what.constData());
            }
        }
    }

    // Files at the edges of the pages' quick reading of clean UTF-8, each read
    // as the full survey reads it, at every separator the page offers.
    void sendFileEdgeFilesAsSurveyed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const struct {
            const char *name;
            QByteArray bytes;
        } files[] = {
            {"empty", ""},
            {"only the mark", "\xEF\xBB\xBF"},
            {"only a break", "\n"},
            {"the mark, then the code page", "\xEF\xBB\xBF" "5321;G\xFCle g\xFCle\r\n5322;Sa\xF0ol\r\n"},
            {"the mark, UTF-8, then the code page", "\xEF\xBB\xBF" "5321;Ayşe\n5322;Sa\xF0ol\n"},
            {"the mark and code page text that is valid UTF-8", "\xEF\xBB\xBF" "5321;KO\xC7\xB4UN\n"},
            {"code page text that is valid UTF-8", "5321;KO\xC7\xB4UN\r\n5322;A\xDE\xB0\r\n"},
            {"UTF-8 read in the code page", "5321;Ã¼z\n5322;\xC3\xBC\n"},
            {"a no-break space, either way", "5321;K\xC2\xA0\n5322;\xC2\xA0\n"},
            {"a C1 control", "5321;a\xC2\x85" "b\n5322;c\n"},
            {"the mark and a C1 control", "\xEF\xBB\xBF" "5321;a\xC2\x9F\n"},
            {"a mark inside", "5321;a\n\xEF\xBB\xBF" "5322;b\n"},
            {"lone CR", "5321;a\r5322;b\r"},
            {"LF CR", "5321;a\n\r5322;b\n\r"},
            {"the only break quoted", "\"5321\";\"a\nb\""},
            {"a quoted CR LF", "5321;\"a\r\nb\"\r\n5322;c"},
            {"a quote never closed", "\"5321;a\n5322;b"},
            {"NUL bytes", QByteArray("5321;a\0b\n\0\n5322;\0c", 17)},
            {"UTF-16 without a mark", QByteArray("5\0003\0;\0a\0\n\0", 10)},
            {"UTF-16 LE", QByteArray("\xFF\xFE" "5\0;\0a\0\n\0", 10)},
            {"UTF-32 LE", QByteArray("\xFF\xFE\0\0" "5\0\0\0;\0\0\0a\0\0\0", 16)},
            {"a broken sequence at the end", "5321;a\n5322;\xC5"},
            {"half a mark", "\xEF\xBB"},
        };
        for (const auto &f : files)
            QTest::newRow(f.name) << f.bytes;
    }
    void sendFileEdgeFilesAsSurveyed()
    {
        QFETCH(QByteArray, bytes);
        const QString path = file(QStringLiteral("kenar.txt"));
        QVERIFY(writeFile(path, bytes));
        for (const char *separator : {";", ",", "||", ""}) {
            const QByteArray what = QByteArray(QTest::currentDataTag()) + ", separator '" + separator + "'";
            readAsSurveyed(path, separator, what);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // The text reader, in each of its passes (the survey, the rows as text,
    // the glance at the bytes and the rows as bytes), reads what a plain
    // whole-file reading (TextModel) reads, wherever its blocks end. The
    // files are drawn over encodings (UTF-8 with and without its mark, the
    // Turkish code page, the two pasted line by line, UTF-16 and UTF-32 in
    // both byte orders), line ends (CR LF, LF, CR, mixed; the last line with
    // or without one), quoting (none; separators, line breaks and doubled
    // quotes inside; a quote never closed or closed before more text; quotes
    // off), separators and column limits, NULs (between characters, between
    // CR and LF, before a mark) and byte order marks (the file's, a second
    // one, one beginning a line, one inside a cell); the block edge falls
    // inside a CR LF, a character, a mark, a separator or at a quote, or
    // every few bytes, and now and then a file passes the reader's own block
    // of megabytes with its edge put the same way. A file with lines the model
    // does not read (text either way, where the lines around decide; a C1
    // control; bytes the code page leaves unassigned; Ctrl-Z; UTF-16 without
    // its mark) is held against the reader's own reading in one block, so an
    // edge that moves how a line is decided shows. TEXT_READER_SEED replays a
    // run; TEXT_READER_CASES sets how many files.
    void textReaderAsTheModelReads()
    {
        SeededRun run("TEXT_READER_SEED", "TEXT_READER_CASES", 160);
        QRandomGenerator &random = run.random;
        enum Encoding { Utf8, Utf8Marked, CodePage, Pasted, Utf16Le, Utf16Be, Utf32Le, Utf32Be, Encodings };
        const char *const separators[] = {";", ",", "|", "||", "#", ""};
        const char *const ends[] = {"\r\n", "\n", "\r", "\r\0\n"};
        const QString turkish = QStringLiteral("çğıöşüÇĞİÖŞÜ");
        const QString emoji = QString::fromUcs4(U"\U0001F600");
        const QChar mark(0xFEFF);
        const QChar nul(u'\0');
        const auto pick = [&random](const auto &list) { return list[random.bounded(int(std::size(list)))]; };
        const qsizetype megabytes = SpreadsheetReader::Options().textBlockBytes;
        for (int c = 0; c < run.cases; ++c) {
            const auto encoding = Encoding(c < Encodings ? c : int(random.bounded(int(Encodings))));
            const bool wide = encoding >= Utf16Le;
            const QString separator = QString::fromLatin1(pick(separators));
            const bool quotes = !separator.isEmpty() && random.bounded(4) != 0;
            const int maxColumns = int(random.bounded(4)); // 0: every separator cuts
            const int ending = int(random.bounded(5));     // 4: mixed
            const bool big = c % 50 == 49;                 // past the reader's own block
            const int lines = big ? 50000 + int(random.bounded(10000)) : 1 + int(random.bounded(30));
            // Each logical line as text, and whether its bytes are the code page's.
            QList<std::pair<QString, bool>> written;
            qsizetype size = 0;
            for (int i = 0; i < lines && (!big || size < megabytes + 200000); ++i) {
                const bool codePage = encoding == CodePage || (encoding == Pasted && random.bounded(2) == 0);
                // What a cell is made of; a line of the code page holds its letters only.
                const auto piece = [&]() -> QString {
                    switch (random.bounded(16)) {
                    case 0: return QString(nul);
                    case 1: return codePage ? QString(u'x') : emoji;
                    case 2: return QString(mark);
                    case 3: return QStringLiteral("\"");
                    case 4: case 5: case 6: return QString(turkish.at(random.bounded(turkish.size())));
                    case 7: return separator;
                    default: return QString(QChar(u'a' + random.bounded(26)));
                    }
                };
                const auto lineEnd = [&] {
                    const int e = ending < 4 ? ending : int(random.bounded(4));
                    return QString::fromLatin1(ends[e], e == 3 ? 3 : -1);
                };
                QString line;
                switch (random.bounded(8)) { // what begins it
                case 0: line += mark; break;
                case 1: line += QString(nul) + mark; break;
                case 2: line += QString(mark) + mark; break;
                default: break;
                }
                const int cells = 1 + int(random.bounded(big ? 3 : 5));
                for (int k = 0; k < cells; ++k) {
                    if (k > 0)
                        line += separator;
                    QString cell;
                    const int length = big ? 10 + int(random.bounded(20)) : int(random.bounded(9));
                    for (int p = 0; p < length; ++p)
                        cell += piece();
                    if (quotes && random.bounded(3) == 0) {
                        // Quoted: doubled quotes, separators and line breaks
                        // inside; now and then never closed, or closed
                        // before more of the cell.
                        QString inside = cell;
                        inside.replace(u'"', QStringLiteral("\"\""));
                        // Between characters, never inside a surrogate pair.
                        const auto between = [&] {
                            const qsizetype at = random.bounded(inside.size() + 1);
                            return at > 0 && inside.at(at - 1).isHighSurrogate() ? at - 1 : at;
                        };
                        if (random.bounded(2) == 0)
                            inside.insert(between(), separator);
                        if (random.bounded(2) == 0)
                            inside.insert(between(), lineEnd());
                        switch (random.bounded(6)) {
                        case 0: cell = u'"' + inside; break;
                        case 1: cell = u'"' + inside + u'"' + piece(); break;
                        default: cell = u'"' + inside + u'"'; break;
                        }
                    }
                    line += cell;
                }
                if (i + 1 < lines || random.bounded(2) == 0)
                    line += lineEnd();
                size += line.size() * 2;
                written.append({line, codePage});
            }
            QByteArray bytes;
            switch (encoding) {
            case Utf8Marked: bytes = "\xEF\xBB\xBF"; break;
            case Utf16Le: bytes = "\xFF\xFE"; break;
            case Utf16Be: bytes = "\xFE\xFF"; break;
            case Utf32Le: bytes = QByteArray("\xFF\xFE\0\0", 4); break;
            case Utf32Be: bytes = QByteArray("\0\0\xFE\xFF", 4); break;
            default: break;
            }
            if (wide) {
                QString all;
                for (const auto &[line, codePage] : written)
                    all += line;
                // UTF-16 LE's mark and a NUL are UTF-32 LE's mark.
                if (encoding == Utf16Le && all.startsWith(nul))
                    all.prepend(u'x');
                static const QStringConverter::Encoding wideEncodings[] = {
                    QStringConverter::Utf16LE, QStringConverter::Utf16BE, QStringConverter::Utf32LE,
                    QStringConverter::Utf32BE};
                bytes += QStringEncoder(wideEncodings[encoding - Utf16Le]).encode(all);
            } else {
                // The code page's letters, and a mark as the UTF-8 bytes a
                // marked file pasted in brings.
                for (const auto &[line, codePage] : written) {
                    if (!codePage) {
                        bytes += line.toUtf8();
                        continue;
                    }
                    for (const QChar ch : line)
                        bytes += ch == mark ? QByteArray("\xEF\xBB\xBF") : Windows1254::encode(QString(ch));
                }
            }
            // Now and then lines the model does not read: text either way (the
            // lines around decide which), Turkish only in the code page though
            // valid UTF-8, a C1 control, bytes the code page leaves unassigned,
            // a DOS end of file, a line of UTF-16 without its mark. Such a file
            // is held against the reader's own reading in one block.
            const bool unknown = !wide && c >= Encodings && !big && random.bounded(3) == 0;
            if (unknown) {
                static const QByteArrayView strange[] = {
                    "K\xC2\xA0",       "Samsung\xC2\xAE", "KO\xC7\xB4UN",
                    "a\xC2\x85z",      "\x81\x8D\xE7",    "\x1A",
                    QByteArrayView("A\0;\0B\0", 6)};
                for (int k = 2 + int(random.bounded(5)); k > 0; --k) {
                    std::vector<qsizetype> starts{encoding == Utf8Marked ? 3 : 0};
                    for (qsizetype i = 1; i <= bytes.size(); ++i)
                        if (bytes.at(i - 1) == '\r' || bytes.at(i - 1) == '\n')
                            starts.push_back(i);
                    const int e = int(random.bounded(4));
                    bytes.insert(starts.at(random.bounded(qsizetype(starts.size()))),
                                 pick(strange).toByteArray() + QByteArray(ends[e], e == 3 ? 3 : -1));
                }
                if (random.bounded(3) == 0)
                    bytes += '\x1A';
            }
            // Where a block edge tells: inside a character, a mark, a CR LF
            // (with or without a NUL between) or a double separator, or at a quote.
            std::vector<qsizetype> edges;
            for (qsizetype i = 1; i < bytes.size(); ++i) {
                const uchar at = uchar(bytes.at(i));
                const char before = bytes.at(i - 1);
                if ((at >= 0x80 && at < 0xC0) || at == '"' || before == '"' || (before == '\r' && (at == '\n' || at == 0))
                    || (before == '|' && at == '|') || (wide && i % 2 != 0))
                    edges.push_back(i);
            }
            qsizetype block = megabytes;
            if (big) {
                const auto near = std::lower_bound(edges.begin(), edges.end(), megabytes - 100000);
                block = near != edges.end() ? *near : megabytes;
            } else if (const quint32 way = random.bounded(8); way < 3) {
                block = 1 + random.bounded(7);
            } else if (way < 7 && !edges.empty()) {
                block = edges.at(random.bounded(qsizetype(edges.size())));
            } else if (way < 7) {
                block = 1 + random.bounded(std::max<qsizetype>(1, bytes.size()));
            }
            const QByteArray what = "case " + QByteArray::number(c) + " (encoding " + QByteArray::number(encoding)
                                    + ", separator '" + separator.toLatin1() + "', quotes " + QByteArray::number(quotes)
                                    + ", columns " + QByteArray::number(maxColumns) + ", ending "
                                    + QByteArray::number(ending) + ", block " + QByteArray::number(block) + ", "
                                    + QByteArray::number(bytes.size()) + " bytes"
                                    + (unknown ? ", lines the model does not read" : "") + ")";
            const QString path = file(QStringLiteral("okuyucu.txt"));
            QVERIFY(writeFile(path, bytes));
            if (unknown) {
                const TextReading whole = readText(path, {separator, maxColumns, quotes}, bytes.size() + 1);
                const TextReading cut = readText(path, {separator, maxColumns, quotes}, block);
                QVERIFY2(whole.surveyed && whole.rowsRead && (!whole.straight || whole.straightRead), what.constData());
                QVERIFY2(cut == whole,
                         (what + ": read in blocks " + cut.describe() + ", in one " + whole.describe()).constData());
                continue;
            }
            const TextModel::Reading model = TextModel::read(bytes, separator, maxColumns, quotes);
            QVERIFY2(model.readable, what.constData());

            SpreadsheetReader::Options options;
            options.textBlockBytes = block;
            const SpreadsheetReader::TextOptions text{separator, maxColumns, quotes};
            const auto sameRows = [&](const QList<QStringList> &rows, const char *pass) {
                const qsizetype n = std::min(rows.size(), model.rows.size());
                qsizetype first = 0;
                while (first < n && rows.at(first) == model.rows.at(first))
                    ++first;
                if (first == n && rows.size() == model.rows.size())
                    return true;
                qWarning("%s, %s: %lld rows for %lld; row %lld is %s, the model's %s", what.constData(), pass,
                         qlonglong(rows.size()), qlonglong(model.rows.size()), qlonglong(first),
                         rows.value(first).join(u'|').toUtf8().toPercentEncoding().constData(),
                         model.rows.value(first).join(u'|').toUtf8().toPercentEncoding().constData());
                return false;
            };

            // The survey and the rows as text.
            SpreadsheetReader reader(options);
            QVERIFY2(reader.openText(path, text), what.constData());
            SpreadsheetReader::SheetShape shape;
            QVERIFY2(reader.surveySheet(0, &shape), qPrintable(what + ": " + reader.errorText().toUtf8()));
            QVERIFY2(reader.undecodedLines().empty(), what.constData());
            QVERIFY2(shape.lines == model.rows.size() && shape.columns == model.widest,
                     (what + ": surveyed " + QByteArray::number(shape.lines) + " lines, "
                      + QByteArray::number(shape.columns) + " wide")
                         .constData());
            QList<QStringList> rows;
            bool numbered = true;
            QVERIFY2(reader.readRows(0, [&](int line, QStringList &row) {
                numbered = numbered && line == rows.size();
                rows << row;
                return true;
            }), what.constData());
            QVERIFY2(numbered && sameRows(rows, "as text"), what.constData());

            // The glance at the bytes and, where they settle it, the rows as bytes.
            SpreadsheetReader quick(options);
            QVERIFY2(quick.openText(path, text), what.constData());
            qint64 counted = 0;
            QVERIFY2(quick.surveyTextLines(&counted), what.constData());
            QVERIFY2(counted >= model.rows.size(), what.constData());
            // A clean UTF-8 file without quotes is read as its bytes, cut into
            // as few cells as the pages cut (a file whose every separator cuts
            // may pass the cell limit: that one the survey reads).
            if ((encoding == Utf8 || encoding == Utf8Marked) && !quotes && maxColumns > 0)
                QVERIFY2(quick.readsUtf8Straight(), what.constData());
            if (!quick.readsUtf8Straight())
                continue;
            QList<QStringList> straight;
            QVERIFY2(quick.readUtf8Rows([&](int line, const std::vector<QByteArrayView> &cells) {
                numbered = numbered && line == straight.size();
                QStringList row;
                for (const QByteArrayView cell : cells)
                    row << (cell.isEmpty() ? QString()
                                           : QStringDecoder(QStringDecoder::Utf8,
                                                            QStringDecoder::Flag::ConvertInitialBom)
                                                 .decode(cell));
                straight << row;
                return true;
            }), what.constData());
            QVERIFY2(numbered && sameRows(straight, "as bytes"), what.constData());
        }
    }

    // A line longer than the reader's line limit (64 MiB) refuses the file,
    // and one at the limit is read, wherever the blocks end: a line that
    // earlier blocks began is measured to its break, not by what is left of it
    // at a block's end.
    void textLineLimitWhereverBlocksEnd_data()
    {
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<bool>("read");
        const qsizetype limit = qsizetype(64) << 20;
        QTest::newRow("at the limit") << limit << true;
        QTest::newRow("one past it") << limit + 1 << false;
    }
    void textLineLimitWhereverBlocksEnd()
    {
        QFETCH(qsizetype, length);
        QFETCH(bool, read);
        const QString path = file(QStringLiteral("uzun.txt"));
        {
            // A short line first, so the long one begins inside a block.
            QByteArray bytes = "Ad;Tel\r\n" + QByteArray(999, 'c') + "\r\n";
            bytes += QByteArray(length, 'b');
            bytes += "\r\n5321234567;son\r\n";
            QVERIFY(writeFile(path, bytes));
        }
        const SpreadsheetReader::TextOptions text{QStringLiteral(";"), 0, true};
        for (const qsizetype block : {SpreadsheetReader::Options().textBlockBytes, qsizetype(65536)}) {
            SpreadsheetReader::Options options;
            options.textBlockBytes = block;
            const QByteArray what = "block " + QByteArray::number(block);
            SpreadsheetReader reader(options);
            SpreadsheetReader::SheetShape shape;
            QVERIFY2(reader.openText(path, text), what.constData());
            QVERIFY2(reader.surveySheet(0, &shape) == read, what.constData());
            if (read)
                QVERIFY2(shape.lines == 4, what.constData());
            SpreadsheetReader quick(options);
            qint64 lines = 0;
            QVERIFY2(quick.openText(path, text), what.constData());
            QVERIFY2(quick.surveyTextLines(&lines) == read, what.constData());
        }
    }

    // A stop is heard while a file is still being read, whatever the file: a
    // workbook whose styles or sheet are inflating (the send-from-file pages'
    // own reading of it too, which hands on no row once stopped), a text file
    // in each encoding it may come in. The reader asks at most every few tens
    // of milliseconds; told at its k-th ask (k drawn), it ends at once with
    // Failure::Stopped and asks no more. READER_STOP_SEED replays a run.
    void stopHeardWhileReading()
    {
        const QByteArray given = qgetenv("READER_STOP_SEED");
        const quint32 seed = given.isEmpty() ? QRandomGenerator::global()->generate() : given.toUInt();
        qInfo("READER_STOP_SEED=%u", seed);
        QRandomGenerator random(seed);

        const QString styles = file(QStringLiteral("durdur-stil.xlsx"));
        QVERIFY(HostileBooks::write(QStringLiteral("styles"), styles));
        const QString sheet = file(QStringLiteral("durdur-sayfa.xlsx"));
        {
            QByteArray rows;
            for (int r = 1; r <= 400000; ++r)
                rows += "<row r=\"" + QByteArray::number(r) + "\"><c><v>" + QByteArray::number(5320000000LL + r)
                        + "</v></c><c t=\"inlineStr\"><is><t>Sayın müşterimiz, siparişiniz " + QByteArray::number(r)
                        + " yola çıktı.</t></is></c></row>";
            QVERIFY(XlsxParts::writeWorkbook(sheet, {{QStringLiteral("Liste"), sheetXml(rows)}}));
        }
        struct Text {
            const char *name;
            QStringConverter::Encoding encoding; // System: the Turkish code page
            const char *mark;
            const char *lineEnd;
        };
        const Text texts[] = {{"utf8.txt", QStringConverter::Utf8, "", "\r\n"},
                              {"utf8-mark.txt", QStringConverter::Utf8, "\xEF\xBB\xBF", "\n"},
                              {"utf16.txt", QStringConverter::Utf16LE, "\xFF\xFE", "\r\n"},
                              {"cp1254.txt", QStringConverter::System, "", "\r"}};
        const int textLines = 600000;
        for (const Text &t : texts) {
            QString lines;
            for (int i = 0; i < textLines; ++i)
                lines += QString::number(5320000000LL + i) + QStringLiteral(";Ayşe Yılmaz, siparişiniz yola çıktı")
                         + QLatin1String(t.lineEnd);
            QByteArray bytes = QByteArray(t.mark);
            if (t.encoding == QStringConverter::System)
                bytes += Windows1254::encode(lines);
            else
                bytes += QStringEncoder(t.encoding, QStringConverter::Flag::Stateless).encode(lines);
            QFile f(file(QLatin1String(t.name)));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        }

        // Each way of reading, with the asks counted and the stop told at
        // ask `stopAt` (0: never): whether it read whole, and the rows it handed on.
        struct Outcome {
            bool whole = false;
            SpreadsheetReader::Failure failure = SpreadsheetReader::Failure::None;
            int asks = 0;
            qint64 rows = 0;
            QString said;
        };
        const auto run = [&](const QString &kind, const QString &path, int stopAt) {
            Outcome o;
            SpreadsheetReader::Options options;
            options.stopped = [&o, stopAt] { return ++o.asks == stopAt; };
            if (kind.startsWith(u"page")) {
                // A workbook's rows come once it is read whole, a text file's
                // as they are read: a stop leaves none or fewer.
                const bool workbook = kind == u"page";
                SendFileTable::Stream to;
                to.stopped = options.stopped;
                to.row = [&o](QStringList &) { ++o.rows; return true; };
                std::vector<int> undecoded;
                const SendFileTable::Outcome read =
                    SendFileTable::stream(path, workbook, {QStringLiteral(";"), 2}, to, &undecoded);
                o.whole = read == SendFileTable::Outcome::Read && (workbook ? o.rows > 0 : o.rows == textLines);
                o.failure = o.whole || read != SendFileTable::Outcome::Read ? SpreadsheetReader::Failure::None
                                                                           : SpreadsheetReader::Failure::Stopped;
                return o;
            }
            SpreadsheetReader reader(options);
            SpreadsheetReader::TextOptions text;
            text.separator = QStringLiteral(";");
            SpreadsheetReader::SheetShape shape;
            o.whole = reader.open(path, text) && reader.surveySheet(0, &shape)
                      && reader.readRows(0, [&o](int, QStringList &) {
                             ++o.rows;
                             return true;
                         });
            o.failure = reader.failure();
            o.said = reader.errorText();
            return o;
        };
        QList<std::pair<QString, QString>> cases = {{QStringLiteral("reader"), styles},
                                                    {QStringLiteral("reader"), sheet},
                                                    {QStringLiteral("page"), sheet}};
        for (const Text &t : texts) {
            cases.append({QStringLiteral("reader"), file(QLatin1String(t.name))});
            cases.append({QStringLiteral("page text"), file(QLatin1String(t.name))});
        }
        for (const auto &[kind, path] : cases) {
            const QByteArray what = (kind + u' ' + QFileInfo(path).fileName()).toUtf8();
            const Outcome full = run(kind, path, 0);
            QVERIFY2(full.whole && full.failure == SpreadsheetReader::Failure::None, what.constData());
            QVERIFY2(full.asks >= 1, what.constData()); // long enough to be asked on the way
            // The page's reading of a clean text file asks first while it
            // glances at the bytes: its first ask is always tried too.
            const int stopAt = kind == u"page text" && random.bounded(2) == 0
                                   ? 1
                                   : 1 + int(random.bounded(std::max(1, full.asks / 2)));
            const Outcome stopped = run(kind, path, stopAt);
            const QByteArray at = what + " stopped at ask " + QByteArray::number(stopAt) + " of "
                                  + QByteArray::number(full.asks) + ", seed " + QByteArray::number(seed);
            QVERIFY2(!stopped.whole, at.constData());
            QVERIFY2(stopped.failure == SpreadsheetReader::Failure::Stopped, at.constData());
            QVERIFY2(stopped.asks == stopAt, at.constData()); // ended at once: asked no more
            QVERIFY2(stopped.rows < full.rows, at.constData());
            if (kind == u"page")
                QVERIFY2(stopped.rows == 0, at.constData()); // a workbook's rows come once it is read whole
            else if (kind == u"reader")
                QVERIFY2(stopped.said.contains(QStringLiteral("okunması durduruldu")), at.constData());
        }
    }

    // A long text file keeps the window drawn too, through both passes: the
    // caller's yield comes often, counted in the reading thread's CPU time
    // (a busy machine only adds waits), and the rows come all the same.
    void yieldsWhileReadingText()
    {
        const QString path = file(QStringLiteral("kisiler.csv"));
        const int lines = 400000;
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray bytes;
            for (int i = 0; i < lines; ++i)
                bytes += "53" + QByteArray::number(i).rightJustified(8, '0') + ";Ayşe;Yılmaz\r\n";
            QVERIFY(f.write(bytes) == bytes.size());
        }
        const auto cpuMs = [] {
            timespec now{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
        };
        double last = cpuMs();
        double longest = 0;
        int yields = 0;
        SpreadsheetReader::Options options;
        options.yield = [&] {
            const double now = cpuMs();
            longest = std::max(longest, now - last);
            last = now;
            ++yields;
        };
        SpreadsheetReader reader(options);
        SpreadsheetReader::TextOptions text;
        text.separator = QStringLiteral(";");
        text.csvQuotes = true;
        QVERIFY(reader.open(path, text));
        SpreadsheetReader::SheetShape shape;
        QVERIFY2(reader.surveySheet(0, &shape), qPrintable(reader.errorText()));
        QCOMPARE(shape.lines, lines);
        int read = 0;
        bool inOrder = true;
        QVERIFY(reader.readRows(0, [&](int line, QStringList &row) {
            inOrder = inOrder && line == read && row.size() == 3 && row.at(2) == QStringLiteral("Yılmaz");
            ++read;
            return true;
        }));
        longest = std::max(longest, cpuMs() - last);
        QVERIFY(inOrder);
        QCOMPARE(read, lines);
        QVERIFY2(yields > 0 && longest < 250,
                 qPrintable(QStringLiteral("%1 yields, the longest stretch without one %2 ms of CPU")
                                .arg(yields)
                                .arg(longest)));
    }

    // Only the number and cell formats of the styles are read as XML; what
    // lies between them is passed over as bytes, whatever it holds, however
    // the tags fall across the blocks the part inflates in. Cell formats
    // past what Excel allows are refused as too large. dates: which of the
    // cell formats 0 to 4 show a date ('D').
    void stylesReadAsBytesAllow_data()
    {
        QTest::addColumn<QByteArray>("styles");
        QTest::addColumn<QString>("dates"); // "" when refused as too large
        const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
        const QByteArray numFmts = "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"[$-41F]dd\\.mm\\.yyyy\"/>"
                                   "<numFmt numFmtId=\"165\" formatCode=\"#,##0.00 &quot;TL&quot;\"/></numFmts>";
        const QByteArray xfs = "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
                               "<xf numFmtId=\"22\"/>";
        const QByteArray cellXfs = "<cellXfs count=\"5\">" + xfs + "</cellXfs>";
        const auto doc = [&ns](const QByteArray &inside, const QByteArray &rootAttributes = {}) {
            return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<styleSheet " + ns + rootAttributes
                   + ">" + inside + "</styleSheet>";
        };
        QTest::newRow("plain") << stylesXml << "-DD-D";
        QTest::newRow("prefix") << QByteArray("<x:styleSheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/"
                                              "2006/main\"><x:numFmts><x:numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy\"/>"
                                              "</x:numFmts><x:fonts><x:font/></x:fonts><x:cellXfs><x:xf numFmtId=\"0\"/>"
                                              "<x:xf numFmtId=\"14\"/><x:xf numFmtId=\"164\"/><x:xf/><x:xf numFmtId=\"22\"/>"
                                              "</x:cellXfs></x:styleSheet>")
                                << "-DD-D";
        QTest::newRow("sections_between")
            << doc(numFmts
                   + "<fonts count=\"2\"><!-- a comment --><font><name "
                     "val=\"cellXfs numFmts\"/><family val=\"a>b\"/></font><font/></fonts>\n  <fills/>"
                     "<cellStyleXfs count=\"2\"><xf numFmtId=\"14\"/><xf numFmtId=\"22\"/></cellStyleXfs>"
                   + cellXfs + "<cellStyles><cellStyle name=\"cellXfs\" xfId=\"0\"/></cellStyles>",
                   " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"x14ac\" "
                   "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\" note='a>b'")
            << "-DD-D";
        QTest::newRow("end_tag_with_space") << doc(numFmts.chopped(1) + "  >" + cellXfs) << "-DD-D";
        QTest::newRow("empty_sections") << doc("<numFmts/><fonts/><cellXfs/>") << "-----";
        QTest::newRow("no_number_formats") << doc(cellXfs) << "-D--D";
        QTest::newRow("number_formats_after") << doc(cellXfs + numFmts) << "-D--D";
        // The end of the number formats across the first block; the cell
        // formats' name at the end of the second, what follows it in the third.
        QByteArray across = doc({}).replace("</styleSheet>", numFmts.chopped(10));
        across += QByteArray((1 << 20) - 4 - across.size(), ' ') + "</numFmts><fonts>";
        across += QByteArray((2 << 20) - 8 - 8 - across.size(), ' ') + "</fonts>" + cellXfs + "</styleSheet>";
        QCOMPARE(across.indexOf("</numFmts>"), (1 << 20) - 4);
        QCOMPARE(across.indexOf("<cellXfs"), (2 << 20) - 8);
        QTest::newRow("tags_across_blocks") << across << "-DD-D";
        QByteArray utf16 = "\xFF\xFE" + QByteArray(reinterpret_cast<const char *>(
                                                       QString::fromUtf8(doc(numFmts + cellXfs).replace("UTF-8", "UTF-16")).utf16()),
                                                   2 * (doc(numFmts + cellXfs).size()));
        QTest::newRow("utf16") << utf16 << "-DD-D";
        QByteArray most = xfs;
        for (int i = 5; i < 65490; ++i)
            most += "<xf numFmtId=\"0\"/>";
        QTest::newRow("as_many_as_Excel_allows") << doc(numFmts + "<cellXfs>" + most + "</cellXfs>") << "-DD-D";
        QTest::newRow("more_than_Excel_allows")
            << doc(numFmts + "<cellXfs>" + most + "<xf numFmtId=\"0\"/></cellXfs>") << "";
    }

    void stylesReadAsBytesAllow()
    {
        QFETCH(QByteArray, styles);
        QFETCH(QString, dates);
        const QString path = file(QStringLiteral("stiller.xlsx"));
        QByteArray cells;
        for (int s = 0; s < 5; ++s)
            cells += "<c s=\"" + QByteArray::number(s) + "\"><v>45292</v></c>";
        QVERIFY(XlsxParts::writeWorkbook(
            path, {{QStringLiteral("S"), sheetXml("<row><c t=\"inlineStr\"><is><t>No</t></is></c></row><row>" + cells + "</row>")}},
            {}, styles));
        QString error;
        const SpreadsheetReader::Table table = readFirst(path, &error);
        if (dates.isEmpty()) {
            QCOMPARE(error, SpreadsheetErrors::tooLarge(path));
            return;
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QStringList expected;
        for (const QChar d : dates)
            expected << (d == u'D' ? QStringLiteral("01.01.2024") : QStringLiteral("45292"));
        QCOMPARE(table.rows.value(0), expected);
    }

    // Only the workbook's properties and its sheet list are read as XML; what
    // comes before them is passed over as bytes. Every sheet and every
    // relationship to a part needs an entry of the package of its own: a list
    // of more sheets, or more relationships, than the package has entries is
    // refused as too large, and so is a sheet list past the room that many
    // take. A relationship whose part is missing leads nowhere. sheets: the
    // names listed; date: the first cell of the first sheet, a day serial 1.
    void workbookReadAsBytesAllow_data()
    {
        QTest::addColumn<QByteArray>("workbook");
        QTest::addColumn<QByteArray>("relationships"); // "" for one to each of the two sheets
        QTest::addColumn<QString>("refusal");          // "" when read
        QTest::addColumn<QStringList>("sheets");
        QTest::addColumn<QString>("date");
        const QByteArray ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
        const QByteArray relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
        const auto doc = [&](const QByteArray &inside, const QByteArray &rootAttributes = {}) {
            return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<workbook xmlns=\"" + ns
                   + "\" xmlns:r=\"" + relNs + "\"" + rootAttributes + ">" + inside + "</workbook>";
        };
        const auto sheet = [](const QByteArray &name, int rel) {
            return "<sheet name=\"" + name + "\" sheetId=\"" + QByteArray::number(rel) + "\" r:id=\"rId"
                   + QByteArray::number(rel) + "\"/>";
        };
        const QByteArray sheets = "<sheets>" + sheet("Bir", 1) + sheet("\xC4\xB0ki", 2) + "</sheets>";
        const QByteArray pr1904 = "<workbookPr date1904=\"1\"/>";
        const QStringList both{QStringLiteral("Bir"), QStringLiteral("İki")};
        const QString d1900 = QStringLiteral("01.01.1900"), d1904 = QStringLiteral("02.01.1904");

        QTest::newRow("plain") << doc(sheets) << QByteArray() << "" << both << d1900;
        QTest::newRow("1904") << doc(pr1904 + sheets) << QByteArray() << "" << both << d1904;
        QTest::newRow("prefix") << QByteArray("<x:workbook xmlns:x=\"" + ns + "\" xmlns:rel=\"" + relNs
                                              + "\"><x:workbookPr date1904=\"true\"></x:workbookPr><x:sheets>"
                                                "<x:sheet name=\"Bir\" sheetId=\"1\" rel:id=\"rId1\"/></x:sheets>"
                                                "</x:workbook>")
                                << QByteArray() << "" << QStringList{QStringLiteral("Bir")} << d1904;
        QTest::newRow("views_between")
            << doc("<fileVersion appName=\"xl\"/>" + pr1904
                       + "<!-- a comment --><bookViews><workbookView name=\"sheets workbookPr\" note=\"a>b\"/>"
                         "</bookViews>\n  "
                       + sheets + "<definedNames><definedName name=\"x\">Bir!$A$1</definedName></definedNames>",
                   " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"x15\" "
                   "xmlns:x15=\"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main\" note='a>b'")
            << QByteArray() << "" << both << d1904;
        // The properties' tag across the first block, the list's across the second.
        QByteArray across = doc({}).replace("</workbook>", "<bookViews>");
        across += QByteArray((1 << 20) - 6 - 12 - across.size(), ' ') + "</bookViews>" + pr1904;
        across += QByteArray((2 << 20) - 4 - across.size(), ' ') + sheets + "</workbook>";
        QCOMPARE(across.indexOf("<workbookPr"), (1 << 20) - 6);
        QCOMPARE(across.indexOf("<sheets"), (2 << 20) - 4);
        QTest::newRow("tags_across_blocks") << across << QByteArray() << "" << both << d1904;
        const QByteArray whole = doc(pr1904 + sheets).replace("UTF-8", "UTF-16");
        const QString text = QString::fromUtf8(whole);
        QTest::newRow("utf16") << "\xFF\xFE" + QByteArray(reinterpret_cast<const char *>(text.utf16()), 2 * text.size())
                               << QByteArray() << "" << both << d1904;
        QTest::newRow("empty_sheet_list") << doc("<sheets/>") << QByteArray() << "corrupt" << QStringList() << "";

        // The package holds six entries: its relationships, the workbook and
        // its relationships, two sheets and the styles.
        QByteArray six = "<sheets>", seven;
        QStringList sixNames;
        for (int i = 0; i < 6; ++i) {
            six += sheet("Bir", 1);
            sixNames << QStringLiteral("Bir");
        }
        seven = six + sheet("Bir", 1) + "</sheets>";
        six += "</sheets>";
        QTest::newRow("as_many_sheets_as_entries") << doc(six) << QByteArray() << "" << sixNames << d1900;
        QTest::newRow("more_sheets_than_entries") << doc(seven) << QByteArray() << "tooLarge" << QStringList() << "";
        QTest::newRow("sheet_list_past_its_room")
            << doc("<sheets><!--" + QByteArray(80 << 10, '.') + "-->" + sheet("Bir", 1) + "</sheets>") << QByteArray()
            << "tooLarge" << QStringList() << "";
        QTest::newRow("list_tag_without_end")
            << doc("<sheets note=\"" + QByteArray(2 << 20, 'x')) << QByteArray() << "tooLarge" << QStringList() << "";

        const auto rels = [&relNs](const QByteArray &inside) {
            return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
                   "package/2006/relationships\">" + inside + "<Relationship Id=\"rId3\" Type=\"" + relNs
                   + "/styles\" Target=\"styles.xml\"/></Relationships>";
        };
        const auto rel = [&relNs](int id, const QByteArray &target, const QByteArray &more = {}) {
            return "<Relationship Id=\"rId" + QByteArray::number(id) + "\" Type=\"" + relNs + "/worksheet\" Target=\""
                   + target + "\"" + more + "/>";
        };
        const QByteArray first = rel(1, "worksheets/sheet1.xml");
        QTest::newRow("relationship_to_a_missing_part") << doc(sheets) << rels(first + rel(2, "worksheets/sheet9.xml"))
                                                        << "" << QStringList{QStringLiteral("Bir")} << d1900;
        QTest::newRow("relationship_in_other_case") << doc(sheets) << rels(first + rel(2, "/XL/Worksheets/Sheet2.XML"))
                                                    << "" << both << d1900;
        QByteArray external;
        for (int i = 10; i < 20; ++i)
            external += rel(i, "https://example.com/" + QByteArray::number(i), " TargetMode=\"External\"");
        QTest::newRow("external_relationships_need_no_entry")
            << doc(sheets) << rels(first + external + rel(2, "worksheets/sheet2.xml")) << "" << both << d1900;
        QByteArray more = first;
        for (int i = 0; i < 5; ++i)
            more += rel(2, "worksheets/sheet2.xml");
        QTest::newRow("more_relationships_than_entries")
            << doc(sheets) << rels(more) << "tooLarge" << QStringList() << "";
    }

    void workbookReadAsBytesAllow()
    {
        QFETCH(QByteArray, workbook);
        QFETCH(QByteArray, relationships);
        QFETCH(QString, refusal);
        QFETCH(QStringList, sheets);
        QFETCH(QString, date);
        const QString path = file(QStringLiteral("kitap.xlsx"));
        const QByteArray relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
        const QByteArray sheet = sheetXml("<row><c t=\"inlineStr\"><is><t>Tarih</t></is></c></row>"
                                          "<row><c s=\"1\"><v>1</v></c></row>");
        if (relationships.isEmpty())
            relationships = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas."
                            "openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\""
                            + relNs + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\""
                            + relNs + "/worksheet\" Target=\"worksheets/sheet2.xml\"/><Relationship Id=\"rId3\" Type=\""
                            + relNs + "/styles\" Target=\"styles.xml\"/></Relationships>";
        QVERIFY(XlsxParts::write(
            path, {{QStringLiteral("_rels/.rels"),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
                    "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + relNs
                        + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
                   {QStringLiteral("xl/workbook.xml"), workbook},
                   {QStringLiteral("xl/_rels/workbook.xml.rels"), relationships},
                   {QStringLiteral("xl/worksheets/sheet1.xml"), sheet},
                   {QStringLiteral("xl/worksheets/sheet2.xml"), sheet},
                   {QStringLiteral("xl/styles.xml"), stylesXml}}));
        SpreadsheetReader reader;
        if (!refusal.isEmpty()) {
            QVERIFY(!reader.open(path));
            QCOMPARE(reader.errorText(), refusal == u"tooLarge" ? SpreadsheetErrors::tooLarge(path)
                                                                : SpreadsheetErrors::corrupt(path));
            return;
        }
        QVERIFY2(reader.open(path), qPrintable(reader.errorText()));
        QCOMPARE(reader.sheetNames(), sheets);
        SpreadsheetReader::Table table;
        QVERIFY2(reader.readSheet(sheets.size() - 1, &table), qPrintable(reader.errorText()));
        QCOMPARE(table.rows.value(0).value(0), date);
    }

    // What the tables of a workbook keep is bounded: shared strings beyond
    // the cells its sheets can hold, or past the memory budget, are refused
    // as too large, however little the file is.
    void tablesWithinBounds_data()
    {
        QTest::addColumn<QByteArray>("sharedStrings");
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<bool>("readable");
        const QByteArray two = "<sst><si><t>a</t></si><si><t>b</t></si></sst>";
        QTest::newRow("as_many_as_cells") << two << (qint64(1) << 20) << true;
        // The sheet of one cell (some 200 bytes) holds at most a few cells.
        QByteArray many = "<sst>";
        for (int i = 0; i < 100; ++i)
            many += "<si><t>x</t></si>";
        QTest::newRow("more_than_cells") << many + "</sst>" << (qint64(1) << 20) << false;
        QTest::newRow("over_the_budget")
            << "<sst><si><t>" + QByteArray(4000, 'x') + "</t></si></sst>" << qint64(4000) << false;
    }

    void tablesWithinBounds()
    {
        QFETCH(QByteArray, sharedStrings);
        QFETCH(qint64, budget);
        QFETCH(bool, readable);
        const QString path = file(QStringLiteral("tablo.xlsx"));
        const QByteArray sheet = sheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>");
        QVERIFY(XlsxParts::writeWorkbook(path, {{QStringLiteral("S"), sheet}}, sharedStrings));
        SpreadsheetReader::Options options;
        options.maxTableBytes = budget;
        SpreadsheetReader reader(options);
        QVERIFY(reader.open(path));
        SpreadsheetReader::Table table;
        QCOMPARE(reader.readSheet(0, &table), readable);
        if (readable)
            QCOMPARE(table.header.value(0), QStringLiteral("a"));
        else
            QCOMPARE(reader.errorText(), SpreadsheetErrors::tooLarge(path));
    }

    void oversizedParts_data()
    {
        QTest::addColumn<QString>("part");
        QTest::newRow("sheet") << QStringLiteral("sheet");
        QTest::newRow("shared_strings") << QStringLiteral("sharedStrings");
        QTest::newRow("text_file") << QStringLiteral("text");
    }

    // A few kilobytes that inflate past the bound are refused once the bound
    // is reached, not after inflating them whole.
    void oversizedParts()
    {
        QFETCH(QString, part);
        QByteArray filler;
        filler.reserve(17 << 20);
        const QByteArray row = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
        while (filler.size() < (16 << 20))
            filler += row;
        const QString path = file(part == u"text" ? QStringLiteral("buyuk.csv") : QStringLiteral("bomba.xlsx"));
        if (part == u"text") {
            QVERIFY(writeFile(path, filler));
        } else {
            const QByteArray sst = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>"
                                   + (part == u"sharedStrings" ? QByteArray(16 << 20, 'x') : QByteArray("a"))
                                   + "</t></si></sst>";
            const QByteArray sheet = sheetXml(part == u"sheet" ? filler : row);
            QVERIFY(XlsxParts::writeWorkbook(path, {{QStringLiteral("S"), sheet}}, sst));
            QVERIFY(QFileInfo(path).size() < 1 << 20);
        }
        SpreadsheetReader::Options options;
        options.maxPartBytes = 4 << 20;
        SpreadsheetReader reader(options);
        SpreadsheetReader::Table table;
        QVERIFY(reader.open(path, {QStringLiteral(";"), 2}));
        QVERIFY(!reader.readSheet(0, &table));
        QCOMPARE(reader.failure(), SpreadsheetReader::Failure::TooLarge);
        QCOMPARE(reader.errorText(), SpreadsheetErrors::tooLarge(path));

        // Under the default bound the same file reads.
        SpreadsheetReader roomy;
        QVERIFY(roomy.open(path, {QStringLiteral(";"), 2}));
        QVERIFY2(roomy.readSheet(0, &table), qPrintable(roomy.errorText()));
    }

    void xlsHelperFaults_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("expected");

        QTest::newRow("crash") << QByteArray("kill -SEGV $$") << false << "corrupt";
        QTest::newRow("crash_while_reading")
            << QByteArray("case \"$1\" in --sheets) printf 's\\tS\\n';; *) printf 'c\\t0\\t0\\tt\\tx\\n'; kill -ABRT $$;; esac")
            << true << "corrupt";
        QTest::newRow("hang") << QByteArray("exec sleep 30") << false << "corrupt";
        QTest::newRow("garbled_answer") << QByteArray("printf 'x\\ty\\n'") << false << "corrupt";
        QTest::newRow("unfinished_line") << QByteArray("printf 's\\tS'") << false << "corrupt";
        QTest::newRow("endless_answer") << QByteArray("exec yes 's\tS'") << false << "large";
        QTest::newRow("password") << QByteArray("exit 3") << false << "password";
        QTest::newRow("no_helper") << QByteArray() << false << "helper";
    }

    // Whatever befalls the helper, the reader reports a damaged file (or what
    // the helper said) in bounded time and goes on.
    void xlsHelperFaults()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, opens);
        QFETCH(QString, expected);
        const QString helper = file(QStringLiteral("sahte-xlsread"));
        QFile::remove(helper);
        if (!script.isEmpty()) {
            QVERIFY(writeFile(helper, "#!/bin/sh\n" + script + "\n"));
            QVERIFY(QFile::setPermissions(helper, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        const QString path = file(QStringLiteral("liste.xls"));
        QVERIFY(writeFile(path, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(1024, '\0')));
        SpreadsheetReader::Options options;
        options.xlsHelper = helper;
        options.xlsTimeoutMs = 300;
        options.maxPartBytes = 1 << 20;
        SpreadsheetReader reader(options);
        SpreadsheetReader::Table table;
        const bool read = reader.open(path) && reader.readSheet(0, &table);
        QVERIFY(!read);
        QCOMPARE(reader.sheetNames().isEmpty(), !opens);
        const QString text = expected == u"corrupt"    ? SpreadsheetErrors::corrupt(path)
                             : expected == u"large"    ? SpreadsheetErrors::tooLarge(path)
                             : expected == u"password" ? SpreadsheetErrors::passwordProtected(path)
                                                       : SpreadsheetErrors::noHelper(path, helper);
        QCOMPARE(reader.errorText(), text);
        QVERIFY(table.rows.isEmpty());
    }

    // A stop is heard while the .xls helper works, not only as it answers: a
    // helper that thinks a while before its first line, or answers slowly, is
    // ended at once, when its sheets are listed and when its rows are read.
    // The stop is told at the reader's k-th ask (k drawn); it asks no more,
    // the helper is gone and the user is told the read was stopped.
    // XLS_STOP_SEED replays a run.
    void xlsStopHeardWhileHelperWorks()
    {
        const QByteArray given = qgetenv("XLS_STOP_SEED");
        const quint32 seed = given.isEmpty() ? QRandomGenerator::global()->generate() : given.toUInt();
        qInfo("XLS_STOP_SEED=%u", seed);
        QRandomGenerator random(seed);

        const QString path = file(QStringLiteral("durdur.xls"));
        QVERIFY(writeFile(path, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(1024, '\0')));
        const QString pidFile = file(QStringLiteral("yardimci.pid"));
        // How the helper takes its time: silent before a whole answer, or a
        // line at a time with a pause between.
        const QByteArray silentSheets = "sleep 2; printf 's\\tS\\n'";
        const QByteArray slowSheets = "i=0; while [ $i -lt 100 ]; do printf 's\\tS%d\\n' $i; sleep 0.02; "
                                      "i=$((i+1)); done";
        const QByteArray silentRows = "sleep 2; printf 'c\\t0\\t0\\tt\\tx\\n'";
        const QByteArray slowRows = "i=0; while [ $i -lt 100 ]; do printf 'c\\t%d\\t0\\tt\\tx\\n' $i; sleep 0.02; "
                                    "i=$((i+1)); done";
        struct Case {
            const char *name;
            bool whileListing; // else while the rows are read
            QByteArray sheets;
            QByteArray rows;
        };
        const Case cases[] = {{"silent while listing", true, silentSheets, slowRows},
                              {"slow while listing", true, slowSheets, slowRows},
                              {"silent while reading rows", false, "printf 's\\tS\\n'", silentRows},
                              {"slow while reading rows", false, "printf 's\\tS\\n'", slowRows}};
        for (const Case &c : cases) {
            const QString helper = file(QStringLiteral("durduran-xlsread"));
            QFile::remove(helper);
            QFile::remove(pidFile);
            QVERIFY(writeFile(helper, "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\ncase \"$1\" in --sheets) "
                                          + c.sheets + ";; *) " + c.rows + ";; esac\n"));
            QVERIFY(QFile::setPermissions(helper, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            const int stopAt = 1 + int(random.bounded(8));
            int asks = 0;
            bool armed = c.whileListing;
            SpreadsheetReader::Options options;
            options.xlsHelper = helper;
            options.xlsTimeoutMs = 60'000;
            options.stopped = [&] { return armed && ++asks >= stopAt; };
            SpreadsheetReader reader(options);
            SpreadsheetReader::Table table;
            const bool opened = reader.open(path);
            armed = true;
            const bool read = opened && reader.readSheet(0, &table);
            const QByteArray at = QByteArray(c.name) + ", stopped at ask " + QByteArray::number(stopAt) + ", asked "
                                  + QByteArray::number(asks) + ", seed " + QByteArray::number(seed);
            QVERIFY2(opened != c.whileListing, at.constData());
            QVERIFY2(!read && table.rows.isEmpty(), at.constData());
            QVERIFY2(reader.failure() == SpreadsheetReader::Failure::Stopped, at.constData());
            QVERIFY2(asks == stopAt, at.constData()); // ended at once: asked no more
            QCOMPARE(reader.errorText(), SpreadsheetErrors::stopped(path));
            // The helper was ended, not waited for.
            QFile pid(pidFile);
            QVERIFY2(pid.open(QIODevice::ReadOnly), at.constData());
            const pid_t helperPid = pid_t(pid.readAll().trimmed().toInt());
            QVERIFY2(helperPid > 0 && ::kill(helperPid, 0) != 0, at.constData());
        }
    }

    void damagedBytesNeverCrash_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow(".xlsx") << QStringLiteral("saglam.xlsx");
        QTest::newRow(".xls") << QStringLiteral("saglam.xls");
        QTest::newRow(".csv") << QStringLiteral("saglam.csv");
    }

    // Damage anywhere in a real file gives rows or an error, never a crash: a
    // short fuzz run per format (a .xls is read by the helper, whose crashes
    // count as damage). Any bytes are text, so a text file always reads.
    void damagedBytesNeverCrash()
    {
        QFETCH(QString, name);
        const QString good = file(name);
        if (name.endsWith(QLatin1String(".xlsx"))) {
            QByteArray rows;
            for (int r = 1; r <= 300; ++r)
                rows += "<row r=\"" + QByteArray::number(r) + "\"><c t=\"inlineStr\"><is><t>satır</t></is></c><c><v>"
                        + QByteArray::number(r) + "</v></c></row>";
            QVERIFY(XlsxParts::writeWorkbook(good, {{QStringLiteral("S"), sheetXml(rows)}}));
        } else if (name.endsWith(QLatin1String(".csv"))) {
            QByteArray lines;
            for (int r = 1; r <= 300; ++r)
                lines += "53212345" + QByteArray::number(r) + ";Merhaba Şükrü " + QByteArray::number(r) + "\r\n";
            QVERIFY(writeFile(good, lines));
        } else {
            const QString why = runPython(QStringLiteral(R"(
import sys, xlwt
wb = xlwt.Workbook(encoding='utf-8')
ws = wb.add_sheet('S')
for r in range(300):
    ws.write(r, 0, 'satır %d' % r); ws.write(r, 1, r * 1.5)
wb.save(sys.argv[1])
)"),
                                          {good});
            if (!why.isEmpty())
                QFAIL(qPrintable(QStringLiteral("python3-xlwt is not usable: ") + why));
        }
        QFile f(good);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray original = f.readAll();
        QRandomGenerator random(20240101);
        const QString bad = file(QStringLiteral("hasarli.") + QFileInfo(name).suffix());
        int failures = 0;
        for (int round = 0; round < 200; ++round) {
            QByteArray damaged = original;
            const int cuts = 1 + random.bounded(8);
            for (int i = 0; i < cuts; ++i)
                damaged[random.bounded(damaged.size())] = char(random.bounded(256));
            if (round % 5 == 0)
                damaged.truncate(random.bounded(damaged.size()));
            QVERIFY(writeFile(bad, damaged));
            SpreadsheetReader reader;
            SpreadsheetReader::Table table;
            if (!reader.open(bad, {QStringLiteral(";"), 0}) || !reader.readSheet(0, &table)) {
                QVERIFY(!reader.errorText().isEmpty());
                ++failures;
            }
        }
        QCOMPARE(failures > 0, !name.endsWith(QLatin1String(".csv")));
    }
};

QTEST_GUILESS_MAIN(TestSpreadsheetReader)
#include "tst_spreadsheetreader.moc"

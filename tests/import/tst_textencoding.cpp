// A text file's own encoding: a byte order mark decides it; a UTF-8 file with
// a few damaged lines stays UTF-8, and those lines are named and never
// written over a contact. Through the spreadsheet import against a fresh
// data.mdb, and the reader the send-from-file pages use.
#include "core/db/sqlutil.h"
#include "core/platform/prompt.h"
#include "core/sheets/sendfile.h"
#include "core/sheets/spreadsheetreader.h"
#include "core/text/textcodec.h"
#include "import/spreadsheetimport.h"
#include "importfixtures.h"
#include "support/testdatabase.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Lines = QList<QByteArray>;
using Names = QList<QPair<QString, QString>>; // number, the name stored after the import

// The file's lines in an encoding: each line's text encoded, a line given as
// raw bytes (a damaged one) kept as it is.
struct TextLine {
    QString text;
    QByteArray raw; // when not empty: the line's bytes, damage and all
};

QByteArray encodeLines(const QList<TextLine> &lines, QStringConverter::Encoding encoding, bool mark)
{
    QByteArray out;
    if (mark) {
        QStringEncoder bom(encoding, QStringConverter::Flag::WriteBom);
        out += QByteArray(bom(QString()));
    }
    for (const TextLine &line : lines) {
        QStringEncoder encode(encoding);
        out += line.raw.isEmpty() ? QByteArray(encode(line.text + QStringLiteral("\r\n"))) : line.raw;
    }
    return out;
}

} // namespace

class TestTextEncoding : public QObject
{
    Q_OBJECT

private slots:
    // The damaged line between two good ones, over a phone book that holds
    // all three numbers under other names.
    void damagedLineOverPhoneBook_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Names>("stored");
        QTest::addColumn<std::vector<int>>("undecoded");

        const Names goodTwo{{QStringLiteral("5321234567"), QStringLiteral("Şükrü")},
                            {QStringLiteral("5321234568"), QStringLiteral("Eski İki")},
                            {QStringLiteral("5321234569"), QStringLiteral("Çağrı")}};
        const TextLine heading{QStringLiteral("GsmNo;Ad"), {}};
        const TextLine first{QStringLiteral("5321234567;Şükrü"), {}};
        const TextLine last{QStringLiteral("5321234569;Çağrı"), {}};
        // The file the damage was seen in: UTF-8 with its mark, one line holding FF FE.
        const TextLine ffFe{{}, QByteArray("5321234568;Ay\xFF\xFE\r\n")};
        QTest::newRow("UTF-8_mark_FF_FE") << encodeLines({heading, first, ffFe, last}, QStringConverter::Utf8, true)
                                          << goodTwo << std::vector<int>{2};
        QTest::newRow("UTF-8_no_mark_FF_FE")
            << encodeLines({heading, first, ffFe, last}, QStringConverter::Utf8, false) << goodTwo << std::vector<int>{2};
        // A sequence cut short by a plain letter, and one the file's end cuts off.
        QTest::newRow("UTF-8_cut_sequences")
            << encodeLines({heading, first, {{}, QByteArray("5321234568;Ay\xC5" "e\r\n")}, last,
                            {{}, QByteArray("5321234570;Son\xE2\x82")}},
                           QStringConverter::Utf8, false)
            << goodTwo << std::vector<int>{2, 4};
        for (const auto &[tag, encoding, lone] :
             {std::tuple{"UTF-16LE", QStringConverter::Utf16LE, QByteArray("\x00\xD8", 2)},
              std::tuple{"UTF-16BE", QStringConverter::Utf16BE, QByteArray("\xD8\x00", 2)},
              std::tuple{"UTF-32LE", QStringConverter::Utf32LE, QByteArray("\x00\x00\x11\x00", 4)},
              std::tuple{"UTF-32BE", QStringConverter::Utf32BE, QByteArray("\x00\x11\x00\x00", 4)}}) {
            QStringEncoder encode(encoding);
            // A character the encoding cannot hold (half a surrogate pair, past U+10FFFF).
            const QByteArray damaged =
                QByteArray(encode(QStringLiteral("5321234568;Ay"))) + lone + QByteArray(encode(QStringLiteral("e\r\n")));
            QTest::newRow(QByteArray(tag).append("_mark").constData())
                << encodeLines({heading, first, {{}, damaged}, last}, encoding, true) << goodTwo << std::vector<int>{2};
            QTest::newRow(QByteArray(tag).append("_mark_whole").constData())
                << encodeLines({heading, first, {QStringLiteral("5321234568;Ayşe"), {}}, last}, encoding, true)
                << Names{goodTwo[0], {QStringLiteral("5321234568"), QStringLiteral("Ayşe")}, goodTwo[2]}
                << std::vector<int>{};
        }
        // The Turkish code page stays what it is: its letters never form UTF-8.
        QTest::newRow("Windows-1254") << QByteArray("GsmNo;Ad\r\n5321234567;" + Windows1254::encode(QStringLiteral("Şükrü"))
                                                    + "\r\n5321234568;" + Windows1254::encode(QStringLiteral("Ayşe"))
                                                    + "\r\n5321234569;" + Windows1254::encode(QStringLiteral("Çağrı")))
                                      << Names{goodTwo[0], {QStringLiteral("5321234568"), QStringLiteral("Ayşe")}, goodTwo[2]}
                                      << std::vector<int>{};
    }

    void damagedLineOverPhoneBook()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Names, stored);
        QFETCH(std::vector<int>, undecoded);
        TestDatabase tdb;
        const QSqlDatabase db = tdb.db();
        for (const auto &[number, name] : {std::pair{"5321234567", "Eski Bir"}, std::pair{"5321234568", "Eski İki"},
                                           std::pair{"5321234569", "Eski Üç"}})
            QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO TelDef (GsmNo, Ad) VALUES (?, ?)"),
                              {QString::fromLatin1(number), QString::fromUtf8(name)}));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kisiler.csv"));
        QVERIFY(writeBytes(path, bytes));

        SpreadsheetImport source;
        QVERIFY2(source.open(path), qPrintable(source.errorText()));
        QString message;
        QVERIFY2(source.checkSheets(source.sheetNames(), &message), qPrintable(message));
        QVERIFY2(source.run(db, 0, nullptr, {}, &message), qPrintable(message));
        for (const auto &[number, name] : stored)
            QCOMPARE(storedContact(db, number).value(1), name);
        const QString named = SpreadsheetErrors::undecodedLines(undecoded);
        QCOMPARE(named.isEmpty(), undecoded.empty());
        QVERIFY2(message.startsWith(QStringLiteral("Yükleme Tamamlandı")), qPrintable(message));
        if (!undecoded.empty()) {
            QVERIFY2(message.endsWith(QStringLiteral("\r\n") + named), qPrintable(message));
            QVERIFY(named.contains(QStringLiteral("satır: %1").arg(undecoded.front() + 1)));
        } else {
            QVERIFY2(!message.contains(QStringLiteral("karakter kodlaması")), qPrintable(message));
        }
        // The good lines were written, each over the name the number had.
        const int written = int(std::count_if(stored.begin(), stored.end(), [](const auto &contact) {
            return !contact.second.startsWith(QStringLiteral("Eski"));
        }));
        QVERIFY2(message.contains(QStringLiteral("\r\n%1").arg(written) + ImportProfile::spreadsheet().duplicateLine),
                 qPrintable(message));
    }

    // The lines the reader leaves out, and when a file is damaged rather
    // than a file with a few damaged lines.
    void readerNamesLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<std::vector<int>>("undecoded");
        QTest::addColumn<bool>("damaged");

        QTest::newRow("mostly_UTF-8") << QByteArray("a;ş\nb;\xFF\nc;ç\n")
                                      << QList<QStringList>{{"a", "ş"}, {}, {"c", "ç"}} << std::vector<int>{1} << false;
        QTest::newRow("mostly_Windows-1254") << QByteArray("a;\xFE\nb;\xF0\nc;\xC5\x9F\n")
                                             << QList<QStringList>{{"a", "ş"}, {"b", "ğ"}, {"c", "Å\u0178"}}
                                             << std::vector<int>{} << false;
        QByteArray many;
        for (int i = 0; i < 10001; ++i)
            many += "\xC5\x9F;\xFF\n";
        QTest::newRow("too_many_damaged_lines") << many << QList<QStringList>{} << std::vector<int>{} << true;
    }

    void readerNamesLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QStringList>, rows);
        QFETCH(std::vector<int>, undecoded);
        QFETCH(bool, damaged);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mesaj.txt"));
        QVERIFY(writeBytes(path, bytes));
        SpreadsheetReader reader;
        QVERIFY(reader.openText(path, {QStringLiteral(";"), 2}));
        SpreadsheetReader::Table table;
        QCOMPARE(reader.readSheet(0, &table), !damaged);
        if (damaged) {
            QCOMPARE(reader.errorText(), SpreadsheetErrors::corrupt(path));
            return;
        }
        QCOMPARE(table.rows, rows);
        QCOMPARE(reader.undecodedLines(), undecoded);
    }

    // Send from a file: the damaged line sends nothing, and the user is told which it was.
    void sendFileNamesLines()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gonder.txt"));
        QVERIFY(writeBytes(path, QByteArray("\xEF\xBB\xBF" "5321234567;Günaydın\r\n5321234568;Ay\xFF\xFE\r\n"
                                            "5321234569;İyi akşamlar\r\n")));
        const SendFileTable file = SendFileTable::read(path, false, {QStringLiteral(";"), 2});
        QCOMPARE(file.outcome, SendFileTable::Outcome::Read);
        QCOMPARE(file.table.rows, (QList<QStringList>{{QStringLiteral("5321234567"), QStringLiteral("Günaydın")},
                                                      {},
                                                      {QStringLiteral("5321234569"), QStringLiteral("İyi akşamlar")}}));
        ScriptedPrompt prompt;
        reportUndecodedLines(prompt, file.undecodedLines);
        QCOMPARE(prompt.shown.size(), 1);
        QCOMPARE(prompt.shown.at(0).text, SpreadsheetErrors::undecodedLines({1}));
        QVERIFY(prompt.shown.at(0).text.contains(QStringLiteral("satır: 2)")));
        // A clean file says nothing more.
        prompt.clear();
        QVERIFY(writeBytes(path, QByteArray("5321234567;Günaydın\r\n")));
        reportUndecodedLines(prompt, SendFileTable::read(path, false, {QStringLiteral(";"), 2}).undecodedLines);
        QVERIFY(prompt.shown.isEmpty());
    }
};

QTEST_MAIN(TestTextEncoding)
#include "tst_textencoding.moc"

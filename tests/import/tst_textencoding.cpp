// A text file's own encoding: a UTF-16 or UTF-32 mark decides it, and a line
// that is no text in it is named and never written over a contact; a file
// without a mark or with the UTF-8 one is read line by line where it is not
// UTF-8 from end to end, each line in the encoding whose reading is its text.
// Through the spreadsheet import against a fresh data.mdb, and the reader the
// send-from-file pages use, with files as Notepad, Excel and LibreOffice write
// them.
#include "core/db/sqlutil.h"
#include "core/platform/prompt.h"
#include "core/sheets/sendfile.h"
#include "core/sheets/spreadsheetreader.h"
#include "core/text/textcodec.h"
#include "import/spreadsheetimport.h"
#include "sms/frmdosyasms.h"
#include "importfixtures.h"
#include "support/testdatabase.h"
#include "support/writtenfiles.h"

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
    // One encoder for the file: it writes the mark before its first text (an
    // encoder given no text writes none).
    QStringEncoder encode(encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    QByteArray out;
    for (const TextLine &line : lines)
        out += line.raw.isEmpty() ? QByteArray(encode(line.text + QStringLiteral("\r\n"))) : line.raw;
    return out;
}

// A file as a Turkish office writes it: lines of a number and a text, each line
// in its own encoding (a Turkish PC's code page, or UTF-8 where two files were
// pasted together), no byte order mark.
struct PastedLine {
    QString text;
    bool utf8 = false;
};
using PastedLines = QList<PastedLine>;

QString numberOf(int line)
{
    return QStringLiteral("532%1").arg(line, 7, 10, QLatin1Char('0'));
}

QByteArray pastedBytes(const QByteArray &heading, const PastedLines &lines)
{
    QByteArray out = heading;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = numberOf(i) + u';' + lines[i].text + QStringLiteral("\r\n");
        out += lines[i].utf8 ? line.toUtf8() : Windows1254::encode(line);
    }
    return out;
}

// What AutoCorrect and a Turkish keyboard put in a line: a capital followed by
// ’ … “ ” or a no-break space is, byte for byte in the code page, a valid
// UTF-8 pair; the last two lines are nothing else past ASCII.
const QStringList codePageTexts{
    QStringLiteral("Sayın Şükrü, BEŞİKTAŞ’TAKİ mağazamızda"),
    QStringLiteral("BÜYÜK İNDİRİM GÜNÜ… Çarşı’da"),
    QStringLiteral("“ÇOK ÖZEL” fırsat: Ğ\u00A0Ü\u00A0İ\u00A0Ş"),
    QStringLiteral("Değerli müşterimiz Ö’ye “İYİ” haber"),
    QStringLiteral("SAYIN ALİ…"),
    QStringLiteral("ALİ’YE KOÇ’TAN Ş\u00A0"),
};
const QStringList utf8Texts{
    QStringLiteral("Şükrü Öztürk"),
    QStringLiteral("Ayşe Çağrı Işık"),
    QStringLiteral("İyi bayramlar “kutlu” olsun…"),
    QStringLiteral("Ünal Ğökçe\u00A0Şen"),
};

// Lines of the given texts, taken in turn, all in one encoding.
PastedLines cycled(const QStringList &texts, int count, bool utf8)
{
    PastedLines lines;
    for (int i = 0; i < count; ++i)
        lines.append({texts[i % texts.size()], utf8});
    return lines;
}

// Lines whose only letters past ASCII are capitals followed by marks: in the
// code page every such line is valid UTF-8 from end to end.
const QStringList capitalsAndMarks{
    QStringLiteral("SAYIN ALİ…"),
    QStringLiteral("ALİ’YE KOÇ’TAN Ş\u00A0"),
    QStringLiteral("Ö’DEMELER İ… Ş»"),
    QStringLiteral("BAY Ç\u00A0Ü’ye Ğ—"),
};
// Another script's UTF-8: its letters fall outside the code page, but its
// vowels' second bytes are no marks there.
const QStringList otherScripts{
    QStringLiteral("Иван Петров"),
    QStringLiteral("Γιώργος Παπαδόπουλος"),
    QStringLiteral("Ольга и Мария"),
};

PastedLines pasted(int codePageLines, int utf8Lines)
{
    PastedLines lines;
    for (int i = 0; i < codePageLines; ++i)
        lines.append({codePageTexts[i % codePageTexts.size()], false});
    for (int i = 0; i < utf8Lines; ++i)
        lines.append({utf8Texts[i % utf8Texts.size()], true});
    return lines;
}


// A file of people as a program writes it, what the import and "Dosyadan SMS"
// must read of it, and the file a Windows-1254 one appended to it makes.
struct WrittenCase {
    QList<int> languages;  // WrittenFiles::Language
    int perLanguage = 0;   // generated people of each
    bool hard = false;     // and the hard cases of each, each on its own line
    int writer = 0;        // WrittenFiles::Writer
    int appended = -1;     // a second file appended (copy /b), its writer
};

struct WrittenPerson {
    WrittenFiles::Person person;
    int writer = 0;
};

QList<WrittenPerson> writtenPeople(const WrittenCase &c, int part, qint64 firstNumber)
{
    using namespace WrittenFiles;
    QList<WrittenPerson> out;
    const int writer = part == 0 ? c.writer : c.appended;
    qint64 next = firstNumber;
    for (int l : c.languages) {
        const auto language = Language(l);
        for (const Person &p : people(language, c.perLanguage, quint32(l * 7919 + writer * 31 + part), next))
            out.append({p, writer});
        next += c.perLanguage;
        if (!c.hard)
            continue;
        for (const QString &text : hardCases(language)) {
            Person p;
            p.number = QStringLiteral("53%1").arg(next++, 8, 10, QLatin1Char('0'));
            p.name = p.surname = p.city = p.message = p.cellMessage = text;
            out.append({p, writer});
        }
    }
    return out;
}

// The contact's values as a file holds them, for the import (heading GsmNo, Ad, Soyad, Adres, Sehir).
QStringList importCells(const WrittenPerson &w)
{
    using namespace WrittenFiles;
    const auto writer = Writer(w.writer);
    // A user typing a line in Notepad types no separator inside a value.
    const QString address = spreadsheet(writer) ? w.person.cellMessage
                                                : QString(w.person.message).replace(separator(writer), u' ');
    return {w.person.number, w.person.name, w.person.surname, address, w.person.city};
}

// A message line: the number and the text.
QStringList smsCells(const WrittenPerson &w)
{
    using namespace WrittenFiles;
    const auto writer = Writer(w.writer);
    // A spreadsheet's cell keeps its line breaks, whatever ends the file's lines.
    return {w.person.number, spreadsheet(writer) ? w.person.cellMessage : w.person.message};
}

QByteArray writtenFile(const WrittenCase &c, const QList<WrittenPerson> &first, const QList<WrittenPerson> &second,
                       bool import)
{
    using namespace WrittenFiles;
    const auto rows = [import](const QList<WrittenPerson> &people) {
        QList<QStringList> out;
        if (import)
            out.append({QStringLiteral("GsmNo"), QStringLiteral("Ad"), QStringLiteral("Soyad"), QStringLiteral("Adres"),
                        QStringLiteral("Sehir")});
        for (const WrittenPerson &w : people)
            out.append(import ? importCells(w) : smsCells(w));
        return out;
    };
    QByteArray bytes = write(Writer(c.writer), rows(first));
    if (c.appended >= 0) {
        if (!bytes.endsWith('\n')) // the user pressed Enter after the last line
            bytes += "\r\n";
        bytes += write(Writer(c.appended), rows(second));
    }
    return bytes;
}
} // namespace

Q_DECLARE_METATYPE(WrittenCase)

class TestTextEncoding : public QObject
{
    Q_OBJECT

private slots:
    // The files a Turkish office's PCs write, through the import over a phone
    // book that holds the last lines' numbers under other names, and through
    // "Dosyadan SMS": every row, every letter, and nothing said of damage.
    void turkishPcFiles_data()
    {
        QTest::addColumn<PastedLines>("lines");
        QTest::newRow("code_page_100_lines") << pasted(100, 0);
        QTest::newRow("code_page_20000_lines") << pasted(20000, 0);
        QTest::newRow("code_page_200_then_UTF-8_40") << pasted(200, 40);
        QTest::newRow("code_page_60_then_UTF-8_40") << pasted(60, 40);
        PastedLines utf8First = pasted(0, 40) + pasted(60, 0);
        QTest::newRow("UTF-8_40_then_code_page_60") << utf8First;
        // U+FFFD is a character like any other, in a UTF-8 file and among
        // code page lines alike.
        PastedLines replacement = pasted(0, 12);
        replacement[5].text = QStringLiteral("Ay\uFFFDe Yılmaz");
        QTest::newRow("UTF-8_with_U+FFFD") << replacement;
        PastedLines mixedReplacement = pasted(30, 10);
        mixedReplacement[33].text = QStringLiteral("Gül \uFFFD Şahin");
        QTest::newRow("pasted_with_U+FFFD") << mixedReplacement;
        // A file of capitals and marks alone is valid UTF-8 end to end, yet
        // the code page's; pasted to UTF-8 lines, each keeps its own.
        QTest::newRow("code_page_capitals_and_marks_only") << cycled(capitalsAndMarks, 60, false);
        QTest::newRow("UTF-8_40_then_capitals_and_marks_60")
            << pasted(0, 40) + cycled(capitalsAndMarks, 60, false);
        QTest::newRow("capitals_and_marks_60_then_UTF-8_40")
            << cycled(capitalsAndMarks, 60, false) + pasted(0, 40);
        // Russian and Greek UTF-8 stay UTF-8, alone and pasted to the code page.
        QTest::newRow("UTF-8_other_scripts") << cycled(otherScripts, 30, true);
        QTest::newRow("code_page_60_then_UTF-8_other_scripts_30")
            << pasted(60, 0) + cycled(otherScripts, 30, true);
        QTest::newRow("capitals_and_marks_30_then_UTF-8_other_scripts_30")
            << cycled(capitalsAndMarks, 30, false) + cycled(otherScripts, 30, true);
    }

    void turkishPcFiles()
    {
        QFETCH(PastedLines, lines);
        QTemporaryDir dir;

        // "Dosyadan SMS": every line a message with its letters.
        const QString smsPath = dir.filePath(QStringLiteral("mesajlar.txt"));
        QVERIFY(writeBytes(smsPath, pastedBytes({}, lines)));
        const frmDosyaSMS::Reading reading = frmDosyaSMS::readFile(smsPath, false, QStringLiteral(";"));
        QCOMPARE(reading.outcome, frmDosyaSMS::Reading::Outcome::Read);
        QVERIFY(reading.undecodedLines.empty());
        QCOMPARE(reading.skipped, 0);
        QCOMPARE(reading.entries.size(), lines.size());
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(reading.entries[i].text, lines[i].text);

        // The import: the last lines' numbers are in the phone book already,
        // and take the names the file gives them.
        TestDatabase tdb;
        const QSqlDatabase db = tdb.db();
        const int known = std::min(40, int(lines.size()));
        for (int i = int(lines.size()) - known; i < lines.size(); ++i)
            QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO TelDef (GsmNo, Ad) VALUES (?, ?)"),
                              {numberOf(i), QStringLiteral("Eski Ad")}));
        const QString path = dir.filePath(QStringLiteral("kisiler.csv"));
        QVERIFY(writeBytes(path, pastedBytes("GsmNo;Ad\r\n", lines)));
        SpreadsheetImport source;
        QVERIFY2(source.open(path), qPrintable(source.errorText()));
        QString message;
        QVERIFY2(source.checkSheets(source.sheetNames(), &message), qPrintable(message));
        QVERIFY2(source.run(db, 0, nullptr, {}, &message), qPrintable(message));
        QVERIFY2(message.startsWith(QStringLiteral("Yükleme Tamamlandı")), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("karakter kodlaması")), qPrintable(message));
        const auto rows = Sql::rows(db, QStringLiteral("SELECT GsmNo, Ad FROM TelDef ORDER BY GsmNo"));
        QVERIFY(rows);
        QCOMPARE(rows->size(), lines.size());
        for (int i = 0; i < lines.size(); ++i) {
            QCOMPARE(rows->at(i).value(0).toString(), numberOf(i));
            QCOMPARE(rows->at(i).value(1).toString(), lines[i].text);
        }
    }


    // Files as Notepad, Excel and LibreOffice write them, of people from all
    // over Europe and Turkey, through the import and "Dosyadan SMS": every
    // row, every letter (the code page's files with "?" where Excel and
    // Notepad write it for a letter the code page lacks).
    void writtenByPrograms_data()
    {
        using namespace WrittenFiles;
        QTest::addColumn<WrittenCase>("written");
        for (Writer writer : AllWriters) {
            for (Language language : AllLanguages)
                QTest::addRow("%s/%s", qPrintable(languageName(language)), qPrintable(writerName(writer)))
                    << WrittenCase{{int(language)}, 40, true, int(writer), -1};
            // The guest list: Polish, German, Russian and Turkish, 800 rows.
            QTest::addRow("guest-list-800/%s", qPrintable(writerName(writer)))
                << WrittenCase{{int(Language::Polish), int(Language::German), int(Language::Russian),
                                int(Language::Turkish)},
                               200, false, int(writer), -1};
        }
        // A file with the UTF-8 mark and a code page file appended to it (copy /b).
        QTest::newRow("Excel-CSV-UTF-8+Excel-CSV")
            << WrittenCase{{int(Language::Turkish), int(Language::German), int(Language::TurkishTyped)}, 200, true,
                           int(Writer::ExcelCsvUtf8), int(Writer::ExcelCsv)};
        QTest::newRow("Notepad-UTF-8-BOM+Notepad-ANSI")
            << WrittenCase{{int(Language::Turkish), int(Language::Polish), int(Language::TurkishTyped)}, 100, true,
                           int(Writer::NotepadUtf8Bom), int(Writer::NotepadAnsi)};
        // A file without a mark, in UTF-8, with a code page one appended.
        QTest::newRow("Notepad-UTF-8+Excel-CSV")
            << WrittenCase{{int(Language::Greek), int(Language::Russian), int(Language::TurkishTyped)}, 100, true,
                           int(Writer::NotepadUtf8), int(Writer::ExcelCsv)};
        // Thousands of rows of each kind: every language in one file.
        QList<int> all;
        for (Language language : AllLanguages)
            all.append(int(language));
        for (Writer writer : AllWriters)
            QTest::addRow("3000-rows/%s", qPrintable(writerName(writer))) << WrittenCase{all, 300, false, int(writer), -1};
    }

    void writtenByPrograms()
    {
        using namespace WrittenFiles;
        QFETCH(WrittenCase, written);
        const QList<WrittenPerson> first = writtenPeople(written, 0, 10000000);
        const QList<WrittenPerson> second =
            written.appended >= 0 ? writtenPeople(written, 1, 30000000) : QList<WrittenPerson>{};
        const QList<WrittenPerson> everyone = first + second;
        QTemporaryDir dir;

        // "Dosyadan SMS" with the separator the file has.
        const QString smsPath = dir.filePath(QStringLiteral("mesajlar.csv"));
        QVERIFY(writeBytes(smsPath, writtenFile(written, first, second, false)));
        const frmDosyaSMS::Reading reading =
            frmDosyaSMS::readFile(smsPath, false, QString(separator(Writer(written.writer))));
        QCOMPARE(reading.outcome, frmDosyaSMS::Reading::Outcome::Read);
        QVERIFY(reading.undecodedLines.empty());
        QCOMPARE(reading.skipped, 0);
        QCOMPARE(reading.entries.size(), everyone.size());
        for (int i = 0; i < everyone.size(); ++i) {
            const WrittenPerson &w = everyone[i];
            QCOMPARE(reading.entries[i].number, w.person.number);
            QCOMPARE(reading.entries[i].text, asWritten(Writer(w.writer), smsCells(w).at(1)));
        }

        // The import over a fresh phone book.
        TestDatabase tdb;
        const QSqlDatabase db = tdb.db();
        const QString path = dir.filePath(QStringLiteral("kisiler.csv"));
        QVERIFY(writeBytes(path, writtenFile(written, first, second, true)));
        SpreadsheetImport source;
        QVERIFY2(source.open(path), qPrintable(source.errorText()));
        QString message;
        QVERIFY2(source.checkSheets(source.sheetNames(), &message), qPrintable(message));
        QVERIFY2(source.run(db, 0, nullptr, {}, &message), qPrintable(message));
        QVERIFY2(message.startsWith(QStringLiteral("Yükleme Tamamlandı")), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("karakter kodlaması")), qPrintable(message));
        const auto rows =
            Sql::rows(db, QStringLiteral("SELECT GsmNo, Ad, Soyad, Adres, Sehir FROM TelDef ORDER BY GsmNo"));
        QVERIFY(rows);
        QCOMPARE(rows->size(), everyone.size());
        for (int i = 0; i < everyone.size(); ++i) {
            const QStringList want = importCells(everyone[i]);
            for (int c = 0; c < want.size(); ++c)
                QCOMPARE(rows->at(i).value(c).toString(), asWritten(Writer(everyone[i].writer), want[c]));
        }
        if (everyone.size() >= 1000)
            qInfo("%s: %lld rows written, %lld messages and %lld contacts read, every letter right",
                  QTest::currentDataTag(), qlonglong(everyone.size()), qlonglong(reading.entries.size()),
                  qlonglong(rows->size()));
    }

    // What one line's bytes say of its encoding.
    void lineKinds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kind");
        const auto cp = [](const char *text) { return Windows1254::encode(QString::fromUtf8(text)); };
        QTest::newRow("ASCII") << QByteArray("5321234567;Merhaba\r\n") << int(LineBytes::Kind::Ascii);
        QTest::newRow("Turkish_UTF-8") << QByteArray("Şükrü “Işık”…") << int(LineBytes::Kind::Utf8);
        QTest::newRow("U+FFFD") << QByteArray("Ay\xEF\xBF\xBD" "e") << int(LineBytes::Kind::Utf8);
        QTest::newRow("emoji") << QByteArray("Selam \xF0\x9F\x98\x80") << int(LineBytes::Kind::Utf8);
        QTest::newRow("code_page_I_ellipsis") << cp("SAYIN ALİ…") << int(LineBytes::Kind::CodePage);
        QTest::newRow("code_page_S_nbsp") << cp("Ş\u00A0Ç“") << int(LineBytes::Kind::CodePage);
        QTest::newRow("code_page_letters") << cp("BEŞİKTAŞ’TAKİ") << int(LineBytes::Kind::NotUtf8);
        QTest::newRow("code_page_capitals_and_marks") << cp("ALİ’YE KOÇ’TAN Ü…") << int(LineBytes::Kind::CodePage);
        // A capital and a typed mark, which UTF-8 reads as a letter the code
        // page lacks: a Latin one past it, or another script's inside a Latin word.
        QTest::newRow("code_page_KOC_acute") << cp("KOÇ´UN") << int(LineBytes::Kind::CodePage);
        QTest::newRow("code_page_ALI_acute") << cp("ALİ´YE") << int(LineBytes::Kind::CodePage);
        QTest::newRow("code_page_ETI_registered") << cp("ETİ®") << int(LineBytes::Kind::CodePage);
        QTest::newRow("code_page_BAS_bullet") << cp("BAŞ•LIYOR") << int(LineBytes::Kind::CodePage);
        QTest::newRow("code_page_trademark_degree") << cp("Ş™ Ü°") << int(LineBytes::Kind::CodePage);
        QTest::newRow("code_page_lone_I_ellipsis") << cp("İ…") << int(LineBytes::Kind::CodePage);
        QTest::newRow("code_page_U_ellipsis_alone") << cp("Ü…") << int(LineBytes::Kind::CodePage);
        // Low quotes after a capital, as the earlier rule read them; UTF-8's
        // own € ™ ₺ № ‰ „ stay UTF-8.
        QTest::newRow("code_page_I_low_quote") << cp("ALİ„YE BAŞ‚") << int(LineBytes::Kind::CodePage);
        QTest::newRow("UTF-8_euro_trademark_lira") << QByteArray("5€ ABC™ 5₺ № 5‰ „a“") << int(LineBytes::Kind::Utf8);
        QTest::newRow("code_page_A_right_quote") << cp("KÂ’") << int(LineBytes::Kind::CodePage);
        // Â and a no-break space, a no-break space in UTF-8: text either way.
        QTest::newRow("code_page_A_nbsp") << cp("KÂ\u00A0") << int(LineBytes::Kind::Either);
        QTest::newRow("UTF-8_nbsp") << QByteArray("Ali\xC2\xA0Veli") << int(LineBytes::Kind::Either);
        QTest::newRow("UTF-8_degree") << QByteArray("25\xC2\xB0" "C") << int(LineBytes::Kind::Either);
        // Letters past the code page whose first byte there is no Turkish letter.
        QTest::newRow("Polish") << QByteArray("Paweł Jagiełło, Gdańsk, Białobrzegi") << int(LineBytes::Kind::Utf8);
        QTest::newRow("Polish_capital_N_acute") << QByteArray("DuszyŃski") << int(LineBytes::Kind::Utf8);
        QTest::newRow("Hungarian") << QByteArray("Erdős") << int(LineBytes::Kind::Utf8);
        QTest::newRow("Latvian") << QByteArray("Jēkabs") << int(LineBytes::Kind::Utf8);
        QTest::newRow("Croatian") << QByteArray("Mađar") << int(LineBytes::Kind::Utf8);
        QTest::newRow("Czech") << QByteArray("Dvořák") << int(LineBytes::Kind::Utf8);
        QTest::newRow("German") << QByteArray("Größer") << int(LineBytes::Kind::Utf8);
        QTest::newRow("decomposed_Hala") << QByteArray("Ha\xCC\x82la\xCC\x82") << int(LineBytes::Kind::Utf8);
        QTest::newRow("Turkish_in_UTF-8_with_marks") << QByteArray("KOÇ´UN ALİ’YE ETİ®") << int(LineBytes::Kind::Utf8);
        // Words of another script whose every letter reads in the code page as
        // a capital and a mark: whole words of their script, UTF-8.
        QTest::newRow("Greek_capitals_marks_only") << QByteArray("ΔΕΗ") << int(LineBytes::Kind::Utf8);
        QTest::newRow("Cyrillic_marks_only") << QByteArray("Ба ВДВ") << int(LineBytes::Kind::Utf8);
        QTest::newRow("enclosed_number") << QByteArray("\xE2\x91\xA0") << int(LineBytes::Kind::Utf8);
        QTest::newRow("Cyrillic") << QByteArray("Иван Петров") << int(LineBytes::Kind::Utf8);
        QTest::newRow("Greek") << QByteArray("Γιώργος") << int(LineBytes::Kind::Utf8);
        QTest::newRow("Cyrillic_one_letter_words") << QByteArray("и в с к у я о а") << int(LineBytes::Kind::Utf8);
        // ā: a letter past the code page, but the code page's byte after Ä is unassigned.
        QTest::newRow("Latin_extended") << QByteArray("Ir\xC4\x81n") << int(LineBytes::Kind::Utf8);
        QTest::newRow("overlong") << QByteArray("\xC0\xAF") << int(LineBytes::Kind::NotUtf8);
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << int(LineBytes::Kind::NotUtf8);
        QTest::newRow("past_U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << int(LineBytes::Kind::NotUtf8);
        QTest::newRow("cut_at_end") << QByteArray("Son\xE2\x82") << int(LineBytes::Kind::NotUtf8);
    }

    void lineKinds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, kind);
        QCOMPARE(int(LineBytes::of(bytes)), kind);
    }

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
        // UTF-8 with its mark, one line holding FF FE: with or without the
        // mark a line in the Turkish code page among UTF-8 lines (two files
        // pasted together), every byte a letter; nothing is left out.
        const TextLine ffFe{{}, QByteArray("5321234568;Ay\xFF\xFE\r\n")};
        QTest::newRow("UTF-8_mark_FF_FE") << encodeLines({heading, first, ffFe, last}, QStringConverter::Utf8, true)
                                          << Names{goodTwo[0], {QStringLiteral("5321234568"), QStringLiteral("Ayÿş")},
                                                   goodTwo[2]}
                                          << std::vector<int>{};
        QTest::newRow("UTF-8_no_mark_FF_FE")
            << encodeLines({heading, first, ffFe, last}, QStringConverter::Utf8, false)
            << Names{goodTwo[0], {QStringLiteral("5321234568"), QStringLiteral("Ayÿş")}, goodTwo[2]}
            << std::vector<int>{};
        // A sequence cut short by a plain letter, and one the file's end cuts off.
        QTest::newRow("UTF-8_cut_sequences")
            << encodeLines({heading, first, {{}, QByteArray("5321234568;Ay\xC5" "e\r\n")}, last,
                            {{}, QByteArray("5321234570;Son\xE2\x82")}},
                           QStringConverter::Utf8, false)
            << Names{goodTwo[0], {QStringLiteral("5321234568"), QStringLiteral("AyÅe")}, goodTwo[2],
                     {QStringLiteral("5321234570"), QStringLiteral("Sonâ‚")}}
            << std::vector<int>{};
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
            return !contact.second.startsWith(QStringLiteral("Eski")) && contact.first != u"5321234570";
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

        // Without a mark every line is read, each in its own encoding.
        QTest::newRow("mostly_UTF-8") << QByteArray("a;ş\nb;\xFF\nc;ç\n")
                                      << QList<QStringList>{{"a", "ş"}, {"b", "ÿ"}, {"c", "ç"}} << std::vector<int>{}
                                      << false;
        QTest::newRow("mostly_Windows-1254") << QByteArray("a;\xFE\nb;\xF0\nc;\xC5\x9F\n")
                                             << QList<QStringList>{{"a", "ş"}, {"b", "ğ"}, {"c", "ş"}}
                                             << std::vector<int>{} << false;
        // With the UTF-8 mark a line that is no UTF-8 is the code page's
        // (a file appended to it), read like the lines of a file without one.
        QTest::newRow("mark_code_page_line") << QByteArray("\xEF\xBB\xBF" "a;ş\nb;\xFF\nc;\xEF\xBF\xBD\n")
                                             << QList<QStringList>{{"a", "ş"}, {"b", "ÿ"}, {"c", "\uFFFD"}}
                                             << std::vector<int>{} << false;
        // In UTF-16 half a surrogate pair is damage, named and left out.
        QStringEncoder utf16(QStringConverter::Utf16LE);
        const QByteArray lone("\x00\xD8", 2);
        const QByteArray damagedLine = QByteArray(utf16(QStringLiteral("b;"))) + lone + QByteArray(utf16(QStringLiteral("\n")));
        QTest::newRow("UTF-16_one_damaged_line")
            << QByteArray("\xFF\xFE") + QByteArray(utf16(QStringLiteral("a;ş\n"))) + damagedLine
                   + QByteArray(utf16(QStringLiteral("c;ç\n")))
            << QList<QStringList>{{"a", "ş"}, {}, {"c", "ç"}} << std::vector<int>{1} << false;
        // A line text either way (Â and a no-break space or a degree sign)
        // takes the encoding of the lines that decided around it; in a file
        // UTF-8 from end to end, UTF-8. Where a UTF-8 part meets a code page
        // one, its own bytes decide: a word ending in Â is the code page's.
        QTest::newRow("either_lines_in_code_page_file")
            << QByteArray("a;K\xC2\xA0\nb;\xFE\nc;25\xC2\xB0" "C\n")
            << QList<QStringList>{{"a", "KÂ\u00A0"}, {"b", "ş"}, {"c", "25Â°C"}} << std::vector<int>{} << false;
        QTest::newRow("either_lines_in_UTF-8_file")
            << QByteArray("a;K\xC2\xA0\nb;\xC5\x9F\nc;25\xC2\xB0" "C\n")
            << QList<QStringList>{{"a", "K\u00A0"}, {"b", "ş"}, {"c", "25°C"}} << std::vector<int>{} << false;
        QTest::newRow("either_lines_in_pasted_file")
            << QByteArray("a;25\xC2\xB0" "C\nb;\xC5\x9F\nc;K\xC2\xA0\nd;\xFE\ne;K\xC2\xA0\n")
            << QList<QStringList>{{"a", "25°C"}, {"b", "ş"}, {"c", "KÂ\u00A0"}, {"d", "ş"}, {"e", "KÂ\u00A0"}}
            << std::vector<int>{} << false;
        QByteArray many;
        QList<QStringList> manyRows;
        for (int i = 0; i < 10001; ++i) {
            many += "\xC5\x9F;\xFF\n";
            manyRows.append({QStringLiteral("Å\u0178"), QStringLiteral("ÿ")});
        }
        QTest::newRow("many_code_page_lines") << many << manyRows << std::vector<int>{} << false;
        // The same lines after the UTF-8 mark: read, none left out.
        QTest::newRow("mark_many_code_page_lines") << QByteArray("\xEF\xBB\xBF") + many << manyRows
                                                   << std::vector<int>{} << false;
        QTest::newRow("too_many_damaged_lines") << QByteArray("\xFF\xFE") + damagedLine.repeated(10001)
                                                << QList<QStringList>{} << std::vector<int>{} << true;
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

    // Send from a file: the damaged line of a UTF-16 file sends nothing, and
    // the user is told which it was; a UTF-8 file with a code page line sends
    // every line and says nothing.
    void sendFileNamesLines()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gonder.txt"));
        QStringEncoder utf16(QStringConverter::Utf16LE);
        QVERIFY(writeBytes(path, QByteArray("\xFF\xFE") + QByteArray(utf16(QStringLiteral("5321234567;Günaydın\r\n5321234568;Ay")))
                                     + QByteArray("\x00\xD8", 2)
                                     + QByteArray(utf16(QStringLiteral("\r\n5321234569;İyi akşamlar\r\n")))));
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
        // The UTF-8 mark and a line in the code page: every line, nothing said.
        prompt.clear();
        QVERIFY(writeBytes(path, QByteArray("\xEF\xBB\xBF" "5321234567;Günaydın\r\n5321234568;Ay\xFE" "e\r\n"
                                            "5321234569;İyi akşamlar\r\n")));
        const SendFileTable mixed = SendFileTable::read(path, false, {QStringLiteral(";"), 2});
        QCOMPARE(mixed.table.rows, (QList<QStringList>{{QStringLiteral("5321234567"), QStringLiteral("Günaydın")},
                                                       {QStringLiteral("5321234568"), QStringLiteral("Ayşe")},
                                                       {QStringLiteral("5321234569"), QStringLiteral("İyi akşamlar")}}));
        reportUndecodedLines(prompt, mixed.undecodedLines);
        QVERIFY(prompt.shown.isEmpty());
    }
};

QTEST_MAIN(TestTextEncoding)
#include "tst_textencoding.moc"

/*
 * Builds the sample contacts and the files that tests feed to the program's import. It makes
 * seeded people in ten language settings from per-language name lists, strings that are hard for
 * the program's text handling, and CSV or plain-text bytes laid out and encoded the way a given
 * editor or spreadsheet writes them. people() draws everything from one generator seeded by the
 * caller, so the same arguments give the same list. write() turns rows of cells into bytes for a
 * Writer, with separator() and spreadsheet() choosing the separator, quoting and line ends, and
 * asWritten() gives the text a test should expect back.
 */
#include "support/writtenfiles.h"

#include "core/text/textcodec.h"

#include <QRandomGenerator>

namespace WrittenFiles {

namespace {

struct Names {
    QStringList given;
    QStringList surnames;
    QStringList cities;
};

// Given names, surnames and cities for a language. Several surname lists also hold one of their
// names again in capitals (DUSZYŃSKI, ERDŐS, MÜLLER), and a value not listed gets three empty
// lists.
Names namesOf(Language language)
{
    switch (language) {
    case Language::Polish:
        return {{"Paweł", "Michał", "Łukasz", "Wojciech", "Małgorzata", "Agnieszka", "Katarzyna", "Zofia", "Jerzy",
                 "Bożena", "Grażyna", "Stanisław", "Jędrzej", "Ślęża"},
                {"Jagiełło", "Duszyński", "Wiśniewski", "Wójcik", "Kowalczyk", "Kamiński", "Lewandowski", "Zieliński",
                 "Szymański", "Woźniak", "Dąbrowski", "Kozłowski", "Jabłoński", "Król", "Mazur", "Nowak", "DUSZYŃSKI"},
                {"Gdańsk", "Białobrzegi", "Kraków", "Łódź", "Wrocław", "Poznań", "Częstochowa", "Bydgoszcz", "Toruń",
                 "Rzeszów", "Gdynia"}};
    case Language::Hungarian:
        return {{"László", "Zsófia", "Ágnes", "Gergő", "Levente", "Dóra", "Bálint", "Réka", "Csaba", "Győző", "Tünde",
                 "Ödön", "Őze"},
                {"Erdős", "Kovács", "Szabó", "Tóth", "Varga", "Horváth", "Kiss", "Molnár", "Németh", "Farkas",
                 "Balogh", "Pásztor", "Bőrös", "Fűzfa", "Szőke", "ERDŐS"},
                {"Győr", "Pécs", "Debrecen", "Székesfehérvár", "Nyíregyháza", "Kecskemét", "Szőny", "Hódmezővásárhely"}};
    case Language::Latvian:
        return {{"Jēkabs", "Jānis", "Pēteris", "Kārlis", "Līga", "Ilze", "Inese", "Mārtiņš", "Dace", "Ģirts", "Rūta",
                 "Ēriks"},
                {"Bērziņš", "Kalniņš", "Ozoliņš", "Liepiņš", "Krūmiņš", "Zariņa", "Vītols", "Ābele", "Šmits",
                 "Ķēniņš", "Ļaviņa"},
                {"Rīga", "Jūrmala", "Liepāja", "Daugavpils", "Jēkabpils", "Cēsis", "Ventspils", "Rēzekne"}};
    case Language::Croatian:
        return {{"Đorđe", "Ivan", "Marija", "Željko", "Šime", "Čedomir", "Ivana", "Snježana", "Tomislav", "Dubravka",
                 "Đurđica", "Mađa"},
                {"Mađar", "Horvat", "Kovačević", "Babić", "Marić", "Jurić", "Novak", "Knežević", "Vuković", "Đurić",
                 "Šarić", "Božić", "Šoić"},
                {"Zagreb", "Split", "Rijeka", "Osijek", "Đakovo", "Šibenik", "Čakovec", "Požega"}};
    case Language::Czech:
        return {{"Jiří", "Tomáš", "Lukáš", "Růžena", "Zdeněk", "Věra", "Jaroslav", "Kateřina", "Ondřej", "Božena",
                 "Přemysl", "Dagmar"},
                {"Dvořák", "Novák", "Svoboda", "Černý", "Procházka", "Kučera", "Veselý", "Horák", "Němec", "Pokorný",
                 "Marek", "Růžička", "Šťastný"},
                {"Praha", "Brno", "Ostrava", "Plzeň", "České Budějovice", "Ústí nad Labem", "Hradec Králové", "Olomouc"}};
    case Language::German:
        return {{"Jürgen", "Günther", "Björn", "Hans", "Käthe", "Sören", "Jörg", "Ursula", "Matthias", "Heinz",
                 "Anneliese", "Hans-Jürgen", "Uwe"},
                {"Müller", "Schröder", "Weiß", "Größer", "Bäcker", "Schäfer", "Köhler", "Fuß", "Hoffmann", "Krüger",
                 "Möller", "Strauß", "MÜLLER"},
                {"München", "Köln", "Düsseldorf", "Nürnberg", "Lübeck", "Göttingen", "Würzburg", "Saarbrücken",
                 "Gießen"}};
    case Language::Russian:
        return {{"Иван", "Ольга", "Мария", "Сергей", "Алексей", "Наталья", "Дмитрий", "Юлия", "Анна", "Борис", "Вера",
                 "Жанна", "Ждан", "Фёдор"},
                {"Петров", "Смирнова", "Иванов", "Кузнецова", "Попов", "Соколов", "Лебедева", "Новиков", "Морозов",
                 "Волкова", "Жуков", "Белов", "Ба", "ВДВ"},
                {"Москва", "Санкт-Петербург", "Новосибирск", "Екатеринбург", "Казань", "Самара", "Ростов-на-Дону",
                 "Уфа"}};
    case Language::Greek:
        return {{"Γιώργος", "Νίκος", "Μαρία", "Ελένη", "Δημήτρης", "Κωνσταντίνος", "Αικατερίνη", "Σοφία", "Ιωάννης",
                 "Βασιλική", "Παναγιώτης", "Ηλίας"},
                {"Παπαδόπουλος", "Οικονόμου", "Γεωργίου", "Δημητρίου", "Νικολάου", "Αθανασίου", "Ιωάννου",
                 "Βασιλείου", "Χατζηδάκης", "ΔΕΗ"},
                {"Αθήνα", "Θεσσαλονίκη", "Πάτρα", "Ηράκλειο", "Λάρισα", "Βόλος", "Ιωάννινα", "Χανιά"}};
    case Language::Turkish:
        return {{"Şükrü", "Ayşe", "Çağrı", "Işık", "İsmail", "Gülşen", "Ömer", "Ülkü", "Doğan", "Gökçe", "Nâzım",
                 "Âdem", "Hülya", "Büşra", "Ertuğrul", "Mehmet", "Zeynep"},
                {"Öztürk", "Yılmaz", "Şahin", "Çelik", "Doğan", "Aydın", "Özdemir", "Arslan", "Kılıç", "Güneş", "Koç",
                 "Çakır", "Erdoğan", "Bilgin"},
                {"İstanbul", "İzmir", "Çanakkale", "Muğla", "Eskişehir", "Şanlıurfa", "Kırşehir", "Düzce", "Ağrı",
                 "Iğdır", "Ankara"}};
    case Language::TurkishTyped:
        // Capitals with the marks typed after them, what a Turkish keyboard
        // and AutoCorrect make of names written in capitals.
        return {{"ALİ´YE", "KOÇ´UN", "ŞÜKRÜ’YE", "AYŞE’NİN", "İSMAİL…", "GÜLŞEN “KIZIM”", "ÇAĞRI–", "ÖMER—",
                 "ÜLKÜ«", "DOĞAN»", "KÂ\u00A0", "FERİHA", "ALİ‘"},
                {"KOÇ´UN", "BAŞ•LIYOR", "ETİ®", "ÖZTÜRK™", "YILMAZ°", "ŞAHİN\u00A0", "ÇELİK’TEN", "BİLGİN"},
                {"İSTANBUL’DA", "İZMİR…", "ÇANAKKALE®", "MUĞLA°", "ŞANLIURFA•", "DÜZCE™", "AĞRI´"}};
    }
    return {};
}

// Texts with {ad}, {soyad} and {sehir} where the person's values go.
QStringList messagesOf(Language language)
{
    // Every language but TurkishTyped uses the same four Turkish texts; only the person's values
    // change with the language.
    if (language == Language::TurkishTyped)
        return {"SAYIN {ad} {soyad}: “ETİ®” ürünleri {sehir} ŞUBEMİZDE… %20 İNDİRİM – SON GÜN",
                "{ad} {soyad} • ‘YENİ’ KAMPANYA ™ BAŞ•LIYOR — 25°C’DE «SERİN» KÂ\u00A0FIRSATI",
                "KOÇ´UN {ad}, {soyad} ALİ´YE {sehir} TESLİM EDİLDİ…"};
    return {"Sayın {ad} {soyad}, {sehir} şubemizdeki randevunuz 14:30’dadır.",
            "Değerli {ad}, siparişiniz {sehir} adresine yola çıktı – teşekkür ederiz…",
            "Merhaba {ad}! “Bahar İndirimi” {sehir} mağazamızda başladı; %20 indirim.",
            "{ad} {soyad}: fatura tutarınız 1.250,00 TL, son ödeme 15.03.2026."};
}

// Each placeholder is replaced wherever it occurs, {ad} first, then {soyad}, then {sehir}.
QString filled(QString text, const Person &p)
{
    return text.replace(QStringLiteral("{ad}"), p.name)
        .replace(QStringLiteral("{soyad}"), p.surname)
        .replace(QStringLiteral("{sehir}"), p.city);
}

} // namespace

QString languageName(Language language)
{
    // Indexed by the enum's integer value, so the names follow the order of Language's values and
    // a new value needs its name at the same position.
    static const char *names[] = {"Polish", "Hungarian", "Latvian", "Croatian", "Czech",
                                  "German", "Russian",   "Greek",   "Turkish",  "Turkish-typed"};
    return QString::fromLatin1(names[int(language)]);
}

QList<Person> people(Language language, int count, quint32 seed, qint64 firstNumber)
{
    const Names names = namesOf(language);
    const QStringList messages = messagesOf(language);
    QRandomGenerator random(seed);
    // Each call draws once from the shared generator, so the people depend on the order of the
    // draws below as well as on the seed; adding or moving a draw changes every later person for a
    // given seed.
    const auto pick = [&random](const QStringList &from) { return from.at(random.bounded(int(from.size()))); };
    QList<Person> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        Person p;
        // Ten digits: 53, then firstNumber + i padded with zeros to eight, so firstNumber 1234
        // gives 5300001234, 5300001235 and so on; a sum over eight digits makes a longer number.
        p.number = QStringLiteral("53%1").arg(firstNumber + i, 8, 10, QLatin1Char('0'));
        p.name = pick(names.given);
        // One person in five on average gets a second given name, which may repeat the first.
        if (random.bounded(5) == 0) // a second given name
            p.name += u' ' + pick(names.given);
        p.surname = pick(names.surnames);
        p.city = pick(names.cities);
        p.message = filled(pick(messages), p);
        // cellMessage is the text as it sits in a spreadsheet cell; it equals message except on
        // the rows picked below by i % 6.
        p.cellMessage = p.message;
        // Rows 1, 7, 13 and so on get a line break, rows 3, 9 and so on get double quotes, and
        // rows 5, 11 and so on get both, with the whole message quoted and a lone quote at the
        // end; rows 0, 2 and 4 of each six keep the message.
        switch (i % 6) {
        case 1: // Alt+Enter in the cell
            p.cellMessage = QStringLiteral("Sayın %1 %2\nİyi günler dileriz.").arg(p.name, p.surname);
            break;
        case 3: // quotes typed in the cell
            p.cellMessage = QStringLiteral("Sayın \"%1\" %2; randevunuz yarın, \"%3\" şubesinde.")
                                .arg(p.name, p.surname, p.city);
            break;
        case 5: // both, and a quote at the end
            p.cellMessage = QStringLiteral("\"%1\"\n%2, %3 \"").arg(p.message, p.surname, p.city);
            break;
        default:
            break;
        }
        out.append(p);
    }
    return out;
}

// Strings a test searches for or checks back: mixed case, single letters, a given name with a
// surname, and for Turkish the same word both precomposed and decomposed, whose two forms differ
// unless normalised.
QStringList hardCases(Language language)
{
    switch (language) {
    case Language::Polish:
        return {"Paweł", "Gdańsk", "DuszyŃski", "Jagiełło", "Białobrzegi", "Michał", "Łódź", "Ą", "ń"};
    case Language::Hungarian:
        return {"Erdős", "Győző Fűzfa", "ŐZE", "ű"};
    case Language::Latvian:
        return {"Jēkabs", "Ģirts Ķēniņš", "Ļ"};
    case Language::Croatian:
        return {"Mađar", "Đorđe Đurić", "đ"};
    case Language::Czech:
        return {"Dvořák", "Šťastný Růžička", "ř"};
    case Language::German:
        return {"Größer", "Jürgen Weiß", "ß"};
    case Language::Russian:
        return {"Ба", "ВДВ", "Иван Петров", "Жанна"};
    case Language::Greek:
        return {"ΔΕΗ", "Γιώργος Παπαδόπουλος", "Ηλίας"};
    case Language::Turkish:
        // Hâlâ decomposed (a, combining circumflex), as a Mac writes it.
        return {"Ha\u0302la\u0302", "Şükrü Öztürk", "Hâlâ", "İ", "25°C", "ş"};
    case Language::TurkishTyped:
        return {"KOÇ´UN", "ALİ´YE", "ETİ® ürünleri", "BAŞ•LIYOR", "KÂ\u00A0", "ALİ’YE KOÇ’TAN", "İ…", "Ş“İ”",
                "Ğ‘Ö’", "Ü– Ç—", "Ş«İ»", "Ö´Ü®Ç™Ğ°Ş•", "FERİHA BİLGİN’E"};
    }
    return {};
}

QString writerName(Writer writer)
{
    // Listed in the order of Writer's values, as the names in languageName follow Language's
    // values.
    static const char *names[] = {"Notepad-ANSI", "Notepad-UTF-8",      "Notepad-UTF-8-BOM",     "Excel-CSV",
                                  "Excel-CSV-UTF-8", "LibreOffice-Windows", "LibreOffice-Linux"};
    return QString::fromLatin1(names[int(writer)]);
}

QChar separator(Writer writer)
{
    // Only the LibreOffice writers use commas. The Excel writers use semicolons, and so do the
    // Notepad writers when write() joins their cells.
    return writer == Writer::LibreOffice || writer == Writer::LibreOfficeLinux ? u',' : u';';
}

bool spreadsheet(Writer writer)
{
    return writer != Writer::NotepadAnsi && writer != Writer::NotepadUtf8 && writer != Writer::NotepadUtf8Bom;
}

QString asWritten(Writer writer, const QString &text)
{
    // Only the two writers whose files write() encodes with Windows1254 change the text. It passes
    // through encode and decode, and a test expects whatever comes back from that round trip.
    if (writer == Writer::NotepadAnsi || writer == Writer::ExcelCsv)
        return Windows1254::decode(Windows1254::encode(text));
    return text;
}

QByteArray write(Writer writer, const QList<QStringList> &rows)
{
    const QChar sep = separator(writer);
    // LibreOffice on Linux ends lines with a bare LF; every other writer uses CR LF.
    const QString lineEnd = writer == Writer::LibreOfficeLinux ? QStringLiteral("\n") : QStringLiteral("\r\n");
    QString text;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        QStringList cells;
        for (const QString &cell : rows[r]) {
            // Spreadsheet writers quote a cell that holds the separator, a quote or a line break,
            // and double its quotes, so a"b becomes "a""b". Notepad cells go in as typed, even
            // with a separator inside.
            if (spreadsheet(writer)
                && (cell.contains(sep) || cell.contains(u'"') || cell.contains(u'\n') || cell.contains(u'\r')))
                cells << u'"' + QString(cell).replace(u'"', QStringLiteral("\"\"")) + u'"';
            else
                cells << cell;
        }
        text += cells.join(sep);
        // Notepad ends the last line where the user stopped typing.
        if (spreadsheet(writer) || r + 1 < rows.size())
            text += lineEnd;
    }
    // Bytes: Windows1254 for the ANSI Notepad and plain Excel files, the UTF-8 byte order mark
    // followed by UTF-8 for the two BOM writers, and plain UTF-8 for Notepad UTF-8 and both
    // LibreOffice writers.
    switch (writer) {
    case Writer::NotepadAnsi:
    case Writer::ExcelCsv:
        return Windows1254::encode(text);
    case Writer::NotepadUtf8Bom:
    case Writer::ExcelCsvUtf8:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    default:
        return text.toUtf8();
    }
}

} // namespace WrittenFiles

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Text files as the programs a Turkish office uses write them, with the names
// and messages of real people: a list of guests or customers from Poland,
// Hungary, Latvia, Croatia, the Czech Republic, Germany, Russia, Greece and
// Turkey, and texts typed with the marks AutoCorrect and a Turkish keyboard
// put in them.
namespace WrittenFiles {

enum class Language { Polish, Hungarian, Latvian, Croatian, Czech, German, Russian, Greek, Turkish, TurkishTyped };
inline const QList<Language> AllLanguages{Language::Polish,  Language::Hungarian, Language::Latvian,
                                          Language::Croatian, Language::Czech,     Language::German,
                                          Language::Russian, Language::Greek,     Language::Turkish,
                                          Language::TurkishTyped};
QString languageName(Language language);

struct Person {
    QString number;  // ten digits, as the phone book keeps it
    QString name;    // given name(s)
    QString surname;
    QString city;
    QString message; // a text sent to the person, one line
    // The same text as it is written in a spreadsheet cell: a line break
    // inside it (Alt+Enter) and quotes ("") on some people.
    QString cellMessage;
};

// `count` people of one language, the same for the same seed; their numbers
// "53" and eight digits counting up from `firstNumber`.
QList<Person> people(Language language, int count, quint32 seed, qint64 firstNumber);
// The cases the encoding guess must get right, each alone on its line, in
// their language: Paweł, Gdańsk, Erdős, Jēkabs, Mađar, DuszyŃski, Jagiełło,
// Białobrzegi, a decomposed Hâlâ; KOÇ´UN, ALİ´YE, ETİ® ürünleri, BAŞ•LIYOR,
// KÂ and a no-break space, and a word with every typed mark.
QStringList hardCases(Language language);

enum class Writer {
    NotepadAnsi,      // what the user typed, the Turkish code page, CR LF, no break after the last line
    NotepadUtf8,      // the same in UTF-8 without a mark (Notepad's default since 2019)
    NotepadUtf8Bom,   // "UTF-8 with BOM"
    ExcelCsv,         // Excel "CSV (virgülle ayrılmış)" on a Turkish PC: ';', the code page, CR LF
    ExcelCsvUtf8,     // Excel "CSV UTF-8": the same with the UTF-8 mark
    LibreOffice,      // LibreOffice on Windows: ',', UTF-8 without a mark, CR LF
    LibreOfficeLinux, // the same on Linux: LF
};
inline const QList<Writer> AllWriters{Writer::NotepadAnsi, Writer::NotepadUtf8,  Writer::NotepadUtf8Bom,
                                      Writer::ExcelCsv,    Writer::ExcelCsvUtf8, Writer::LibreOffice,
                                      Writer::LibreOfficeLinux};
QString writerName(Writer writer);
// The separator the writer puts between cells (Notepad: the one the user typed).
QChar separator(Writer writer);
// Whether the writer's cells are a spreadsheet's (quoted where they must be;
// a line break inside a cell), not lines a user typed.
bool spreadsheet(Writer writer);
// What the writer's encoding makes of a text: the code page writes "?" for a
// letter it lacks.
QString asWritten(Writer writer, const QString &text);
// The rows as the writer writes them (a spreadsheet quotes a cell holding the
// separator, a quote or a line break, and doubles the quotes in it).
QByteArray write(Writer writer, const QList<QStringList> &rows);

} // namespace WrittenFiles

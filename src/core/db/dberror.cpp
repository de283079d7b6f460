/*
 * Turns a failed SQLite step into the text a box shows: a sentence picked from the reasons table
 * by the primary result code, then SQLite's own words in brackets. Both text(QSqlError) and
 * text(QSqlQuery) end in text(int, QString) when the error carries a numeric code. Without one,
 * fromLibraryText finds the code from the library's English words. Text that already starts with
 * one of the sentences comes back unchanged, so a message passed through twice is not wrapped
 * twice.
 */
#include "core/db/dberror.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace DbError {

namespace {

struct Reason {
    int code;
    const char *sentence;
};

// The result codes a user can do something about, by SQLite's primary codes.
constexpr Reason reasons[] = {
    {SQLITE_FULL, "Diskte yer kalmadı."},
    {SQLITE_READONLY, "Veri dosyası salt okunur."},
    {SQLITE_BUSY, "Veri dosyası başka bir program tarafından kilitli."},
    {SQLITE_LOCKED, "Veri dosyası başka bir program tarafından kilitli."},
    {SQLITE_IOERR, "Veri dosyası okunurken ya da yazılırken disk hatası oluştu."},
    {SQLITE_CORRUPT, "Veri dosyası bozuk."},
    {SQLITE_NOTADB, "Dosya bir veri dosyası değil."},
    {SQLITE_CANTOPEN, "Veri dosyası açılamıyor."},
    {SQLITE_PERM, "Veri dosyasına erişim izni yok."},
    {SQLITE_AUTH, "Veri dosyasına erişim izni yok."},
    {SQLITE_NOMEM, "Bellek yetersiz."},
    {SQLITE_TOOBIG, "Veri, veri dosyasının bir kaydına sığmayacak kadar büyük."},
    {SQLITE_CONSTRAINT, "Kayıt, veri dosyasının kurallarına uymuyor."},
};
const char *const otherFailure = "Veri dosyasında işlem yapılamadı.";

QString sentenceOf(int resultCode)
{
    // SQLite keeps the primary code in the low eight bits of an extended code: SQLITE_IOERR_READ
    // (266) masks to 10, SQLITE_IOERR, and gets the disk-error sentence.
    const int primary = resultCode & 0xff;
    for (const Reason &r : reasons) {
        if (r.code == primary)
            return QString::fromUtf8(r.sentence);
    }
    // Any code not in the table, such as SQLITE_ERROR, gets the general failure sentence.
    return QString::fromUtf8(otherFailure);
}

QString withWords(const QString &sentence, const QString &libraryText)
{
    const QString words = libraryText.trimmed();
    // Library text that is empty or only whitespace adds no empty brackets.
    return words.isEmpty() ? sentence : sentence + QStringLiteral(" (") + words + QLatin1Char(')');
}

} // namespace

QString text(int resultCode, const QString &libraryText)
{
    return withWords(sentenceOf(resultCode), libraryText);
}

QString text(const QSqlError &error)
{
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    // The library's own words; the driver's (Qt's "Unable to fetch row", in
    // Turkish once Qt's translation is in) say nothing of the reason.
    const QString words = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    // A code that is not a number, or is 0, names no reason, so the reason is looked for in the
    // words instead.
    if (!numeric || code == SQLITE_OK)
        return fromLibraryText(words);
    return text(code, words);
}

QString text(const QSqlQuery &query)
{
    const QSqlDriver *driver = query.driver();
    // A query with no driver is handled as SQLite's.
    if (driver && driver->dbmsType() != QSqlDriver::SQLite)
        return query.lastError().text();
    return text(query.lastError());
}

QString fromLibraryText(const QString &libraryText)
{
    // Returning such text as it is means a message already made here comes out unchanged when fed
    // in again.
    for (const Reason &r : reasons) {
        if (libraryText.startsWith(QString::fromUtf8(r.sentence)))
            return libraryText;
    }
    if (libraryText.startsWith(QString::fromUtf8(otherFailure)))
        return libraryText;
    // The library's texts of the codes (sqlite3_errstr), as they appear in its messages.
    static const std::pair<const char *, int> texts[] = {
        {"file is not a database", SQLITE_NOTADB},
        {"database disk image is malformed", SQLITE_CORRUPT},
        {"unable to open database file", SQLITE_CANTOPEN},
        {"database or disk is full", SQLITE_FULL},
        {"disk I/O error", SQLITE_IOERR},
        {"attempt to write a readonly database", SQLITE_READONLY},
        {"database is locked", SQLITE_BUSY},
        {"database table is locked", SQLITE_LOCKED},
        {"access permission denied", SQLITE_PERM},
        {"out of memory", SQLITE_NOMEM},
    };
    for (const auto &[english, code] : texts) {
        if (libraryText.contains(QLatin1String(english), Qt::CaseInsensitive))
            return text(code, libraryText);
    }
    return libraryText;
}

} // namespace DbError

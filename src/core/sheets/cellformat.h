#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>

#include <optional>

// How the reader turns a workbook's cell values into the text a Turkish user
// reads: whole numbers in plain digits (a phone number stays 5321234567),
// fractions with a decimal comma, dates as dd.MM.yyyy (with HH:mm:ss when they
// hold a time).
namespace CellFormat {

// The largest sheet a workbook can hold; anything beyond is damage.
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;

// Whole numbers in their digits: up to 15 of them as they are, longer ones
// with the 15 significant digits a workbook keeps and zeros after them
// (12345678901234567 shows as 12345678901234600), never in E notation.
QString numberText(double value);
// A number as written in a workbook part ("5321234567", "1.5E3").
QString numberText(QStringView raw);

QString dateTimeText(const QDate &date, const QTime &time, bool hasDate, bool hasTime);
// A serial day number of the workbook's calendar (1900 or 1904 based); a
// serial whose date falls outside the years 1900 to 9999 (a workbook shows
// none) keeps its number's text.
QString serialDateText(double serial, bool date1904);
// A number rounded to whole and padded with zeros to width digits, as a
// format code of width zeros ("0000000000") shows it: 532123456 -> 0532123456.
QString zeroPaddedText(double value, int width);
// ISO forms ("2024-01-02", "2024-01-02T13:45:10", "13:45:10") in the display form.
QString isoDateText(const QString &iso);

// Whether a built-in number format id, or a custom format code, shows a date or a time.
bool isDateFormatId(int id);
bool isDateFormatCode(const QString &code);

// What a cell's number format does to its number, as far as the reader
// follows it: a date or time, whole digits padded with zeros, or neither.
struct NumberStyle {
    bool date = false;
    quint8 zeros = 0; // the width of a format of zeros only; 0: none
};
NumberStyle formatIdStyle(int id);
NumberStyle formatCodeStyle(const QString &code);

// A number cell's text as its format shows it (both workbook formats come
// here). nullopt for a NaN or an infinity: no spreadsheet program writes or
// shows one, so the cell is damaged, whatever its format.
std::optional<QString> numberCellText(double value, NumberStyle style, bool date1904);

// A cell reference such as "AB12" or "$AB$12": its 0-based column and row.
// False when it is no reference or points outside any sheet.
bool parseCellRef(QStringView ref, int *column, int *row);
bool parseCellRef(QLatin1StringView ref, int *column, int *row);
// The reference of a 0-based column and row: (2, 11) -> "C12".
QString cellRef(int column, int row);

} // namespace CellFormat

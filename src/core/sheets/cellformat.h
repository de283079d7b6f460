#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>

// How the reader turns a workbook's cell values into the text a Turkish user
// reads: whole numbers in plain digits (a phone number stays 5321234567),
// fractions with a decimal comma, dates as dd.MM.yyyy (with HH:mm:ss when they
// hold a time).
namespace CellFormat {

// The largest sheet a workbook can hold; anything beyond is damage.
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;

QString numberText(double value);
// A number as written in a workbook part ("5321234567", "1.5E3").
QString numberText(QStringView raw);

QString dateTimeText(const QDate &date, const QTime &time, bool hasDate, bool hasTime);
// A serial day number of the workbook's calendar (1900 or 1904 based).
QString serialDateText(double serial, bool date1904);
// ISO forms ("2024-01-02", "2024-01-02T13:45:10", "13:45:10") in the display form.
QString isoDateText(const QString &iso);

// Whether a built-in number format id, or a custom format code, shows a date or a time.
bool isDateFormatId(int id);
bool isDateFormatCode(const QString &code);

// A cell reference such as "AB12" or "$AB$12": its 0-based column and row.
// False when it is no reference or points outside any sheet.
bool parseCellRef(QStringView ref, int *column, int *row);
bool parseCellRef(QLatin1StringView ref, int *column, int *row);

} // namespace CellFormat
